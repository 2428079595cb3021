// What the parts of pc/ tell each other; not for the system's code.
#pragma once

#include <cstddef>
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
// The piece index of text files: forgotten, and how many starts it holds for
// a path (0 when none).
void ResetPieceIndex();
size_t IndexedPieces(const char* path);
// How long ago a file must have changed to be indexed (2 seconds).
void SetPieceSettling(int64_t ns);

}  // namespace pc::internal

namespace pc::console {
void StartFromEnvironment();
void StartCaptured();
void DumpCapturedAtExit();
}  // namespace pc::console
