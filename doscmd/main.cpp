// doscmd: the command interpreter that COMSPEC names, running DOS internal
// commands with DOS redirection.
#include "doscmd/command_line.h"
#include "pc/machine/machine.h"
#include "pc/utility/interpreter_streams.h"

int main(int argc, char** argv) {
  // The console is this interpreter's own, as COMMAND.COM's is.
  pc::BuildForCommandInterpreter();
  pc::Exit(doscmd::DoscmdMain(argc, argv));
}
