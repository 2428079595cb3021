// A command interpreter's standard streams: its input and output as plain
// byte streams, never the machine's keyboard and screen, so a command's
// input is never read ahead and no screen is drawn over its output. Every
// wait here is a delivery point: a signal ends the interpreter wherever it
// waits, the terminal put back first.
#pragma once

#include <cstddef>

namespace pc {

// Builds the machine (the serial lines as the environment wires them) with
// standard input and output out of its sight, then takes them as the
// interpreter's streams. SIGHUP ends the interpreter as SIGTERM and SIGINT do.
void BuildForCommandInterpreter();

namespace dos {

// Up to count bytes of the interpreter's input; 0 at its end.
size_t ConsoleRead(void* buffer, size_t count);
// The bytes to the interpreter's output; false when it is gone (a reader that
// closed, a terminal hung up).
bool ConsoleWrite(const void* bytes, size_t count);
// A terminal in its usual mode shows typed keys itself; one set raw (by a
// door that shares it) does not.
bool ConsoleEchoes();
// One key as PAUSE takes it (a terminal does not wait for Enter); false at
// the end of the input.
bool ConsoleKey();

}  // namespace dos
}  // namespace pc
