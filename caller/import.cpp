// VYX.CFG and the drop-file import: which BBS the node runs, where its drop
// file lies, and how long a session may last.
#include "caller/import.h"

#include <cstring>

#include "caller/bbs_dir.h"
#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/readers.h"
#include "caller/shared_file.h"
#include "caller/text_case.h"
#include "pc/dos/dos.h"

SessionConfigData SessionConfig;

namespace {

struct ImportState {
  DropFileLine line;  // what the drop file said of the caller's line
};
ImportState S;

struct BbsType {
  const char* word;
  int (*read)(int16_t node);
  const char* failure;
  bool namesLine = false;  // the drop file says where the caller's line is
};

// Compared in this order; the first exact match selects the row.
const BbsType kBbsTypeTable[] = {
    {"SPITFIRE", [](int16_t n) { return ReadSpitfire(n, "SFDOORS.DAT"); }, "Error - Can't read SFDOORS.DAT\n\n"},
    {"SPITFIREK", [](int16_t n) { return ReadSpitfire(n, "SFMAIN.DAT"); }, "Error - Can't read SFMAIN.DAT\n\n"},
    {"SPITFIREM", [](int16_t n) { return ReadSpitfire(n, "SFMESS.DAT"); }, "Error - Can't read SFMESS.DAT\n\n"},
    {"SPITFIREF", [](int16_t n) { return ReadSpitfire(n, "SFFILE.DAT"); }, "Error - Can't read SFFILE.DAT\n\n"},
    {"GAP", ReadDoorSys, "Error - Can't read DOOR.SYS\n\n"},
    {"WWIV", ReadChainTxt, "Error - Can't read CHAIN.TXT\n\n"},
    {"WILDCAT", ReadCallinfo, "Error - Can't read CALLINFO.BBS\n\n"},
    {"PCBOARD", [](int16_t n) { return ReadPcboardSys(n, PcboardLayout::Older); },
     "Error - Can't read PCBOARD.SYS\n\n"},
    {"PCBOARD14", [](int16_t n) { return ReadPcboardSys(n, PcboardLayout::Version14); },
     "Error - Can't read PCBOARD.SYS\n\n"},
    {"QBBS", [](int16_t n) { return ReadDorinfo(n, DorinfoVariant::Qbbs); }, "Error - Can't read DORINFOx.DEF\n\n"},
    {"RBBS", [](int16_t n) { return ReadDorinfo(n, DorinfoVariant::Rbbs); }, "Error - Can't read DORINFOx.DEF\n\n"},
    {"DOOR32", [](int16_t n) { return ReadDoor32Sys(n, &S.line); }, "Error - Can't read DOOR32.SYS\n\n", true},
};

const BbsType* FindType(const char* typeWord) {
  const char* word = UpperCopy(typeWord);
  for (const BbsType& row : kBbsTypeTable) {
    if (strcmp(word, row.word) == 0) return &row;
  }
  return nullptr;
}

constexpr int kConfigReadSize = 81;  // one read takes at most 80 characters
constexpr int kDirMax = 80;          // dropFileDir before its backslash

bool OpenConfig(SharedFile* file) {
  if (SetSharedPath(file, "", "VYX.CFG") && OpenShared(file, true) == kSharedOpen) return true;
  const char* yex = pc::dos::GetEnv("YEX");
  if (yex == nullptr) return false;
  size_t length = strlen(yex);
  const char* separator = (length > 0 && yex[length - 1] == '\\') ? "" : "\\";
  // A YEX value too long for a path is refused rather than cut.
  if (length + strlen(separator) > kSharedPathMax) return false;
  char dir[kSharedPathMax + 2];
  memcpy(dir, yex, length);
  strcpy(dir + length, separator);
  return SetSharedPath(file, dir, "VYX.CFG") && OpenShared(file, true) == kSharedOpen;
}

}  // namespace

bool ReadSessionConfig() {
  SharedFile file;
  if (!OpenConfig(&file)) return false;
  char lines[3][kConfigReadSize];
  bool complete = true;
  for (auto& line : lines) {
    if (pc::dos::Fgets(line, kConfigReadSize, file.stream) == nullptr) {
      complete = false;
      break;
    }
  }
  CloseShared(&file);
  if (!complete) return false;

  SessionConfigData config;
  memcpy(config.bbsTypeWord, lines[0], FieldLength(lines[0]));
  // One VYX.CFG serves every node when the BBS names each node's directory.
  // A value too long for the field is cut at 80 characters, where no drop
  // file name fits behind it any more: the path is refused, not shortened.
  const char* dropDir = pc::dos::GetEnv("VYX_DROPDIR");
  if (dropDir == nullptr || dropDir[0] == '\0') dropDir = lines[1];
  int dirLength = FieldLength(dropDir);
  if (dirLength > kDirMax) dirLength = kDirMax;
  memcpy(config.dropFileDir, dropDir, dirLength);
  if (dirLength == 0 || config.dropFileDir[dirLength - 1] != '\\') config.dropFileDir[dirLength] = '\\';
  config.capMinutes = ShortNumber(lines[2]);
  SessionConfig = config;
  return true;
}

bool ConfigNamesCallerLine() {
  SharedFile file;
  if (!OpenConfig(&file)) return false;
  char line[kConfigReadSize];
  bool read = pc::dos::Fgets(line, kConfigReadSize, file.stream) != nullptr;
  CloseShared(&file);
  if (!read) return false;
  line[FieldLength(line)] = '\0';
  const BbsType* type = FindType(line);
  return type != nullptr && type->namesLine;
}

ImportResult ImportCaller(int16_t node, const SessionConfigData& config, bool portInUse) {
  size_t dirLength = strnlen(config.dropFileDir, sizeof config.dropFileDir - 1);
  memcpy(BbsDir, config.dropFileDir, dirLength);
  BbsDir[dirLength] = '\0';
  S.line = DropFileLine();
  const BbsType* type = FindType(config.bbsTypeWord);
  ImportResult result;
  if (type == nullptr) {
    result.status = ImportResult::kUnknownBbsType;
    return result;
  }
  DropState = DropSession{portInUse, false};
  bool read = type->read(node) == 0;
  result.callerLocal = DropState.callerLocal;
  if (!read) {
    result.status = ImportResult::kUnreadable;
    result.failure = type->failure;
    return result;
  }
  int32_t limit = Add32(CallerRecord.sessionStart, Mul32(config.capMinutes, 60));
  if (CallerRecord.sessionEnd > limit) CallerRecord.sessionEnd = limit;
  result.line = S.line;
  return result;
}
