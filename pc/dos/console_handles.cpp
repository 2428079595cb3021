// DOS handles 0 to 2: standard output to the local console, standard error
// never to the caller, input from the keyboard.
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/local/internal.h"
#include "pc/machine/machine.h"
#include "pc/machine/standard_error.h"

namespace pc::dos {

void WriteStdout(const void* bytes, size_t count) {
  Deliver();
  console::Write(bytes, count);
}

void WriteStderr(const void* bytes, size_t count) { WriteStandardError(bytes, count); }

bool ConsoleInputReady() { return bios::KeyReady(); }

}  // namespace pc::dos
