// Where the pieces of a text file start (a piece: what one Fgets call gives,
// a line or a buffer's worth of a longer one), kept between the opens of one
// file so that reading piece n of an unchanged file is one seek and one read.
//
// An index belongs to a file (device and inode) and holds only while its
// size, modification time and change time are what they were. A file
// changed within the last 2 seconds before it was read is never indexed:
// a rewrite inside one timestamp step of a coarse file system would keep
// every field. A file whose index would outgrow the cap keeps the starts it
// has and is read on from the last of them.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/internal.h"

namespace pc::dos {
namespace {

constexpr size_t kMaxFiles = 8;
constexpr size_t kMaxStarts = 65536;  // 256 KB of offsets for one file
constexpr int64_t kSettledNs = 2000000000LL;
constexpr int64_t kMaxIndexed = 0xFFFFFFFFLL;  // starts are 32-bit offsets

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  int pieceSize = 0;
};

struct PieceIndex {
  FileId id;
  std::vector<uint32_t> starts;  // starts[i]: file offset of piece i
  bool complete = false;         // the file has exactly starts.size() pieces
};

struct IndexState {
  std::vector<PieceIndex> files;  // most recently used first
  int64_t settledNs = kSettledNs;
};
IndexState pieceIndex;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const FileId& a, const FileId& b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && SameTime(a.mtime, b.mtime) &&
         SameTime(a.ctime, b.ctime) && a.pieceSize == b.pieceSize;
}

bool Identify(Stream* stream, int size, FileId* id) {
  int fd = HostFd(StreamHandle(stream));
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIndexed)
    return false;
  *id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, size};
  return true;
}

int64_t Ns(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

// File times are the host's wall clock, so the age is too.
bool Settled(const FileId& id) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Ns(now) - std::max(Ns(id.mtime), Ns(id.ctime)) >= pieceIndex.settledNs;
}

// Reads from the stream's position, which is the start of piece `first`, up
// to piece n; records where the pieces after `first` start.
char* ReadOn(Stream* stream, int64_t first, int64_t n, char* buffer, int size, PieceIndex* index) {
  for (int64_t piece = first;; ++piece) {
    if (index && piece >= static_cast<int64_t>(index->starts.size()) &&
        index->starts.size() < kMaxStarts) {
      int64_t at = StreamOffset(stream);
      if (at < 0) index = nullptr;
      else index->starts.push_back(static_cast<uint32_t>(at));
    }
    if (!Fgets(buffer, size, stream)) {
      if (index && !StreamFailed(stream) && static_cast<int64_t>(index->starts.size()) == piece + 1) {
        index->starts.pop_back();  // where the end is, no piece starts
        index->complete = true;
      }
      return nullptr;
    }
    if (piece == n) return buffer;
  }
}

char* ReadFromStart(Stream* stream, int64_t n, char* buffer, int size) {
  if (Fseek(stream, 0, 0) != kOk) return nullptr;
  return ReadOn(stream, 0, n, buffer, size, nullptr);
}

}  // namespace

char* FgetsNth(Stream* stream, int64_t n, char* buffer, int size) {
  FileId id;
  if (!stream || n < 0 || StreamOffset(stream) != 0 || !Identify(stream, size, &id)) {
    for (int64_t i = 0; i < n; ++i)
      if (!Fgets(buffer, size, stream)) return nullptr;
    return Fgets(buffer, size, stream);
  }
  auto it = std::find_if(pieceIndex.files.begin(), pieceIndex.files.end(), [&](const PieceIndex& p) {
    return p.id.dev == id.dev && p.id.ino == id.ino && p.id.pieceSize == size;
  });
  PieceIndex index;
  if (it != pieceIndex.files.end()) {
    if (SameFile(it->id, id)) index = std::move(*it);
    pieceIndex.files.erase(it);
  }
  index.id = id;
  bool keep = Settled(id);

  char* got;
  int64_t known = static_cast<int64_t>(index.starts.size());
  if (n < known) {
    got = Fseek(stream, index.starts[n], 0) == kOk ? ReadOn(stream, n, n, buffer, size, nullptr)
                                                    : nullptr;
  } else if (index.complete) {
    got = nullptr;
  } else {
    int64_t from = known > 0 ? known - 1 : 0;
    if (from > 0 && Fseek(stream, index.starts[from], 0) != kOk) return nullptr;
    got = ReadOn(stream, from, n, buffer, size, keep ? &index : nullptr);
  }
  // A file that changed while it was read is read again as a whole and
  // forgotten.
  FileId after;
  if (StreamFailed(stream)) return got;
  if (!Identify(stream, size, &after) || !SameFile(id, after)) return ReadFromStart(stream, n, buffer, size);
  if (keep) {
    pieceIndex.files.insert(pieceIndex.files.begin(), std::move(index));
    if (pieceIndex.files.size() > kMaxFiles) pieceIndex.files.pop_back();
  }
  return got;
}

}  // namespace pc::dos

namespace pc::internal {

void ResetPieceIndex() { dos::pieceIndex = dos::IndexState(); }

void SetPieceSettling(int64_t ns) { dos::pieceIndex.settledNs = ns; }

size_t IndexedPieces(const char* path) {
  std::string host = dos::HostPath(path);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return 0;
  for (const dos::PieceIndex& p : dos::pieceIndex.files)
    if (p.id.dev == st.st_dev && p.id.ino == st.st_ino) return p.starts.size();
  return 0;
}

}  // namespace pc::internal
