// Node and port configuration: which serial port carries the node's caller
// (NODES.BBS), how each port is wired (PORTS.BBS or the built-in settings),
// and the taking, release and re-taking of that port.
#include "console/node_config.h"

#include <cstring>

#include "caller/bbs_dir.h"
#include "caller/caller_record.h"
#include "caller/shared_file.h"
#include "caller/text_case.h"
#include "console/node_config_state.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/machine/program_exit.h"
#include "serial/driver.h"

console_detail::NodeConfigState console_detail::nodeConfigState;

namespace {

using console_detail::kBuiltIn;

constexpr int kNodeLineSize = 256;   // a longer line counts as two or more
constexpr int kPortsLineSize = 129;  // likewise, 127 characters and the LF
constexpr int kWordSize = 80;        // port word: 79 characters
constexpr int kFieldSize = 41;       // PORTS.BBS field slot: 40 characters
constexpr int kMaxFields = 7;
constexpr char kCtrlZ = 0x1A;

console_detail::NodeConfigState& S = console_detail::nodeConfigState;

// Both files are read in text mode, shared with the BBS. A directory and name
// too long for a path count as a file that cannot be opened.
bool OpenTextFile(SharedFile* file, const char* name) {
  if (!SetSharedPath(file, BbsDir, name)) return false;
  return OpenShared(file, false) == kSharedOpen;
}

bool EndsField(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == kCtrlZ || c == '\0';
}
bool EndsLine(char c) { return c == '\r' || c == '\n' || c == kCtrlZ || c == '\0'; }

// Blanks before a field are skipped; a field runs to the next blank or line
// end; blanks after the last field give one more, empty, field.
int SplitFields(const char* line, char fields[kMaxFields][kFieldSize]) {
  int count = 0;
  const char* p = line;
  while (count < kMaxFields && !EndsLine(*p)) {
    while (*p == ' ' || *p == '\t') ++p;
    int length = 0;
    for (; !EndsField(*p); ++p) {
      if (length < kFieldSize - 1) fields[count][length++] = *p;
    }
    fields[count][length] = '\0';
    ++count;
  }
  return count;
}

// -1 unless the keyword is one of the words; else its index.
int Keyword(const char* field, const char* const* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (SameWord(field, words[i])) return i;
  }
  return -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line's six fields into a PortConfig; 0 or the code of the first field
// that fails.
int ParsePortLine(char fields[kMaxFields][kFieldSize], int* port, PortConfig* config) {
  const char* name = fields[0];
  if (std::strlen(name) != 4 || !BeginsNoCase(name, "COM") || name[3] < '1' || name[3] > '8') {
    return -3;
  }
  *port = name[3] - '0';

  const char* hex = fields[1];
  int length = static_cast<int>(std::strlen(hex));
  if (length < 1 || length > 4) return -4;
  unsigned base = 0;
  for (int i = 0; i < length; ++i) {
    int digit = HexDigit(hex[i]);
    if (digit < 0) return -4;
    base = base * 16 + static_cast<unsigned>(digit);
  }

  const char* irq = fields[2];
  if (std::strlen(irq) != 4 || !BeginsNoCase(irq, "IRQ") || irq[3] < '0' || irq[3] > '7') {
    return -5;
  }

  static const char* const kAccess[] = {"BIOS", "PORT", "INTR"};
  static const char* const kFlow[] = {"NONE", "SOFT", "HARD", "BOTH"};
  static const char* const kChain[] = {"NO", "YES"};
  int access = Keyword(fields[3], kAccess, 3);
  if (access < 0) return -6;
  int flow = Keyword(fields[4], kFlow, 4);
  if (flow < 0) return -7;
  int chain = Keyword(fields[5], kChain, 2);
  if (chain < 0) return -8;

  config->status = 2;
  config->base = static_cast<int16_t>(base);
  config->irq = static_cast<int16_t>(irq[3] - '0');
  config->access = static_cast<int16_t>(access);
  config->flow = static_cast<int16_t>(flow);
  config->chain = static_cast<int16_t>(chain);
  return 0;
}

// 0, or -2 (field count) to -10 (no port defined); a missing file keeps the
// table as it is. A bad line ends the reading; earlier lines stay stored.
int ReadPortsFile() {
  SharedFile file;
  if (!OpenTextFile(&file, "PORTS.BBS")) return 0;
  char line[kPortsLineSize];
  char fields[kMaxFields][kFieldSize];
  int stored = 0;
  int result = 0;
  while (pc::dos::Fgets(line, kPortsLineSize, file.stream)) {
    if (line[0] == kCtrlZ) break;
    if (line[0] == ';') continue;
    int count = SplitFields(line, fields);
    if (count == 0 || fields[0][0] == ';') continue;
    if (count != 6 && !(count == 7 && fields[6][0] == ';')) {
      result = -2;
      break;
    }
    int port = 0;
    PortConfig config{};
    result = ParsePortLine(fields, &port, &config);
    if (result != 0) break;
    if (PortTable[port].status == 2) {
      result = -9;
      break;
    }
    PortTable[port] = config;
    ++stored;
  }
  CloseShared(&file);
  if (result != 0) return result;
  return stored > 0 ? 0 : -10;
}

void OpenDriver(int port) {
  const PortConfig& entry = PortTable[port];
  SerialOpen(static_cast<int16_t>(port - 1), entry);
  // Every open port is given back at exit, whoever opened it.
  if (!S.releaseRegistered) {
    pc::AtExit(ReleasePort);
    S.releaseRegistered = true;
  }
  S.portOpen = true;
}

}  // namespace

