// What the parts of pc/com tell the layers above them in pc/ and its test
// seams: the ports' UARTs and the carrier watchdog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/machine/line.h"

namespace pc {

class Uart;

// --- The ports (serial_lines.cpp).
namespace lines {
// The usual placement of COM1..COM4 (0 / -1 for COM5..COM8).
uint16_t DefaultBase(int com);
int DefaultIrq(int com);
// Puts a UART for COMn at base and irq on the bus with the line behind it
// (nullptr: nothing attached). Replaces what COMn had.
Uart* Plug(int com, std::unique_ptr<Line> line, uint16_t base, int irq);
Uart* ComUart(int com);  // nullptr when COMn has no UART
// Waits until the UART's line has handed its output to the host, the line
// has ended, or the deadline (machine time) has passed. True when nothing
// waits.
bool Drain(Uart* uart, int64_t deadline);
// The carrier of COMn's caller line: -1 when none is attached (no line, or
// the port never opened), else 1 with carrier, 0 without. As the UART's DCD
// shows it, and with `host` also as the line's host side shows it; while a
// child has the line, only as its host side shows it.
int CallerCarrier(int com, int64_t now, bool host);
// Plugs in the line that a VYX_COMn value names; false with the reason in
// *error when it names nothing usable.
bool AttachFromValue(int com, const std::string& value, std::string* error);
// The line plugged into COMn, nullptr when none (the COMn DOS device).
Line* ComLine(int com);
}  // namespace lines

namespace internal {

// --- The carrier watchdog (carrier_watchdog.cpp).
void ConfigureWatchdog();  // VYX_WATCHDOG
// Puts the watchdog on the machine just built, its limit kept: it looks at
// the caller lines' carrier at the delivery points, and a hang-up of the
// terminal that a line is on waits for that line's carrier to drop.
void StartWatchdog();

}  // namespace internal

}  // namespace pc
