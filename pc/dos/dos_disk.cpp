// The disk behind a DOS path: its free space and volume serial number.
#include <sys/statvfs.h>

#include <cerrno>

#include "pc/dos/dos.h"
#include "pc/dos/internal.h"

namespace pc::dos {

int GetDiskSpace(const char* path, DiskSpace* space) {
  *space = DiskSpace();
  std::string host = HostPath(path && *path ? path : ".");
  struct statvfs fs {};
  if (statvfs(host.c_str(), &fs) != 0) return FromErrno(errno, true);
  space->freeBytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  space->serial = static_cast<uint32_t>(fs.f_fsid & 0xFFFFFFFFUL);
  return kOk;
}

}  // namespace pc::dos