PortConfig PortTable[9] = {
    kBuiltIn[0], kBuiltIn[1], kBuiltIn[2], kBuiltIn[3], kBuiltIn[4],
    kBuiltIn[5], kBuiltIn[6], kBuiltIn[7], kBuiltIn[8],
};
int16_t NodePort = 0;
char PortDevice[8];

void SetLocalPort() {
  ActivePort = 0;
  std::strcpy(PortDevice, "CON:");
}

int16_t OpenNodePort(int16_t node) {
  pc::OnProgramExit(ReleasePort);
  if (node == -1) {
    ActivePort = NodePort = 0;
    return 0;
  }
  CallerRecord.sysopSnoop = true;

  SharedFile file;
  if (!OpenTextFile(&file, "NODES.BBS")) return -1;
  int wanted = node == 0 ? 1 : node;
  char line[kNodeLineSize];
  bool found = false;
  if (wanted > 0) {
    for (int number = 1; pc::dos::Fgets(line, kNodeLineSize, file.stream); ++number) {
      if (number == wanted) {
        found = true;
        break;
      }
    }
  }
  CloseShared(&file);
  if (!found) return -2;

  // The port word starts in the first column; only its last character
  // selects the port.
  char word[kWordSize];
  int length = 0;
  for (const char* p = line; !EndsField(*p) && length < kWordSize - 1; ++p) word[length++] = *p;
  word[length] = '\0';
  char last = length > 0 ? word[length - 1] : '\0';
  int16_t port = (last >= '1' && last <= '9') ? static_cast<int16_t>(last - '0') : 0;
  ActivePort = NodePort = port;

  if (port == 0 && !BeginsNoCase(word, "COM0")) return -3;
  if (!BeginsNoCase(word, "COM")) return -3;
  if (port == 9) return -3;
  if (port == 0) return 0;

  int read = ReadPortsFile();
  if (read != 0) return static_cast<int16_t>(read - 2);
  if (PortTable[port].status == 0) return -13;
  OpenDriver(port);
  return 0;
}

void ReleasePort() {
  if (S.portOpen && ActivePort == 0) S.callerLocal = true;
  if (S.portOpen) {
    SerialDrain();
    SerialClose();
  }
  S.portOpen = false;
  ActivePort = 0;
}

int ReacquirePort() {
  if (S.callerLocal) return 0;
  ActivePort = NodePort;
  // NodePort can hold 9 after an illegal port name: the table has 8 ports.
  if (ActivePort >= 1 && ActivePort <= 8 && !S.portOpen && PortTable[ActivePort].status != 0) {
    OpenDriver(ActivePort);
  }
  return 0;
}

bool PortIsOpen() { return S.portOpen; }
