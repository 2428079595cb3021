// Session start-up: the timer hook, the node's port, the caller data and the
// status line, in that order.
#include "interp/session.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "caller/bbs_dir.h"
#include "caller/caller_record.h"
#include "caller/import.h"
#include "console/monitor.h"
#include "console/node_config.h"
#include "console/output.h"
#include "console/session_clock.h"
#include "interp/command_line.h"
#include "pc/com/serial_lines.h"
#include "pc/dos/dos.h"
#include "pc/host/descriptor_kind.h"
#include "pc/local/local_console.h"
#include "pc/machine/machine.h"
#include "pc/machine/program_exit.h"
#include "pc/sysop/session_log.h"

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
void DropFileLineValue(const DropFileLine& line, char* value, size_t size) {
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
void AttachDropFileLine(const DropFileLine& line) {
  if (!line.named || ActivePort == 0 || pc::HasLine(ActivePort)) return;
  char value[32];
  DropFileLineValue(line, value, sizeof value);
  std::string error;
  if (pc::AttachLine(ActivePort, value, &error)) {
    // Wired as if the BBS had said so: the monitor, the session log and a
    // script's $ENV see the line as VYX_COMn.
    char name[16];
    std::snprintf(name, sizeof name, "VYX_COM%d", ActivePort);
    pc::dos::SetEnv(name, value);
    return;
  }
  pc::StartConsole();
  std::string text = std::string("DOOR32.SYS: the caller's line (") + value + "): " + error + "\n";
  pc::dos::WriteStderr(text.data(), text.size());
  pc::ExitProgram(-1);
}

[[noreturn]] void NodeFailure(const char* message) {
  BeginEndMessage(message);
  pc::dos::WriteStdout(message, std::strlen(message));
  Delay(5);
  pc::ExitProgram(-1);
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
    DropFileLine line = ImportDropFile(node, SessionConfig);
    if (lineFromDropFile) AttachDropFileLine(line);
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

// "start "CALLER" SCRIPT MINUTES LINE" in the sysop's log.
void LogStart(const char* scriptName) {
  char minutes[16];
  std::snprintf(minutes, sizeof minutes, "%ld",
                static_cast<long>((CallerRecord.sessionEnd - CallerRecord.sessionStart) / 60));
  std::string script = *scriptName ? pc::sessionlog::Quoted(scriptName) : "-";
  pc::sessionlog::Event("start \"" + pc::sessionlog::Quoted(CallerRecord.callerName) + "\" " + script + " " +
                        minutes + " " + CallerLine());
}

}  // namespace

DropFileLine ImportDropFile(int16_t node, const SessionConfigData& config) {
  ImportResult result = ImportCaller(node, config, ActivePort != 0);
  if (result.callerLocal) ActivePort = 0;
  if (result.status == ImportResult::kUnknownBbsType) {
    BeginEndMessage();
    SendText("Error - Unrecognized BB type.");
    Delay(2);
    pc::ExitProgram(-1);
  }
  if (result.status == ImportResult::kUnreadable) {
    BeginEndMessage();
    SendText("%s", result.failure);
    pc::ExitProgram(-1);
  }
  if (!CallerRecord.sysopSnoop) {
    ClearLocalScreen();
    CursorOff();
  }
  return result.line;
}

// A node's console is served to monitors from the first moment, so a sysop
// can watch even a session that fails to start.
void StartSession(int16_t node, const char* scriptName) {
  HookTimer();
  if (node > 0) StartMonitor(node, scriptName);
  if (node == 0) {
    pc::StartConsole();
    SetLocalPort();
    SetLocalCaller();
  } else {
    OpenPort(node);
  }
  FinishCallerName();
  FillStatusText(scriptName);
  SetStatusLine(StatusText, kStatusForeground, kStatusBackground);
  DrawStatusLine();
  SetCursor(0, 23);
  LogStart(scriptName);
  NoteSessionStart();
}
