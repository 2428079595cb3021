// The test machine: manual clock, captured console, queued keys, DOS
// services that fail on demand.
#include "pc/door/test_machine.h"

#include <time.h>

#include <cstdlib>

#include "pc/bios/bios.h"
#include "pc/bios/internal.h"
#include "pc/com/internal.h"
#include "pc/com/serial_lines.h"
#include "pc/dos/internal.h"
#include "pc/local/internal.h"
#include "pc/machine/internal.h"
#include "pc/sysop/monitor_server.h"
#include "pc/sysop/session_log.h"

namespace pc::test {

void BuildMachine(StartTime start) {
  internal::Build(true);
  internal::StartWatchdog();
  tm t{};
  t.tm_year = start.year - 1900;
  t.tm_mon = start.month - 1;
  t.tm_mday = start.day;
  t.tm_hour = start.hour;
  t.tm_min = start.minute;
  t.tm_sec = start.second;
  internal::StartManualClock(timegm(&t));
  console::StartCaptured();
  internal::ResetFiles();
  internal::ResetPieceIndex();
  internal::ResetDirectories();
  internal::ResetVideo();
  bios::ResetKeyboard();
  ResetLines();
  // A test machine serves no monitor and keeps no log unless its test names
  // a run directory and starts a session itself.
  sessionlog::Reset();
  monitor::ResetServer();
  setenv("VYX_RUNDIR", "", 1);
}

void Advance(int64_t ns) { internal::AdvanceManual(ns); }

void SetTimeOfDay(int hour, int minute, int second) {
  internal::SetManualTimeOfDay(hour, minute, second);
}

void FailNth(DosOp op, int nth, int error) {
  internal::FailNth(static_cast<int>(op), nth, error);
}

uint64_t HaltCount() { return internal::Halts(); }

void QueueKey(uint16_t code, int64_t at) {
  if (at < 0) bios::PushKey(code);
  else bios::PushKeyAt(code, at);
}

void QueueText(const char* text) {
  for (; *text; ++text) bios::PushKey(bios::AsciiKey(static_cast<uint8_t>(*text)));
}

}  // namespace pc::test
