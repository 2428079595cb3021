// What a UART sees of the line plugged into it: its pins (a byte source and
// sink with modem lines). What is behind them, a host descriptor or a test's
// script, is the business of the layers above.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pc/machine/machine.h"

namespace pc {

// Modem status bits as MSR shows them (the line gives no delta bits).
constexpr uint8_t kLineCts = 0x10;
constexpr uint8_t kLineDsr = 0x20;
constexpr uint8_t kLineRi = 0x40;
constexpr uint8_t kLineDcd = 0x80;

// A line: a byte source and sink with modem lines. The UART takes input one
// byte at a time, never ahead of its own pace, so nothing is read from the
// host that the UART has not asked for.
class Line {
 public:
  virtual ~Line() = default;

  // First use of the line: the port is opened (a listening line takes its
  // caller here; a TELNET line sends its offers).
  virtual void Start() {}

  enum class Take { Byte, None, Ended };
  // The next input byte if one is there now. Ended: no byte will ever come
  // again (the caller is gone and everything sent before was taken).
  virtual Take TakeByte(uint8_t* byte, int64_t now) = 0;
  // Earliest machine time at which TakeByte may find something without the
  // host telling (0: try now); kNever: wait for InputFd to become readable.
  virtual int64_t InputDue() const = 0;
  virtual int InputFd() const { return -1; }

  // A byte the UART sent. Buffered; lost when the buffer is full.
  virtual void Put(uint8_t byte) = 0;
  // Hands buffered output to the host without waiting.
  virtual void Flush(int64_t now) {}
  virtual bool OutputWaiting() const { return false; }
  virtual int OutputFd() const { return -1; }  // while output waits

  // DCD, CTS, DSR and RI (kLine* bits).
  virtual uint8_t ModemStatus() const = 0;
  // MCR's DTR and RTS. InitialModemControl gives the device's own state, from
  // which the UART's MCR starts (a line without modem lines: both on).
  virtual void SetModemControl(bool dtr, bool rts) {}
  virtual void InitialModemControl(bool* dtr, bool* rts) const {
    *dtr = *rts = true;
  }

  // The caller is gone (nothing more is sent; input may still be taken).
  virtual bool Ended() const { return false; }
  // The caller's side is gone as the host shows it, seen without taking a
  // byte (for the carrier watchdog, also while a child has the line): the
  // connection closed or reset, the terminal hung up, or DCD off.
  virtual bool HungUp() { return Ended() || !(ModemStatus() & kLineDcd); }

  // The line's own timed work (a frozen peer, scripted events).
  virtual int64_t NextDue() const { return kNever; }
  virtual void Service(int64_t now) {}
  // The process is ending: hand what is buffered over (bounded) and put the
  // host device back as found.
  virtual void Shutdown() {}

  // A child program reaches the line through this descriptor and VYX_COMn
  // value; -1 when the line cannot be handed on.
  virtual int ChildFd() { return -1; }
  virtual std::string ChildValue() const { return {}; }

  // Called by the line when its modem status changed outside a UART call.
  std::function<void()> changed;
};

}  // namespace pc
