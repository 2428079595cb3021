// purgedir: deletes every ordinary file in the directory named on its command line.
#include "pc/machine/machine.h"
#include "pc/utility/helper_signals.h"
#include "pc/utility/utility_machine.h"
#include "purgedir/purge.h"

int main(int argc, char** argv) {
  pc::BuildForUtility();
  pc::EndOnHangup();
  pc::Exit(PurgeDir(argc, argv));
}
