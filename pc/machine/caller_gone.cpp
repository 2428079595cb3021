// The caller gone for good outside a key wait. A node must never be held by a
// caller who is gone: a script that never waits for a key, or a DOS line's
// program that never ends, would otherwise hold it for ever. So a hang-up of
// a line's controlling terminal (a BBS follows SIGHUP with SIGTERM and
// SIGKILL within seconds, and a program whose terminal has hung up can no
// longer serve the caller) and the carrier watchdog end the session wherever
// it is, as a lost carrier in a key wait does. These are the only places
// where a lost carrier ends a session outside a key wait.
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

struct CallerGoneState {
  CallerGoneHandler handler = nullptr;
  bool pending = false;
  CallerGoneCause cause = CallerGoneCause::Hangup;
  bool acting = false;
};
CallerGoneState callerGone;

}  // namespace

namespace internal {

void CallerGone(CallerGoneCause cause) {
  if (callerGone.pending) return;  // the first cause is the one told
  callerGone.pending = true;
  callerGone.cause = cause;
}
bool CallerGonePending() { return callerGone.pending && callerGone.handler && !callerGone.acting; }

void ActOnCallerGone() {
  if (!CallerGonePending() || Exiting() || !InterruptsEnabled()) return;
  callerGone.acting = true;  // the handler's own waits must not start it again
  callerGone.handler(callerGone.cause);
  callerGone.acting = false;
  callerGone.pending = false;
}

void ResetCallerGone() { callerGone = CallerGoneState(); }

}  // namespace internal

void OnCallerGone(CallerGoneHandler handler) { callerGone.handler = handler; }

}  // namespace pc
