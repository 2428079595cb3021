// Session start-up: the timer hook, the node's port, the caller data and the
// status line, in that order.
#include "interp/session.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "caller/caller_record.h"
#include "caller/import.h"
#include "console/node_config.h"
#include "console/output.h"
#include "console/session_clock.h"
#include "interp/command_line.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/serial_lines.h"

char BbsDir[128];
char PortDevice[8];
char StatusText[81];

namespace {

constexpr char kStatusTemplate[] =
    "                                VYX:                                Version 2.00";
static_assert(sizeof kStatusTemplate == 81);
constexpr int kScriptColumn = 36;
constexpr int kNameColumns = 18;
constexpr int kStatusForeground = 15;
constexpr int kStatusBackground = 2;

// The YEX directory as a prefix, cut so that its backslash always fits.
void SetBbsDirFromYex(const char* yex) {
  size_t n = strnlen(yex, sizeof BbsDir - 2);
  std::memcpy(BbsDir, yex, n);
  if (n == 0 || BbsDir[n - 1] != '\\') BbsDir[n++] = '\\';
  BbsDir[n] = 0;
}

// The value of VYX_COMn that the drop file's line stands for. A handle
// counts only when it is what the comm type says: BBSs of today also write
// handles that no door can use (-1, 0 for a door on a pseudo-terminal, 8),
// and their caller is then on the door's standard I/O.
void CallerLineValue(const CallerLine& line, char* value, size_t size) {
  constexpr int32_t kFirstInherited = 3;  // 0 to 2 are standard I/O
  if (line.handle >= kFirstInherited) {
    pc::Descriptor kind = pc::KindOfDescriptor(line.handle);
    if (line.commType == COMM_TELNET && kind == pc::Descriptor::ConnectedSocket) {
      std::snprintf(value, size, "fd:%d,telnet", static_cast<int>(line.handle));
      return;
    }
    if (line.commType == COMM_SERIAL && kind == pc::Descriptor::Terminal) {
      std::snprintf(value, size, "fd:%d", static_cast<int>(line.handle));
      return;
    }
  }
  std::snprintf(value, size, "stdio");
}

// The node's port gets the caller's line that the drop file names, unless
// VYX_COMn has wired one (which always wins) or the caller is local.
void AttachCallerLine(const CallerLine& line) {
  if (!line.named || ActivePort == 0 || pc::HasLine(ActivePort)) return;
  char value[32];
  CallerLineValue(line, value, sizeof value);
  std::string error;
  if (pc::AttachLine(ActivePort, value, &error)) return;
  pc::StartConsole();
  std::string text = std::string("DOOR32.SYS: the caller's line (") + value + "): " + error + "\n";
  pc::dos::WriteStderr(text.data(), text.size());
  ExitProgram(-1);
}

[[noreturn]] void NodeFailure(const char* message) {
  pc::dos::WriteStdout(message, std::strlen(message));
  Delay(5);
  ExitProgram(-1);
}

void OpenPort(int16_t node) {
  // A caller whose line the drop file names may be on the door's standard
  // I/O: the local screen waits until the drop file has said so.
  bool lineFromDropFile = ConfigNamesCallerLine();
  if (!lineFromDropFile) pc::StartConsole();
  BbsDir[0] = 0;
  int16_t result = OpenNodePort(node);
  const char* yex = pc::dos::GetEnv("YEX");
  if (result != 0 && yex) {
    SetBbsDirFromYex(yex);
    result = OpenNodePort(node);
  }
  BbsDir[0] = 0;
  if (result == -1) NodeFailure("Error - Can't open node id file\n\n");
  if (result == -2) NodeFailure("Error - Illegal node number\n\n");
  if (result == -3) NodeFailure("Error - Illegal port name\n\n");
  if (lineFromDropFile && (ActivePort == 0 || pc::HasLine(ActivePort))) {
    lineFromDropFile = false;  // no line to wait for: local, or wired by VYX_COMn
    pc::StartConsole();
  }
  char device[16];
  std::snprintf(device, sizeof device, "COM%d:", ActivePort);
  std::memcpy(PortDevice, device, sizeof PortDevice - 1);  // ports 1 to 8 fit
  PortDevice[sizeof PortDevice - 1] = 0;
  if (ReadSessionConfig()) {
    CallerLine line = ImportDropFile(node, SessionConfig);
    if (lineFromDropFile) AttachCallerLine(line);
  } else {
    SetDefaultCaller();
  }
  pc::StartConsole();
}

// The script name fills columns 36 to 79 at most; what is longer is not
// shown. The caller's name shows its first 18 characters.
void FillStatusText(const char* scriptName) {
  std::memcpy(StatusText, kStatusTemplate, sizeof kStatusTemplate);
  size_t room = sizeof StatusText - 1 - kScriptColumn;
  size_t n = strnlen(scriptName, room);
  std::memcpy(StatusText + kScriptColumn, scriptName, n);
  n = strnlen(CallerRecord.callerName, kNameColumns);
  std::memcpy(StatusText, CallerRecord.callerName, n);
}

}  // namespace

void StartSession(int16_t node, const char* scriptName) {
  HookTimer();
  if (node == 0) {
    pc::StartConsole();
    SetLocalCaller();
  } else {
    OpenPort(node);
  }
  FinishCallerName();
  FillStatusText(scriptName);
  SetStatusLine(StatusText, kStatusForeground, kStatusBackground);
  DrawStatusLine();
  SetCursor(0, 23);
}
