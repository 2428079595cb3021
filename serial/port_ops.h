// The port operations that the rest of the system calls; each is idle while
// ActivePort is 0.
#pragma once

int CarrierLost();
int RemoteCharWaiting();
int RemoteReadChar();
int RemoteSendChar(int ch);
int RemoteDrain();
