// The COMn DOS devices: a program's reads and writes on the port's line,
// waited on in the host wait, at the pace of the connection.
#include "pc/dos/com_device.h"

#include <poll.h>

#include <memory>

#include "pc/com/internal.h"
#include "pc/dos/dos.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/line.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

class ComDevice final : public CharDevice {
 public:
  explicit ComDevice(int com) : com_(com) {}

  int Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    line_ = lines::ComLine(com_);
    if (!line_) return dos::kReadFault;
    line_->Start();
    auto* p = static_cast<uint8_t*>(buffer);
    while (*got < count) {
      uint8_t byte;
      Line::Take t = line_->TakeByte(&byte, Now());
      if (t == Line::Take::Byte) {
        p[(*got)++] = byte;
        continue;
      }
      if (t == Line::Take::Ended || *got > 0) break;
      Wait(POLLIN);
    }
    return dos::kOk;
  }

  int Write(const void* buffer, size_t count, size_t* put) override {
    *put = 0;
    line_ = lines::ComLine(com_);
    if (!line_) return dos::kWriteFault;
    line_->Start();
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i) {
      while (!line_->Ended() && !(line_->ModemStatus() & kLineCts)) Wait(POLLOUT);
      if (line_->Ended()) return dos::kWriteFault;
      line_->Put(p[i]);
      ++*put;
    }
    while (line_->OutputWaiting() && !line_->Ended()) Wait(POLLOUT);
    return line_->Ended() ? dos::kWriteFault : dos::kOk;
  }

 private:
  // Waits a little for the line (at most one timer tick), a delivery point.
  // No UART watches this line for its reader, so the wait watches it here.
  // Output that the flush handed to the host in full waits for nothing: a
  // program writing to the caller runs at the pace of the connection, never
  // at the timer's.
  void Wait(short events) {
    line_->Flush(Now());
    if (events == POLLOUT && !line_->OutputWaiting()) {
      Deliver();
      return;
    }
    int fd = events == POLLIN ? line_->InputFd() : line_->OutputFd();
    if (events == POLLIN && line_->InputDue() <= Now()) fd = -1;
    if (fd >= 0) {
      host::ScopedWatch watch(fd, events);
      if (InterruptsEnabled()) {
        Halt();
      } else {
        host::Wait(Now() + TickNs(1));
        Deliver();
      }
      line_->Service(Now());
    } else {
      HaltOrPause();
    }
  }

  int com_;
  Line* line_ = nullptr;  // COMn's line in the call under way
};

}  // namespace

CharDevice* OpenComDevice(int com) {
  static std::unique_ptr<ComDevice> devices[9];
  if (com < 1 || com > 8 || !lines::ComLine(com)) return nullptr;
  if (!devices[com]) devices[com] = std::make_unique<ComDevice>(com);
  return devices[com].get();
}

}  // namespace pc
