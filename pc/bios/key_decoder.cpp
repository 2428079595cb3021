// Terminal key bytes to BIOS key codes. The decoder keeps no clock of its
// own: every byte comes with its machine time, so a lone Esc is told from
// the start of a sequence without ever holding the machine up.
#include "pc/bios/key_decoder.h"

#include "pc/bios/bios.h"

namespace pc::bios {
namespace {

// Reads terminal input byte by byte through a small state machine and appends finished key codes
// to the caller's vector. In the ground state Feed hands a byte to Plain; an Esc opens a sequence
// whose last byte is looked up by CsiKey, LetterKey or FunctionKey and goes to Finish, which
// returns to the ground state. Expire ends an escape sequence that stays incomplete, so the caller
// must run it once Deadline has passed. alt_ remembers a second Esc until a finished key or the
// time-out uses it up.
constexpr uint16_t Scan(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

// Function keys F1..F12: plain, shifted, with Ctrl, with Alt (scan codes).
constexpr uint8_t kFnPlain[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
constexpr uint8_t kFnShift[12] = {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88};
constexpr uint8_t kFnCtrl[12] = {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A};
constexpr uint8_t kFnAlt[12] = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};

constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
constexpr uint16_t kIns = 0x5200, kDel = 0x5300;
constexpr uint16_t kCtrlEnter = 0x240A;  // Ctrl-J
constexpr uint16_t kTab = 0x0F09;

// The function key number 1..12 of a plain function key code, or 0.
int FunctionNumber(uint16_t code) {
  // Only plain codes match: a shifted F1 (5400h) gives 0, so Finish puts an Esc before it instead
  // of making it Alt-F1.
  for (int i = 0; i < 12; ++i)
    if (code == Scan(kFnPlain[i])) return i + 1;
  return 0;
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
uint16_t FunctionKey(int n, int modifier) {
  // 0 (no parameter) and 1 both mean no modifier. Alt wins over Ctrl, and Ctrl over Shift: 6 gives
  // bits 5, Ctrl with Shift, and so the Ctrl code.
  int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 2) return Scan(kFnAlt[n - 1]);
  if (bits & 4) return Scan(kFnCtrl[n - 1]);
  if (bits & 1) return Scan(kFnShift[n - 1]);
  return Scan(kFnPlain[n - 1]);
}

uint16_t LetterKey(uint8_t final) {
  switch (final) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'M': return kKeyEnter;  // keypad Enter in application mode
  }
  return 0;
}

}  // namespace

// A code of 0 means the sequence stands for no key. Nothing is added for it, but an Esc held in
// alt_ still comes out as a key.
void KeyDecoder::Finish(uint16_t code, std::vector<uint16_t>& out) {
  if (alt_) {
    if (int n = FunctionNumber(code)) {
      code = Scan(kFnAlt[n - 1]);
    } else {
      out.push_back(kKeyEsc);
    }
  }
  if (code) out.push_back(code);
  state_ = State::Ground;
  alt_ = false;
  paramCount_ = 0;
}

void KeyDecoder::Plain(uint8_t byte, std::vector<uint16_t>& out) {
  switch (byte) {
    case '\r':
      out.push_back(kKeyEnter);
      return;
    // LF has to be caught here, since AsciiKey would turn it into the same Enter as CR.
    case '\n':
      out.push_back(kCtrlEnter);
      return;
    case 8:
    case 0x7F:
      out.push_back(kKeyBackspace);
      return;
    case '\t':
      out.push_back(kTab);
      return;
  }
  if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::Utf8;
    // The mask keeps the lead byte's payload bits. C3h leaves one byte to come and the value 3;
    // A9h then completes it as (3 << 6) | 29h = E9h.
    utf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8_ = byte & (0x3F >> utf8Left_);
    return;
  }
  if (byte >= 0x80) return;  // a stray continuation or invalid byte
  out.push_back(AsciiKey(byte));
}

