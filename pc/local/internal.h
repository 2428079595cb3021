// What the local console tells the layers above it in pc/: its start, its
// hold while the line is not known, and the bytes of DOS standard output.
#pragma once

#include <cstddef>

namespace pc::console {

void StartFromEnvironment();
// Until StartFromEnvironment: nothing written to descriptors 0 to 2, standard
// error kept.
void Hold();
bool Held();
void StartCaptured();
// DOS standard output's bytes, as the console's mode takes them.
void Write(const void* bytes, size_t count);

}  // namespace pc::console
