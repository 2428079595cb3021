// The script file as both passes read it: one small block a line.
#include "interp/script_file.h"

#include "interp/command_line.h"
#include "pc/dos/dos.h"

namespace {

constexpr int kLineMax = 128;  // characters of a line, its end included
constexpr char kCtrlZ = 26;

}  // namespace

// One read of one small block, so pass 2 costs an open, a seek, a read and a
// close per line.
LineRead ReadLineAt(int handle, int32_t pos, int32_t* next) {
  LineBuffer[0] = 0;
  int64_t at;
  if (pc::dos::Seek(handle, pos, 0, &at) != pc::dos::kOk) return LineRead::Failed;
  size_t got = 0;
  if (pc::dos::Read(handle, LineBuffer, kLineMax, &got) != pc::dos::kOk) return LineRead::Failed;
  if (got == 0) return LineRead::End;
  size_t n = 0;
  while (n < got && LineBuffer[n++] != '\n') {
  }
  LineBuffer[n] = 0;
  *next = pos + static_cast<int32_t>(n);
  return LineBuffer[0] == kCtrlZ ? LineRead::End : LineRead::Line;
}

bool SkippedLine() { return LineBuffer[0] == ';' || LineBuffer[0] == '\r' || LineBuffer[0] == '\n'; }
