// doscmd: the command interpreter that COMSPEC names, running DOS internal
// commands with DOS redirection.
#include "doscmd/command_line.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  pc::BuildFromEnvironment();
  pc::Exit(doscmd::DoscmdMain(argc, argv));
}
