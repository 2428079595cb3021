// What the file-reading fuzz targets share: a scratch directory of their own
// for the run, and fuzz input written as a file there.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace fuzzfiles {

// Makes /tmp/vyx-fuzz-NAME-XXXXXX, works in it, and removes it at the end
// of the run.
inline void EnterScratchDir(const char* name) {
  static testsupport::Scratch dir(std::string("vyx-fuzz-") + name);
  if (!dir.Enter()) abort();
}

inline void PutFile(const char* name, const uint8_t* data, size_t size) {
  int handle = -1;
  if (pc::dos::Create(name, &handle) != pc::dos::kOk) abort();
  size_t put = 0;
  if (size > 0 && pc::dos::Write(handle, data, size, &put) != pc::dos::kOk) abort();
  pc::dos::Close(handle);
}

}  // namespace fuzzfiles
