// What a descriptor that a BBS hands down is.
#pragma once

namespace pc {

// What a descriptor handed down by the BBS is.
enum class Descriptor { Other, ConnectedSocket, Terminal };
// Other: not open, a listening or unconnected socket, a datagram socket, a
// file or a pipe.
Descriptor KindOfDescriptor(long fd);

}  // namespace pc
