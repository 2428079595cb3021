// Fuzzes the reading of NODES.BBS and PORTS.BBS: the input is split at its
// first NUL into the two files; the node and port opening must end with one
// of its result codes, and every file it opened must be closed again.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "caller/bbs_dir.h"
#include "console/node_config.h"
#include "fuzz/fuzz_files.h"
#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzfiles::EnterScratchDir("nodes");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::test::BuildMachine();
  ResetNodeConfigForTest();
  BbsDir[0] = '\0';
  const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
  size_t nodesSize = split ? static_cast<size_t>(split - data) : size;
  fuzzfiles::PutFile("NODES.BBS", data, nodesSize);
  if (split)
    fuzzfiles::PutFile("PORTS.BBS", split + 1, size - nodesSize - 1);
  else
    pc::dos::Delete("PORTS.BBS");
  int16_t node = size > 0 ? static_cast<int16_t>(data[size - 1] % 12) : 1;
  int16_t result = OpenNodePort(node);
  if (result > 0 || result < -13) abort();
  if (ActivePort < 0 || ActivePort > 9) abort();
  ReleasePort();
  // The open files must all be closed: the next handle is the first free one.
  int handle = -1;
  if (pc::dos::Create("probe", &handle) != pc::dos::kOk || handle != 5) abort();
  pc::dos::Close(handle);
  return 0;
}
