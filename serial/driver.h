// The serial port driver: one 8250/16450 port through the BIOS, by polling,
// or interrupt-driven with receive and transmit rings and flow control.
#pragma once

#include <cstdint>

// How a port is wired and driven: the settings the driver opens it with,
// one PORTS.BBS line (or a built-in default) each.
enum PortAccess : int16_t { ACCESS_BIOS = 0, ACCESS_PORT = 1, ACCESS_INTR = 2 };
enum PortFlow : int16_t { FLOW_NONE = 0, FLOW_SOFT = 1, FLOW_HARD = 2, FLOW_BOTH = 3 };

struct PortConfig {
  int16_t status;  // 0 no port, 1 built in, 2 read from PORTS.BBS
  int16_t base;
  int16_t irq;
  int16_t access;
  int16_t flow;
  int16_t chain;
};

// Opens COM(portIndex + 1) with the settings of port (its status is not
// read); -1 (hardware untouched) for an IRQ over 7, access over 2, flow over
// 3 or chain over 1, else 0. An open driver is closed first.
int SerialOpen(int16_t portIndex, const PortConfig& port);
// Puts mask register, IER, MCR and vector back as found at open.
void SerialClose();
// -1 carrier lost, 1 a byte can be read, 0 none.
int SerialRxReady();
// High byte line status, low byte modem status.
uint16_t SerialStatus();
// The next byte, or -1 when the carrier is lost; waits for one.
int SerialReceive();
// 0 sent or queued, -1 carrier lost, 1 time-out.
int SerialSend(uint8_t byte);
// 0 all output sent, -1 carrier lost, 1 time-out.
int SerialDrain();
// Sends count bytes as count SerialSend calls would, when that needs no
// wait: interrupt-driven access, carrier and CTS on, no hold in force and
// room in the transmit ring for all of them. True when they went; false
// (nothing sent) when a byte would have had to wait, or in another access.
bool SerialSendAtOnce(const uint8_t* bytes, int count);

// While the driver is closed (before the first open, after a close) every
// operation reports a lost carrier and touches no hardware.
bool SerialIsOpen();

// --- Test seams (serial/test_driver.cpp, built into test programs only).
void ResetSerialDriverForTest();  // closed, rings empty, budget 4096 x 4096
// The value the two PollBudget counters are reset to (4096 and 4096 in
// service); lets a test reach an exhausted budget in few passes.
void SetPollBudgetForTest(uint16_t high, uint16_t low);
