// Shared-mode opening of configuration and drop files.
#include "caller/shared_file.h"

#include <cstring>

bool SetSharedPath(SharedFile* file, const char* dir, const char* name) {
  size_t dirLength = strlen(dir);
  size_t nameLength = strlen(name);
  file->path[0] = '\0';
  if (dirLength + nameLength > kSharedPathMax) return false;
  memcpy(file->path, dir, dirLength);
  memcpy(file->path + dirLength, name, nameLength + 1);
  return true;
}

// A BBS that writes its drop file while the door starts can hold it with a
// sharing mode that denies reading for a moment: three attempts in quick
// succession ride that out. A system without file sharing refuses the
// sharing mode as an invalid function; the file is then opened plainly.
int OpenShared(SharedFile* file, bool binary) {
  const char* mode = binary ? "rb" : "r";
  bool sharing = true;
  int attemptsLeft = 3;
  file->state = 0;
  file->stream = nullptr;
  file->handle = -1;
  for (;;) {
    int flags = pc::dos::kAccessRead | (sharing ? pc::dos::kShareDenyNone : pc::dos::kShareCompat);
    int handle = -1;
    int error = pc::dos::OpenConfigured(file->path, flags, &handle);
    switch (error) {
      case pc::dos::kOk: {
        pc::dos::Stream* stream = pc::dos::Fdopen(handle, mode);
        if (stream == nullptr) {
          pc::dos::Close(handle);
          return kSharedNoStream;
        }
        file->handle = handle;
        file->stream = stream;
        file->state = 1;
        file->binary = binary;
        return kSharedOpen;
      }
      case pc::dos::kFileNotFound:
      case pc::dos::kPathNotFound:
        return kSharedNotFound;
      case pc::dos::kTooManyOpenFiles:
        return kSharedTooManyFiles;
      case pc::dos::kAccessDenied:
      case pc::dos::kSharingViolation:
        if (--attemptsLeft > 0) continue;
        return kSharedDenied;
      case pc::dos::kInvalidFunction:
        // Once without sharing; refused again, the file cannot be opened.
        if (sharing) {
          sharing = false;
          continue;
        }
        return kSharedDenied;
      default:
        // Any other error would repeat: the file is not readable.
        return kSharedDenied;
    }
  }
}

void CloseShared(SharedFile* file) {
  if (file->state != 0 && file->stream != nullptr) pc::dos::Fclose(file->stream);
  file->stream = nullptr;
  file->handle = -1;
  file->state = 0;
}
