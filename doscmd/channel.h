// Where a command's output goes and its input comes from: the console, NUL,
// a file, or a COM line; with the DOS device names that select them.
#pragma once

#include <cstddef>
#include <string>

namespace doscmd {

enum class Device { None, Console, Nul, Com };

// The device a name stands for (CON, NUL, AUX, COM0 to COM8, with or without
// a colon, an extension or a directory in front, as DOS devices exist in
// every directory); com gets the line number (COM0, a local node's line, is
// the console).
Device DeviceName(const std::string& name, int* com);

// Output and input of the running command. Each returns false when the
// target cannot be opened; nothing is open until it is called. A console or
// a COM line that is gone (a write that cannot reach it, a line whose
// caller hung up) ends the interpreter at once with status 1.
bool OpenOutput(const std::string& target, bool append, int* error);
bool OpenInput(const std::string& target);
void CloseChannels();

void Out(const void* bytes, size_t count);
void Out(const char* text);
void OutFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when the output is a character device (console, COM line), where a
// bare line feed needs its carriage return.
bool OutputIsDevice();

// One byte of input; false at the end of the input.
bool InByte(char* byte);
// One line of input up to CR or LF (not included); false at the end of the
// input with nothing read. Unless the input is a terminal, which shows the
// keys itself, the line is echoed to the output as DOS echoes typed input.
bool InLine(std::string* line);
// One key, as PAUSE takes it (a terminal does not wait for Enter).
bool InKey();

// The console itself, whatever the redirection: messages about the
// redirection, and the CON device in COPY.
void ConsoleOut(const char* text);

// A file or a device opened for COPY, read or written whole.
struct Endpoint {
  Device device = Device::None;
  int com = 0;
  int handle = -1;
  void* line = nullptr;
};
bool OpenEndpoint(const std::string& name, bool write, bool append, Endpoint* end, int* error);
// Reads up to count bytes; 0 at the end.
size_t EndpointRead(Endpoint* end, void* buffer, size_t count);
bool EndpointWrite(Endpoint* end, const void* buffer, size_t count);
void CloseEndpoint(Endpoint* end);

void ResetChannels();  // tests only

}  // namespace doscmd
