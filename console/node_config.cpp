// Node and port configuration (placeholder until the serial line lands).
#include "console/node_config.h"

PortConfig PortTable[9] = {};
int16_t ActivePort = 0;
int16_t NodePort = 0;

int16_t OpenNodePort(int16_t) { return -1; }
void ReleasePort() { ActivePort = 0; }
int ReacquirePort() {
  ActivePort = NodePort;
  return 0;
}
