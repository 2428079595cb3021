// The node's console for monitors: serving it, describing the session to
// the list, and what a chat begun from a monitor needs.
#include "console/monitor.h"

#include <cstdio>

#include "caller/caller_record.h"
#include "console/node_config.h"
#include "console/session_clock.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/dos/time_of_day.h"
#include "pc/machine/machine.h"
#include "pc/sysop/monitor_server.h"
#include "pc/sysop/run_dir.h"
#include "pc/sysop/session_log.h"

namespace {

constexpr int64_t kSecondNs = 1000000000LL;

struct MonitorState {
  std::string script;
  // Machine time in nanoseconds, as pc::Now gives it, so the idle time is unaffected by the clock
  // passing midnight.
  int64_t lastCallerKey = 0;
  bool started = false;  // the caller's data is read
};
MonitorState state;

// One line for the list: caller, script, time left, idle seconds, line.
std::string Describe() {
  // CallerRecord holds no caller yet, so neither the name nor the time left may be read here; the
  // line depends only on the port and the environment.
  if (!state.started) return "starting, " + CallerLine();
  long idle = static_cast<long>((pc::Now() - state.lastCallerKey) / kSecondNs);
  char text[256];
  // Division drops the odd seconds: 359 seconds left show as 5 min.
  std::snprintf(text, sizeof text, "\"%s\" %s, %ld min left, idle %ld s, %s",
                pc::sessionlog::Quoted(CallerRecord.callerName).c_str(), state.script.c_str(),
                static_cast<long>(SecondsLeft() / 60), idle, CallerLine().c_str());
  return text;
}

void MonitorOff(const std::string& why) {
  pc::sessionlog::Event("monitor off \"" + pc::sessionlog::Quoted(why.c_str()) + "\"",
                        pc::sessionlog::Route::LogOrSystem);
}

}  // namespace

void StartMonitor(int16_t node, const char* scriptName) {
  // Set before Serve is given Describe, which reads it.
  state.script = *scriptName ? pc::sessionlog::Quoted(scriptName) : "-";
  state.lastCallerKey = pc::Now();
  pc::rundir::RunDir dir = pc::rundir::Find(true);
  if (dir.path.empty()) {
    MonitorOff(dir.why.empty() ? "VYX_RUNDIR is empty" : dir.why);
    return;
  }
  pc::sessionlog::KeepLastEndIn(dir.through);
  std::string why = pc::monitor::Serve(dir.path, node, Describe, dir.through);
  if (!why.empty()) MonitorOff(why);
}

// Follows ActivePort, so the answer turns to "local" once ReleasePort has set it to 0. With port 2
// it reads VYX_COM2; an unset or empty variable also gives "local".
std::string CallerLine() {
  if (ActivePort == 0) return "local";
  char name[16];
  std::snprintf(name, sizeof name, "VYX_COM%d", ActivePort);
  const char* value = pc::dos::GetEnv(name);
  return value && *value ? pc::sessionlog::Quoted(value) : "local";
}

// Wraps past midnight as CheckTimeLimit does: import at 86000, end at 87000 and a clock of 100
// make now 86500, so 500 are left. Negative once the end has passed.
int32_t SecondsLeft() {
  int32_t now = pc::SecondsOfDay();
  if (now < CallerRecord.importTime) now += pc::kDaySeconds;
  return CallerRecord.sessionEnd - now;
}

void NoteSessionStart() {
  state.started = true;
  state.lastCallerKey = pc::Now();
}

// TakeKey calls this for nonzero caller bytes only, so the sysop's local keys leave the idle time
// running.
void NoteCallerKey() { state.lastCallerKey = pc::Now(); }

bool ChatLeftAlone() { return pc::monitor::Watchers() == 0 && !pc::bios::LocalKeyboardPresent(); }
