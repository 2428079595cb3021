// Shared-mode opening of configuration and drop files: a BBS may hold the
// same file open while the door reads it.
#pragma once

#include <cstdint>

#include "pc/dos/dos.h"

constexpr int kSharedPathMax = 79;

struct SharedFile {
  char path[kSharedPathMax + 1] = {};
  int handle = -1;
  pc::dos::Stream* stream = nullptr;
  int16_t state = 0;  // 0 closed, 1 open for reading
  bool binary = false;
};

// Result codes of OpenShared.
constexpr int kSharedOpen = 0;
constexpr int kSharedTooManyFiles = -2;
constexpr int kSharedNotFound = -3;
constexpr int kSharedNoStream = -4;
constexpr int kSharedDenied = -5;

// Sets path to dir followed by name; false (path left empty) when the two
// together exceed kSharedPathMax, since a cut name would open another file.
bool SetSharedPath(SharedFile* file, const char* dir, const char* name);

// Opens file->path for reading, never creating it; 0 or one of the codes
// above. Access denied is retried twice at once.
int OpenShared(SharedFile* file, bool binary);
// Closes the stream together with its handle.
void CloseShared(SharedFile* file);
