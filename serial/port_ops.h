// The port operations that the rest of the system calls; each is idle while
// ActivePort is 0.
#pragma once

#include <cstdint>

// The port in use (1..8), or 0 while the session is local.
extern int16_t ActivePort;

int CarrierLost();
int RemoteCharWaiting();
int RemoteReadChar();
int RemoteSendChar(int ch);
// RemoteSendChar of each byte when the driver takes them all without a wait
// (true); false, nothing sent, otherwise.
bool RemoteSendAtOnce(const uint8_t* bytes, int count);
int RemoteDrain();
