// TYPE: a file's bytes up to its end or its first Ctrl-Z.
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "pc/dos/dos.h"

namespace doscmd {

constexpr char kCtrlZ = 0x1A;

// A DOS text file passes unchanged; a host text file, whose lines end in LF
// alone, gets its CR on the way to a terminal or a caller so that its lines
// do not run down the screen in steps.
int CmdType(const Args& args) {
  if (!OperandCount(args, 1, 1)) return 0;
  const std::string& name = args.words[0];
  if (HasWildCards(name)) {
    Out("Invalid filename or file not found\r\n");
    return 0;
  }
  if (IsDirectory(name)) {
    Out("Access denied\r\n");
    return 0;
  }
  Endpoint file;
  int error;
  if (!OpenEndpoint(name, false, false, &file, &error)) {
    Out(error == pc::dos::kAccessDenied ? "Access denied\r\n" : "File not found\r\n");
    return 0;
  }
  bool addCr = OutputIsDevice();
  char previous = 0;
  char buffer[4096];
  for (;;) {
    size_t got = EndpointRead(&file, buffer, sizeof buffer);
    if (got == 0) break;
    size_t stop = 0;
    while (stop < got && buffer[stop] != kCtrlZ) ++stop;
    size_t from = 0;
    for (size_t i = 0; addCr && i < stop; ++i) {
      char before = i == 0 ? previous : buffer[i - 1];
      if (buffer[i] == '\n' && before != '\r') {
        Out(buffer + from, i - from);
        Out("\r");
        from = i;
      }
    }
    Out(buffer + from, stop - from);
    if (stop > 0) previous = buffer[stop - 1];
    if (stop < got) break;
  }
  CloseEndpoint(&file);
  return 0;
}

}  // namespace doscmd
