// What the file-reading fuzz targets share: a scratch directory of their own
// for the run, and fuzz input written as a file there.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/dos.h"

namespace fuzzfiles {

inline char* ScratchDir() {
  static char dir[64];
  return dir;
}

inline void RemoveScratchDir() {
  [[maybe_unused]] int r = system((std::string("rm -rf ") + ScratchDir()).c_str());
}

// Makes /tmp/vyx-fuzz-NAME-XXXXXX, works in it, and removes it at the end.
inline void EnterScratchDir(const char* name) {
  std::string pattern = std::string("/tmp/vyx-fuzz-") + name + "-XXXXXX";
  pattern.copy(ScratchDir(), 63);
  if (mkdtemp(ScratchDir()) == nullptr || chdir(ScratchDir()) != 0) abort();
  atexit(RemoveScratchDir);
}

inline void PutFile(const char* name, const uint8_t* data, size_t size) {
  int handle = -1;
  if (pc::dos::Create(name, &handle) != pc::dos::kOk) abort();
  size_t put = 0;
  if (size > 0 && pc::dos::Write(handle, data, size, &put) != pc::dos::kOk) abort();
  pc::dos::Close(handle);
}

}  // namespace fuzzfiles
