// What a session and its monitors say to each other on the node's socket.
// The socket is SOCK_SEQPACKET, so every message arrives whole or not at
// all: a monitor that cannot take a screen in time simply misses it and gets
// the next whole one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/bios/bios.h"

namespace pc::monitor {

// Monitor to session.
constexpr uint8_t kAttach = 'A';  // watch the screen and type on the keyboard
constexpr uint8_t kQuery = 'Q';   // the session's one-line description, then close
constexpr uint8_t kKeys = 'K';    // BIOS key codes, 16 bits each, low byte first

// Session to monitor.
constexpr uint8_t kScreen = 'S';   // cursor row, column, shown; then the cells
constexpr uint8_t kInfo = 'I';     // the description text
constexpr uint8_t kRefused = 'R';  // why, then the session closes the connection

constexpr size_t kScreenHeader = 4;
constexpr size_t kScreenBytes = kScreenHeader + bios::kRows * bios::kColumns * 2;
constexpr size_t kLargestMessage = kScreenBytes;

}  // namespace pc::monitor
