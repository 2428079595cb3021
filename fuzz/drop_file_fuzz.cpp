// Fuzzes every drop-file reader and the VYX.CFG reading with arbitrary file
// contents: each must end in success or failure, inside its buffers.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "caller/bbs_dir.h"
#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/import.h"
#include "caller/readers.h"
#include "console/node_config.h"
#include "fuzz/fuzz_files.h"
#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"

namespace {

void Fresh() {
  CallerRecord = CallerRecordData();
  DropState = DropSession{true, false};
}

// What every reader must leave: a terminated name field.
void CheckRecord() {
  if (memchr(CallerRecord.paddedName, '\0', sizeof CallerRecord.paddedName) == nullptr) abort();
}

}  // namespace

// The files live in a directory of their own, removed when the run ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzfiles::EnterScratchDir("drop");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::test::BuildMachine();
  pc::dos::SetEnv("YEX", nullptr);
  BbsDir[0] = '\0';
  // The first byte picks the DORINFO node, in range or not.
  int16_t node = size > 0 ? static_cast<int16_t>(data[0] % 40) : 1;
  char dorinfo[] = "DORINFOx.DEF";
  dorinfo[7] = DorinfoNodeChar(node) != 0 ? DorinfoNodeChar(node) : '_';
  const char* names[] = {dorinfo, "MESSAGES", "PCBOARD.SYS", "CALLINFO.BBS", "DOOR.SYS",
                         "CHAIN.TXT", "SFDOORS.DAT", "DOOR32.SYS", "VYX.CFG"};
  for (const char* name : names) fuzzfiles::PutFile(name, data, size);

  Fresh(), ReadDorinfo(node, DorinfoVariant::Qbbs), CheckRecord();
  Fresh(), ReadDorinfo(node, DorinfoVariant::Rbbs), CheckRecord();
  Fresh(), ReadPcboardSys(node, PcboardLayout::Older), CheckRecord();
  Fresh(), ReadPcboardSys(node, PcboardLayout::Version14), CheckRecord();
  Fresh(), ReadCallinfo(node), CheckRecord();
  Fresh(), ReadDoorSys(node), CheckRecord();
  Fresh(), ReadChainTxt(node), CheckRecord();
  Fresh(), ReadSpitfire(node, "SFDOORS.DAT"), CheckRecord();
  DropFileLine line;
  Fresh(), ReadDoor32Sys(node, &line), CheckRecord();

  SessionConfig = SessionConfigData();
  if (ReadSessionConfig()) {
    size_t dirLength = strnlen(SessionConfig.dropFileDir, sizeof SessionConfig.dropFileDir);
    if (strnlen(SessionConfig.bbsTypeWord, sizeof SessionConfig.bbsTypeWord) > 80 || dirLength == 0 ||
        dirLength > 81 || SessionConfig.dropFileDir[dirLength - 1] != '\\')
      abort();
  }
  return 0;
}
