// vyx: the interpreter door.
#include "interp/command_line.h"
#include "pc/door/door_machine.h"
#include "pc/machine/machine.h"

int main(int argc, char** argv) {
  // The console starts once the start-up knows where the caller's line is.
  pc::BuildWithConsoleHeld();
  return VyxMain(argc, argv);
}
