// The directory purge: collects the names of the ordinary files of one
// directory, then deletes them, reporting only a wrong call or an empty find.
#include "purgedir/purge.h"

#include <cstring>
#include <string>

#include "pc/dos/dos.h"

namespace {

constexpr size_t kListStep = 4096;

// The name list: names one after another, each ended by a NUL. It starts at
// 4096 bytes and grows by that much whenever a name would not fit, so every
// name of a large directory is collected (and deleted) whole, and nothing is
// ever written beyond the list's end.
struct PurgeState {
  std::string names;
  size_t used = 0;
  int count = 0;
};
PurgeState state;

void Say(const char* text) { pc::dos::WriteStdout(text, strlen(text)); }

void AddName(const std::string& name) {
  size_t need = state.used + name.size() + 1;
  if (need > state.names.size()) {
    size_t size = state.names.size();
    while (size < need) size += kListStep;
    state.names.resize(size);
  }
  memcpy(&state.names[state.used], name.c_str(), name.size() + 1);
  state.used = need;
  ++state.count;
}

}  // namespace

void ResetPurge() { state = PurgeState(); }

int PurgeDir(int argc, const char* const* argv) {
  ResetPurge();
  state.names.resize(kListStep);
  // An empty argument names no directory: taking it as the current one would
  // let an unset script value purge wherever the door happens to run.
  if (argc != 2 || argv[1][0] == 0) {
    Say("Error - Bad or missing directory name\n");
    return 1;
  }
  std::string dir = argv[1];
  if (dir.back() != '\\') dir += '\\';
  std::string pattern = dir + "*.*";

  pc::dos::FindData find;
  for (int rc = pc::dos::FindFirst(pattern.c_str(), 0, &find); rc == pc::dos::kOk;
       rc = pc::dos::FindNext(&find)) {
    // A host name may hold a backslash, which a DOS path would read as a
    // separator and so name another file: such a file is left alone.
    if (find.name.find('\\') != std::string::npos) continue;
    AddName(find.name);
  }
  if (state.count == 0) {
    Say("No file(s)\n");
    return 0;
  }
  // A file that cannot be deleted (read-only, in use) simply stays.
  for (size_t at = 0; at < state.used;) {
    const char* name = &state.names[at];
    std::string path = dir + name;
    pc::dos::Delete(path.c_str());
    at += strlen(name) + 1;
  }
  return 0;
}
