// What the parts of pc/ tell each other; not for the system's code.
#pragma once

#include <cstdint>

namespace pc::internal {

bool Built();
bool ManualClock();
void Build(bool manual);
void AdvanceManual(int64_t ns);
uint64_t Halts();

// The DOS clock: read from the host once, then run on the machine clock.
void StartClock();
void StartManualClock(int64_t localSeconds);  // seconds since 1970, local
void SetManualTimeOfDay(int hour, int minute, int second);

// DOS file services' test seam.
void ResetFiles();
void FailNth(int op, int nth, int error);
int TakeFailure(int op);  // the DOS error to fail this call with, or 0
void ResetVideo();

}  // namespace pc::internal

namespace pc::console {
void StartFromEnvironment();
// Until StartFromEnvironment: nothing written to descriptors 0 to 2, standard
// error kept.
void Hold();
bool Held();
void WriteHeldErrorsAtExit();
void StartCaptured();
void DumpCapturedAtExit();
}  // namespace pc::console
