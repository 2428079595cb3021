// The run directory: where each node session serves its monitor socket and
// keeps its last end. VYX_RUNDIR when set (set and empty: none), else
// $XDG_RUNTIME_DIR/vyx, else /run/vyx for root and vyx-UID under the
// temporary directory for others. Only a real directory of the user's with
// no access for group or others is used, as anyone who can write there could
// stand in for a session.
#pragma once

#include <string>

namespace pc::rundir {

struct RunDir {
  std::string path;  // empty when there is none
  // A session's directory stays open from its checks on, and every later
  // use goes through that descriptor ("/proc/self/fd/N"), so a rename or a
  // link put in its place afterwards leads nothing elsewhere. Else path.
  std::string through;
  int fd = -1;
  std::string looked;  // the directory looked at, whatever was found there
  std::string why;   // why there is none (empty for VYX_RUNDIR set and empty)
  bool missing = false;  // it does not exist (yet): no session has been served
};

// The run directory; create makes it (mode 0700) when it is missing (a
// session's). Without create (a monitor's), root takes a directory of
// another user's too.
RunDir Find(bool create);

// The run directory that the doors of the user named make when their
// environment names none: $XDG_RUNTIME_DIR/vyx of a login session of theirs
// (/run/user/UID/vyx) when that exists, else /run/vyx for root and vyx-UID
// under the temporary directory for others. Used only when it is a real
// directory of that user's with no access for group or others; no
// symbolic link is followed.
RunDir FindOfUser(const std::string& name);

// A monitor's: FindOfUser for a user named, else Find(false).
RunDir FindForMonitor(const std::string& user);

// The files of node N in it.
std::string SocketPath(const std::string& dir, int node);
std::string LockPath(const std::string& dir, int node);
std::string EndPath(const std::string& dir, int node);

// True when a path fits a Unix socket address.
bool FitsSocketAddress(const std::string& path);

}  // namespace pc::rundir
