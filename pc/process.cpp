// DOS process services (placeholder: nothing starts).
#include "pc/process.h"

#include "pc/dos.h"

namespace pc::dos {

int Spawn(const char*, char* const[], int* error) {
  *error = kFileNotFound;
  return -1;
}

int RunCommandLine(const char*, int* error) {
  *error = kFileNotFound;
  return -1;
}

}  // namespace pc::dos
