// What a descriptor that a BBS hands down is: the drop file's handle counts
// only when it is what the drop file says (a connected stream socket, a
// terminal), since BBSs write handles that no door can use.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "pc/host/descriptor_kind.h"

namespace pc {

Descriptor KindOfDescriptor(long fd) {
  if (fd < 0 || fd > INT_MAX) return Descriptor::Other;
  int d = static_cast<int>(fd);
  struct stat s{};
  if (fstat(d, &s) != 0) return Descriptor::Other;
  if (S_ISSOCK(s.st_mode)) {
    int type = 0, listening = 0;
    socklen_t size = sizeof type;
    if (getsockopt(d, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
      return Descriptor::Other;
    size = sizeof listening;
    if (getsockopt(d, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening)
      return Descriptor::Other;
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    if (getpeername(d, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) return Descriptor::Other;
    return Descriptor::ConnectedSocket;
  }
  return isatty(d) ? Descriptor::Terminal : Descriptor::Other;
}

}  // namespace pc
