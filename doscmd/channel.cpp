// The command's output and input: console, NUL, files through the DOS file
// services, and COM lines through the serial lines' character devices.
#include "doscmd/channel.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/dos/com_device.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/utility/interpreter_streams.h"

namespace doscmd {
namespace {

// The status of an interpreter whose console or caller's line went away
// under a command.
constexpr int kLineLost = 1;

struct ChannelState {
  Endpoint out{Device::Console};
  Endpoint in{Device::Console};
  bool afterCr = false;  // the last line read ended in CR: an LF next is its end too
};
ChannelState channels;

// Nobody is left to read what a command writes or to answer it: the
// interpreter ends at once rather than go on writing into nothing.
[[noreturn]] void LineLost() { pc::Exit(kLineLost); }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Device DeviceName(const std::string& name, int* com) {
  std::string base = name;
  size_t cut = base.find_last_of("\\/");
  if (cut != std::string::npos) base = base.substr(cut + 1);
  if (!base.empty() && base.back() == ':') base.pop_back();
  size_t dot = base.find('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  base = Upper(base);
  *com = 0;
  if (base == "CON") return Device::Console;
  if (base == "NUL") return Device::Nul;
  if (base == "AUX") {
    *com = 1;
    return Device::Com;
  }
  if (base.size() == 4 && base.compare(0, 3, "COM") == 0 && base[3] >= '0' && base[3] <= '8') {
    if (base[3] == '0') return Device::Console;
    *com = base[3] - '0';
    return Device::Com;
  }
  return Device::None;
}

bool OpenEndpoint(const std::string& name, bool write, bool append, Endpoint* end, int* error) {
  *end = Endpoint();
  *error = pc::dos::kOk;
  end->device = DeviceName(name, &end->com);
  if (end->device == Device::Com) {
    end->line = pc::OpenComDevice(end->com);
    if (!end->line) {
      *error = pc::dos::kFileNotFound;
      end->device = Device::None;
      return false;
    }
    return true;
  }
  if (end->device != Device::None) return true;
  int rc;
  if (!write) {
    rc = pc::dos::Open(name.c_str(), pc::dos::kAccessRead | pc::dos::kShareDenyNone, &end->handle);
  } else if (append) {
    rc = pc::dos::Open(name.c_str(), pc::dos::kAccessWrite | pc::dos::kShareDenyNone, &end->handle);
    if (rc == pc::dos::kFileNotFound) {
      rc = pc::dos::Create(name.c_str(), &end->handle);
    } else if (rc == pc::dos::kOk) {
      int64_t at;
      pc::dos::Seek(end->handle, 0, 2, &at);
    }
  } else {
    rc = pc::dos::Create(name.c_str(), &end->handle);
  }
  if (rc != pc::dos::kOk) {
    *error = rc;
    end->handle = -1;
    return false;
  }
  return true;
}

size_t EndpointRead(Endpoint* end, void* buffer, size_t count) {
  size_t got = 0;
  switch (end->device) {
    case Device::Console:
      return pc::dos::ConsoleRead(buffer, count);
    case Device::Nul:
      return 0;
    case Device::Com:
      // A line's read waits for a byte: none means the caller is gone.
      if (static_cast<pc::CharDevice*>(end->line)->Read(buffer, count, &got) != pc::dos::kOk || got == 0)
        LineLost();
      return got;
    case Device::None:
      if (pc::dos::Read(end->handle, buffer, count, &got) != pc::dos::kOk) return 0;
      return got;
  }
  return 0;
}

bool EndpointWrite(Endpoint* end, const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  switch (end->device) {
    case Device::Console:
      if (!pc::dos::ConsoleWrite(buffer, count)) LineLost();
      return true;
    case Device::Nul:
      return true;
    case Device::Com:
      while (count > 0) {
        size_t put = 0;
        if (static_cast<pc::CharDevice*>(end->line)->Write(p, count, &put) != pc::dos::kOk || put == 0)
          LineLost();
        p += put;
        count -= put;
      }
      return true;
    case Device::None: {
      size_t put = 0;
      return pc::dos::Write(end->handle, buffer, count, &put) == pc::dos::kOk && put == count;
    }
  }
  return false;
}

void CloseEndpoint(Endpoint* end) {
  // A COM device stays with the serial lines, which own it.
  if (end->device == Device::None && end->handle >= 0) pc::dos::Close(end->handle);
  *end = Endpoint{Device::Console};
}

bool OpenOutput(const std::string& target, bool append, int* error) {
  Endpoint end;
  if (!OpenEndpoint(target, true, append, &end, error)) return false;
  CloseEndpoint(&channels.out);
  channels.out = end;
  return true;
}

bool OpenInput(const std::string& target) {
  int error;
  Endpoint end;
  if (!OpenEndpoint(target, false, false, &end, &error)) return false;
  CloseEndpoint(&channels.in);
  channels.in = end;
  return true;
}

void CloseChannels() {
  CloseEndpoint(&channels.out);
  CloseEndpoint(&channels.in);
}

void ResetChannels() { CloseChannels(); }

void Out(const void* bytes, size_t count) { EndpointWrite(&channels.out, bytes, count); }
void Out(const char* text) { Out(text, strlen(text)); }

void OutFormat(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) Out(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

bool OutputIsDevice() { return channels.out.device == Device::Console || channels.out.device == Device::Com; }

bool InByte(char* byte) { return EndpointRead(&channels.in, byte, 1) == 1; }

// Keys from a caller's line or a file are echoed one by one as they come, as
// DOS echoes typed input (unless a terminal shows them itself); Backspace
// takes the last character back.
bool InLine(std::string* line) {
  line->clear();
  bool echo = !(channels.in.device == Device::Console && pc::dos::ConsoleEchoes());
  char c;
  bool any = false;
  while (InByte(&c)) {
    if (c == '\n' && channels.afterCr && !any) {
      channels.afterCr = false;
      continue;
    }
    any = true;
    channels.afterCr = c == '\r';
    if (c == '\r' || c == '\n') break;
    if (c == '\b' || c == 127) {
      if (!line->empty()) {
        line->pop_back();
        if (echo) Out("\b \b");
      }
      continue;
    }
    *line += c;
    if (echo) Out(&c, 1);
  }
  if (any && echo) Out("\r\n");
  return any;
}

bool InKey() {
  if (channels.in.device == Device::Console) return pc::dos::ConsoleKey();
  char c;
  return InByte(&c);
}

void ConsoleOut(const char* text) {
  if (!pc::dos::ConsoleWrite(text, strlen(text))) LineLost();
}

}  // namespace doscmd
