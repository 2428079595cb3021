// The coding of a line: TELNET (offers, option negotiation, command
// stripping, IAC doubling, CR NUL and CR LF as CR, DEL as Backspace) and
// UTF-8.
//
// The TELNET side is our own small decoder, because a caller can flood it:
// - each option is answered once per change of its state (RFC 1143 without
//   the queue, since the door never changes its mind), and a request for an
//   option the door refuses is refused once, not at every repeat, so a flood
//   of IAC DO x asks for no output;
// - the door takes no subnegotiation, so none is kept: IAC SB ... IAC SE is
//   discarded whole, whatever its length, and never reaches the keys.
#include "pc/host/host_lines.h"

namespace pc {
namespace {

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                  kSb = 250, kSe = 240;
constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3;
constexpr uint8_t kCr = 13, kLf = 10, kDel = 127, kBackspace = 8;

// What the door agrees to: it echoes and suppresses go-ahead itself, and both
// directions are binary. Everything else is refused.
bool WeWill(uint8_t option) {
  return option == kOptEcho || option == kOptSga || option == kOptBinary;
}
bool WeAsk(uint8_t option) { return option == kOptSga || option == kOptBinary; }

enum class Q : uint8_t { No, Yes, WantYes };

// One side of an option: its state and whether a request for it has been
// refused since the peer last withdrew it.
struct Side {
  Q q = Q::No;
  bool refused = false;
};

void Send(uint8_t verb, uint8_t option, std::string* out) {
  out->push_back(static_cast<char>(kIac));
  out->push_back(static_cast<char>(verb));
  out->push_back(static_cast<char>(option));
}

// A request to enable (DO for our side, WILL for the peer's) or to disable
// (DONT, WONT) one side of an option; yes and no are the verbs that answer.
void Negotiate(Side* side, bool enable, bool supported, uint8_t yes, uint8_t no, uint8_t option,
               std::string* out) {
  if (enable) {
    if (side->q == Q::Yes) return;
    if (side->q == Q::WantYes) {
      side->q = Q::Yes;  // the answer to our offer
      return;
    }
    if (supported) {
      side->q = Q::Yes;
      Send(yes, option, out);
    } else if (!side->refused) {
      side->refused = true;
      Send(no, option, out);
    }
    return;
  }
  side->refused = false;
  if (side->q == Q::Yes) Send(no, option, out);
  side->q = Q::No;
}

}  // namespace

struct LineCodec::Telnet {
  enum class State : uint8_t { Data, Iac, Option, Sub, SubIac };
  State state = State::Data;
  uint8_t verb = 0;
  Side us[256];   // options the door performs (DO / DONT ask for them)
  Side him[256];  // options the caller performs (WILL / WONT offer them)

  void Offer(uint8_t verb, uint8_t option, std::string* out) {
    Side& side = verb == kWill ? us[option] : him[option];
    if (side.q != Q::No) return;
    side.q = Q::WantYes;
    Send(verb, option, out);
  }

  // One raw byte: true when it is data for the caller's input.
  bool Take(uint8_t b, std::string* out) {
    switch (state) {
      case State::Data:
        if (b != kIac) return true;
        state = State::Iac;
        return false;
      case State::Iac:
        return Command(b);
      case State::Option:
        state = State::Data;
        if (verb == kDo || verb == kDont)
          Negotiate(&us[b], verb == kDo, WeWill(b), kWill, kWont, b, out);
        else
          Negotiate(&him[b], verb == kWill, WeAsk(b), kDo, kDont, b, out);
        return false;
      case State::Sub:
        if (b == kIac) state = State::SubIac;
        return false;
      case State::SubIac:
        if (b == kSe) {
          state = State::Data;
        } else if (b == kIac) {
          state = State::Sub;
        } else {
          // A command inside a subnegotiation ends it (a broken peer); the
          // command itself still counts.
          return Command(b);
        }
        return false;
    }
    return false;
  }

  // The byte after IAC.
  bool Command(uint8_t b) {
    state = State::Data;
    if (b == kIac) return true;  // IAC IAC is 0xFF
    if (b == kSb) {
      state = State::Sub;
    } else if (b >= kWill) {
      verb = b;
      state = State::Option;
    }
    return false;  // other commands (NOP, AYT, GA, ...) mean nothing here
  }
};

LineCodec::LineCodec(LineOptions options) : options_(options) {
  if (options_.telnet) telnet_ = std::make_unique<Telnet>();
}

LineCodec::~LineCodec() = default;

void LineCodec::Offer(std::string* out) {
  if (!telnet_ || options_.negotiated) return;
  telnet_->Offer(kWill, kOptEcho, out);
  telnet_->Offer(kWill, kOptSga, out);
  telnet_->Offer(kWill, kOptBinary, out);
  telnet_->Offer(kDo, kOptBinary, out);
}

void LineCodec::Decode(uint8_t raw, std::string* in, std::string* out) {
  uint8_t b = raw;
  if (telnet_) {
    if (!telnet_->Take(raw, out)) return;
    bool afterCr = lastCr_;
    lastCr_ = b == kCr;
    if (afterCr && (b == 0 || b == kLf)) return;
    if (b == kDel) b = kBackspace;
  }
  if (!options_.utf8) {
    in->push_back(static_cast<char>(b));
    return;
  }
  // UTF-8 back to CP437; a broken sequence or a character without a CP437
  // form is dropped.
  if (continuation_ > 0) {
    if ((b & 0xC0) == 0x80) {
      codepoint_ = (codepoint_ << 6) | (b & 0x3F);
      if (--continuation_ == 0) {
        uint8_t c = codepoint_ >= 0x80 ? UnicodeToCp437(codepoint_) : 0;
        if (c) in->push_back(static_cast<char>(c));
      }
      return;
    }
    continuation_ = 0;
  }
  if (b < 0x80) {
    in->push_back(static_cast<char>(b));
  } else if ((b & 0xE0) == 0xC0) {
    codepoint_ = b & 0x1F;
    continuation_ = 1;
  } else if ((b & 0xF0) == 0xE0) {
    codepoint_ = b & 0x0F;
    continuation_ = 2;
  } else if ((b & 0xF8) == 0xF0) {
    codepoint_ = b & 0x07;
    continuation_ = 3;
  }
}

size_t LineCodec::Encode(uint8_t byte, char* out) const {
  size_t n = 0;
  if (options_.utf8 && byte >= 0x80) {
    std::string utf8;
    AppendUtf8(Cp437ToUnicode(byte), &utf8);
    for (size_t i = 0; i < utf8.size() && i < 3; ++i) out[n++] = utf8[i];
  } else {
    out[n++] = static_cast<char>(byte);
  }
  // 0xFF goes out doubled on TELNET (the UTF-8 forms never hold it).
  if (telnet_ && n == 1 && byte == kIac) out[n++] = static_cast<char>(kIac);
  return n;
}

}  // namespace pc
