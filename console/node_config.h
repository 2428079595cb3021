// Node and port configuration: NODES.BBS, PORTS.BBS, the PortTable and the
// port in use.
#pragma once

#include <cstdint>

enum PortAccess : int16_t { ACCESS_BIOS = 0, ACCESS_PORT = 1, ACCESS_INTR = 2 };
enum PortFlow : int16_t { FLOW_NONE = 0, FLOW_SOFT = 1, FLOW_HARD = 2, FLOW_BOTH = 3 };

struct PortConfig {
  int16_t status;
  int16_t base;
  int16_t irq;
  int16_t access;
  int16_t flow;
  int16_t chain;
};
extern PortConfig PortTable[9];  // entries 1..8 for COM1..COM8
extern int16_t ActivePort;
extern int16_t NodePort;

int16_t OpenNodePort(int16_t node);
void ReleasePort();
int ReacquirePort();
// True while the driver is open on the node's port.
bool PortIsOpen();

// Test seam: the table back to its built-in settings, no port, nothing
// registered.
void ResetNodeConfigForTest();