uint16_t KeyDecoder::CsiKey(uint8_t final) const {
  int p[2] = {0, 0};
  int at = 0;
  for (int i = 0; i < paramCount_; ++i) {
    uint8_t c = params_[i];
    if (c == ';') {
      // Only two parameters count; the rest are ignored, and p is never written past its end.
      if (++at > 1) break;
    } else if (c >= '0' && c <= '9') {
      p[at] = p[at] * 10 + (c - '0');
      if (p[at] > 9999) return 0;
    } else {
      return 0;  // private markers and the like: no key of ours
    }
  }
  int modifier = p[1];
  if (final == '~') {
    switch (p[0]) {
      case 1: case 7: return kHome;
      case 2: return kIns;
      case 3: return kDel;
      case 4: case 8: return kEnd;
      case 5: return kPgUp;
      case 6: return kPgDn;
      // The numbers skip 16 and 22, hence the three offsets: ESC [ 17 ; 5 ~ is F6 with Ctrl,
      // 6300h.
      case 11: case 12: case 13: case 14: case 15: return FunctionKey(p[0] - 10, modifier);
      case 17: case 18: case 19: case 20: case 21: return FunctionKey(p[0] - 11, modifier);
      case 23: case 24: return FunctionKey(p[0] - 12, modifier);
    }
    return 0;
  }
  if (final >= 'P' && final <= 'S') return FunctionKey(final - 'P' + 1, modifier);
  // The modifier is dropped for these keys, so ESC [ 1 ; 5 A is a plain Up.
  return LetterKey(final);
}

void KeyDecoder::Feed(uint8_t byte, int64_t now, std::vector<uint16_t>& out) {
  switch (state_) {
    case State::Ground:
      if (byte == 27) {
        state_ = State::Esc;
        started_ = now;
        return;
      }
      Plain(byte, out);
      return;

    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {  // broken sequence: start over with this byte
        state_ = State::Ground;
        Feed(byte, now, out);
        return;
      }
      utf8_ = (utf8_ << 6) | (byte & 0x3F);
      if (--utf8Left_ == 0) {
        state_ = State::Ground;
        int cp = Cp437FromUnicode(utf8_);
        if (cp >= 0) out.push_back(static_cast<uint16_t>(cp));
      }
      return;

    case State::Esc:
      // Each further byte restarts the wait: Esc at 0 ms and '[' at 30 ms give a deadline of 80
      // ms, not 50.
      started_ = now;
      if (byte == '[') {
        state_ = State::Csi;
        paramCount_ = 0;
      } else if (byte == 'O') {
        state_ = State::Ss3;
      } else if (byte == 27) {
        // In a run of Escs at most two are held back, so a third sends one out and alt_ stays set.
        if (alt_) out.push_back(kKeyEsc);
        alt_ = true;
      } else {
        out.push_back(kKeyEsc);
        if (alt_) out.push_back(kKeyEsc);
        // Back to the ground state before Plain runs, because a UTF-8 lead byte makes Plain set
        // the state itself.
        state_ = State::Ground;
        alt_ = false;
        Plain(byte, out);
      }
      return;

    case State::Ss3:
      Finish(LetterKey(byte) ? LetterKey(byte)
             : (byte >= 'P' && byte <= 'S') ? FunctionKey(byte - 'P' + 1, 0)
                                            : 0,
             out);
      return;

    case State::Csi:
      started_ = now;
      // The Linux console's F1..F5: ESC [ [ A..E.
      if (paramCount_ == 0 && byte == '[') {
        // Kept as a marker in params_[0]; otherwise '[' would count as a final byte and end the
        // sequence before its letter came.
        params_[paramCount_++] = '[';
        return;
      }
      if (paramCount_ == 1 && params_[0] == '[') {
        Finish(byte >= 'A' && byte <= 'E' ? FunctionKey(byte - 'A' + 1, 0) : 0, out);
        return;
      }
      if (byte >= 0x20 && byte <= 0x3F) {
        // Bytes beyond the array are dropped, but the sequence still runs on to its final byte.
        if (paramCount_ < static_cast<int>(sizeof params_)) params_[paramCount_++] = byte;
        return;
      }
      Finish(byte >= 0x40 && byte <= 0x7E ? CsiKey(byte) : 0, out);
      return;
  }
}

void KeyDecoder::Expire(int64_t now, std::vector<uint16_t>& out) {
  if (now < Deadline()) return;
  // Taken before the reset below. A CSI sequence that already has parameters was not typed by hand
  // and is dropped without a key.
  bool bare = paramCount_ == 0;
  State was = state_;
  state_ = State::Ground;
  paramCount_ = 0;
  if (was == State::Esc) {
    out.push_back(kKeyEsc);
    if (alt_) out.push_back(kKeyEsc);
  } else if (bare) {
    // Esc and '[' or 'O' typed by hand.
    if (alt_) out.push_back(kKeyEsc);
    out.push_back(kKeyEsc);
    out.push_back(AsciiKey(was == State::Csi ? '[' : 'O'));
  }
  alt_ = false;
}

int64_t KeyDecoder::Deadline() const {
  // A partial UTF-8 character has no time limit; the next byte either continues it or starts over.
  if (state_ == State::Ground || state_ == State::Utf8) return kNever;
  return started_ + kLoneEscNs;
}

}  // namespace pc::bios
