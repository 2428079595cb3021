// purgedir: deletes every ordinary file in the directory named on its command line.
#include "pc/machine.h"
#include "purgedir/purge.h"

int main(int argc, char** argv) {
  pc::BuildForUtility();
  pc::Exit(PurgeDir(argc, argv));
}
