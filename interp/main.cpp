// vyx: the interpreter door.
#include "interp/command_line.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  pc::BuildFromEnvironment();
  return VyxMain(argc, argv);
}
