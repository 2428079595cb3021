// Streams over DOS handles, as the C library gives them: text mode turns
// CR LF into a newline on reading, ends at Ctrl-Z and writes a newline as
// CR LF; binary mode passes bytes as they are. Output is kept until the
// stream is flushed or closed and then written in one call, so appends from
// several processes to one log never interleave inside an entry.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "pc/dos/dos.h"
#include "pc/dos/internal.h"

namespace pc::dos {

struct Stream {
  int handle = -1;
  bool text = true;
  bool reading = false;
  bool writing = false;
  bool eof = false;
  int error = kOk;
  char in[4096];
  size_t inPos = 0, inLen = 0;
  int64_t inStart = 0;  // file offset of in[0]; -1 once unknown
  std::string out;
};

namespace {

int lastError = kOk;

int Fail(int error) {
  lastError = error;
  return error;
}

// The next raw byte, or -1 at the end.
int RawByte(Stream* s) {
  if (s->inPos == s->inLen) {
    if (s->eof) return -1;
    if (s->inStart >= 0) s->inStart += static_cast<int64_t>(s->inLen);
    s->inLen = s->inPos = 0;
    size_t got = 0;
    int err = Read(s->handle, s->in, sizeof s->in, &got);
    if (err != kOk) {
      s->error = Fail(err);
      s->eof = true;
      return -1;
    }
    if (got == 0) {
      s->eof = true;
      return -1;
    }
    s->inPos = 0;
    s->inLen = got;
  }
  return static_cast<uint8_t>(s->in[s->inPos++]);
}

// The next character as the mode gives it, or -1 at the end.
int NextChar(Stream* s) {
  int c = RawByte(s);
  if (!s->text || c < 0) return c;
  if (c == 0x1A) {
    s->eof = true;
    s->inPos = s->inLen;
    return -1;
  }
  if (c == '\r') {
    int d = RawByte(s);
    if (d == '\n') return '\n';
    if (d >= 0) --s->inPos;
  }
  return c;
}

int FlushOut(Stream* s) {
  if (s->out.empty()) return kOk;
  size_t put = 0;
  int err = Write(s->handle, s->out.data(), s->out.size(), &put);
  s->out.clear();
  if (err == kOk && put == 0) err = kDiskFull;
  if (err != kOk) s->error = Fail(err);
  return err;
}

}  // namespace

Stream* Fopen(const char* path, const char* mode) {
  bool append = mode[0] == 'a';
  bool write = mode[0] == 'w' || append;
  bool plus = strchr(mode, '+') != nullptr;
  int handle = -1;
  int err;
  if (!write) {
    err = Open(path, plus ? kAccessReadWrite : kAccessRead, &handle);
  } else if (IsDeviceName(path)) {
    err = Open(path, kAccessWrite, &handle);  // devices open as devices, append or not
  } else if (append) {
    // Read access too where the file allows it: a short write is taken back
    // only after its bytes are seen at the end of the file.
    err = OpenHostFile(path, O_RDWR | O_CREAT | O_APPEND, &handle);
    if (err == kAccessDenied && !plus) err = OpenHostFile(path, O_WRONLY | O_CREAT | O_APPEND, &handle);
  } else {
    err = Create(path, &handle);
  }
  if (err != kOk) {
    Fail(err);
    return nullptr;
  }
  Stream* s = Fdopen(handle, mode);
  if (!s) Close(handle);
  return s;
}

Stream* Fdopen(int handle, const char* mode) {
  // DOS never opens a directory as a file.
  if (int fd = HostFd(handle); fd > 2) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      Fail(kAccessDenied);
      return nullptr;
    }
  }
  auto* s = new (std::nothrow) Stream;
  if (!s) {
    Fail(kNotEnoughMemory);
    return nullptr;
  }
  s->handle = handle;
  s->text = strchr(mode, 'b') == nullptr;
  s->reading = mode[0] == 'r' || strchr(mode, '+');
  s->writing = mode[0] != 'r' || strchr(mode, '+');
  return s;
}

char* Fgets(char* buffer, int size, Stream* stream) {
  if (!stream || size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = NextChar(stream);
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = 0;
  return n == 0 ? nullptr : buffer;
}

size_t Fread(void* buffer, size_t count, Stream* stream) {
  auto* out = static_cast<char*>(buffer);
  size_t n = 0;
  while (n < count) {
    int c = NextChar(stream);
    if (c < 0) break;
    out[n++] = static_cast<char>(c);
  }
  return n;
}

int Fwrite(const void* buffer, size_t count, Stream* stream) {
  if (!stream) return Fail(kInvalidHandle);
  if (stream->error) return stream->error;
  const char* p = static_cast<const char*>(buffer);
  for (size_t i = 0; i < count; ++i) {
    if (stream->text && p[i] == '\n') stream->out += '\r';
    stream->out += p[i];
  }
  if (stream->out.size() >= 65536) return FlushOut(stream);
  return kOk;
}

int Fputs(const char* text, Stream* stream) { return Fwrite(text, strlen(text), stream); }

int Fseek(Stream* stream, int64_t offset, int whence) {
  if (int err = FlushOut(stream)) return err;
  if (whence == 1) offset -= static_cast<int64_t>(stream->inLen - stream->inPos);
  stream->inPos = stream->inLen = 0;
  stream->eof = false;
  int err = Seek(stream->handle, offset, whence, nullptr);
  stream->inStart = err == kOk && whence == 0 ? offset : -1;
  return err ? Fail(err) : kOk;
}

int64_t Ftell(Stream* stream) {
  int64_t pos = 0;
  if (Seek(stream->handle, 0, 1, &pos) != kOk) return -1;
  return pos - static_cast<int64_t>(stream->inLen - stream->inPos) +
         static_cast<int64_t>(stream->out.size());
}

int Fclose(Stream* stream) {
  if (!stream) return Fail(kInvalidHandle);
  int err = FlushOut(stream);
  int cerr = Close(stream->handle);
  if (!err && stream->writing) err = stream->error;
  if (!err) err = cerr;
  delete stream;
  if (err) Fail(err);
  return err;
}

int StreamHandle(Stream* stream) { return stream ? stream->handle : -1; }

int64_t StreamOffset(const Stream* stream) {
  if (stream->inStart < 0 || stream->writing) return -1;
  return stream->inStart + static_cast<int64_t>(stream->inPos);
}

bool StreamFailed(const Stream* stream) { return stream->error != kOk; }

int LastError() { return lastError; }

}  // namespace pc::dos
