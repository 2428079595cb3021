// The DOS character devices COM1 to COM8: handles that a program opens as
// "COMn" or "COMn:" reach the line plugged into that port directly, past its
// UART, speaking the line's options.
#pragma once

#include <cstddef>

namespace pc {

// A DOS character device on COMn's line (handles that a program opens as
// "COMn" or "COMn:"), speaking the line's options. nullptr when COMn has no
// line.
class CharDevice {
 public:
  virtual ~CharDevice() = default;
  // DOS results: kOk or an error; got 0 at the end of the line's input.
  virtual int Read(void* buffer, size_t count, size_t* got) = 0;
  virtual int Write(const void* buffer, size_t count, size_t* put) = 0;
};
// The device lives as long as the process and always reaches the line that
// COMn has now.
CharDevice* OpenComDevice(int com);

}  // namespace pc
