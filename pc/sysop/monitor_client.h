// The monitor's side of a node's socket: whether a session is live, its
// one-line description, and watching it (its screens loaded into the video
// buffer as they come, keys sent back as local keys).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::monitor {

// A live session holds its node's lock; a socket without it is stale.
bool SessionLive(const std::string& dir, int node);

// The nodes of dir that have a file node-N<suffix> (".sock", ".end"), in order.
std::vector<int> NodesWith(const std::string& dir, const char* suffix);

// Each returns "" on success, else a one-line reason ("no session on node 3",
// "refused: ...").
std::string Query(const std::string& dir, int node, std::string* description);
// Attaches to node N; its first screen is in the video buffer on success.
// Nothing of the machine is needed for it, so a refusal comes before the
// terminal is taken.
std::string Watch(const std::string& dir, int node);
// Once the machine is built: the session's screens follow as they come.
void Follow();

// "" while the session is watched, else why the watch ended.
std::string WatchEnded();
// Keys wait in order until SendKeys (and the watch, as the session makes
// room) sends them; none is dropped. RoomForKeys is false while so many wait
// that the next should rather wait in the terminal.
void SendKey(uint16_t code);
void SendKeys();
bool RoomForKeys();

}  // namespace pc::monitor
