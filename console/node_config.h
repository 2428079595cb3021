// Node and port configuration: NODES.BBS, PORTS.BBS, the PortTable and the
// port in use.
#pragma once

#include <cstdint>

#include "serial/driver.h"
#include "serial/port_ops.h"

extern PortConfig PortTable[9];  // entries 1..8 for COM1..COM8
extern int16_t NodePort;
// "CON:" or "COMn:": where DOS commands send their output.
extern char PortDevice[8];

// The session runs at the local console: no port in use, device CON:.
void SetLocalPort();

int16_t OpenNodePort(int16_t node);
void ReleasePort();
int ReacquirePort();
// True while the driver is open on the node's port.
bool PortIsOpen();

// Test seam: the table back to its built-in settings, no port, nothing
// registered.
void ResetNodeConfigForTest();
