// purgedir: deletes every ordinary file in the directory named on its command line.
#include "pc/helper_signals.h"
#include "pc/machine.h"
#include "purgedir/purge.h"

int main(int argc, char** argv) {
  pc::BuildForUtility();
  pc::EndOnHangup();
  pc::Exit(PurgeDir(argc, argv));
}
