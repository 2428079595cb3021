// The DOS console's ANSI.SYS: bytes written to standard output become
// characters, colours and cursor moves in the video buffer, through the BIOS
// video services, as the sysop's PC showed them.
#pragma once

#include <cstdint>

namespace pc::console {

class AnsiTeletype {
 public:
  void Put(uint8_t byte);
  uint8_t Attr() const { return attr_; }
  // A BEL was written since the last call: the screen sounds it.
  bool TakeBell() {
    bool rang = bell_;
    bell_ = false;
    return rang;
  }

 private:
  enum class State { Ground, Esc, Csi, Osc };
  void Printable(uint8_t ch);
  void Command(uint8_t final);
  void SelectGraphics();
  int Param(int i, int fallback) const;

  State state_ = State::Ground;
  uint8_t attr_ = 0x07;
  int params_[16] = {};
  int paramCount_ = 0;
  bool paramStarted_ = false;
  uint8_t savedRow_ = 0, savedColumn_ = 0;
  bool bell_ = false;
};

}  // namespace pc::console
