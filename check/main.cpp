// vyx-check: checks scripts as the door does before it runs one.
#include "check/check_scripts.h"
#include "pc/machine/machine.h"
#include "pc/utility/utility_machine.h"

int main(int argc, char** argv) {
  pc::BuildForUtility();
  pc::Exit(CheckScripts(argc, argv));
}
