// Turns the bytes that a terminal sends for its keys into BIOS key codes:
// escape sequences of the VT100/xterm and Linux console families, a lone Esc
// after 50 ms, and Esc before a function key as its Alt form.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine/machine.h"

namespace pc::bios {

class KeyDecoder {
 public:
  static constexpr int64_t kLoneEscNs = 50000000;  // 50 ms of machine time

  // One byte that arrived at machine time now; finished keys go to out.
  void Feed(uint8_t byte, int64_t now, std::vector<uint16_t>& out);
  // Time has passed: a sequence left unfinished for 50 ms is given up (a
  // lone Esc becomes the Esc key).
  void Expire(int64_t now, std::vector<uint16_t>& out);
  // When Expire has work, or kNever.
  int64_t Deadline() const;

 private:
  enum class State { Ground, Esc, Csi, Ss3, Utf8 };
  void Finish(uint16_t code, std::vector<uint16_t>& out);
  void Plain(uint8_t byte, std::vector<uint16_t>& out);
  uint16_t CsiKey(uint8_t final) const;

  State state_ = State::Ground;
  bool alt_ = false;            // an Esc came before the sequence
  int64_t started_ = 0;         // when the pending sequence began
  uint8_t params_[16] = {};     // CSI parameter bytes
  int paramCount_ = 0;
  uint32_t utf8_ = 0;           // code point being gathered
  int utf8Left_ = 0;
};

// CP437 code of a Unicode code point, or -1 when it has none.
int Cp437FromUnicode(uint32_t codePoint);
// The Unicode code point shown for a CP437 character.
uint32_t UnicodeFromCp437(uint8_t ch);

}  // namespace pc::bios
