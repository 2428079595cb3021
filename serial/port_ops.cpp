// Port operations (placeholder until the serial driver lands).
#include "serial/port_ops.h"

int CarrierLost() { return 0; }
int RemoteCharWaiting() { return 0; }
int RemoteReadChar() { return 0; }
int RemoteSendChar(int) { return 0; }
int RemoteDrain() { return 0; }
