// The coding of a line: TELNET with libtelnet (offers, command stripping,
// IAC doubling, CR NUL and CR LF as CR, DEL as Backspace) and UTF-8.
#include <stddef.h>  // libtelnet.h needs size_t first
#include <libtelnet.h>

#include "pc/line.h"

namespace pc {
namespace {

// What the door agrees to: it echoes and suppresses go-ahead itself, and both
// directions are binary. Everything else is refused by libtelnet.
const telnet_telopt_t kTelopts[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr uint8_t kCr = 13, kLf = 10, kDel = 127, kBackspace = 8, kIac = 255;

}  // namespace

struct LineCodec::Telnet {
  telnet_t* t = nullptr;
  std::string* data = nullptr;  // where received data goes
  std::string* out = nullptr;   // where bytes for the wire go

  Telnet() { t = telnet_init(kTelopts, Event, 0, this); }
  ~Telnet() {
    if (t) telnet_free(t);
  }

  static void Event(telnet_t*, telnet_event_t* ev, void* user) {
    auto* self = static_cast<Telnet*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA:
        if (self->data) self->data->append(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_SEND:
        if (self->out) self->out->append(ev->data.buffer, ev->data.size);
        break;
      default:  // negotiation is answered by libtelnet; errors just lose bytes
        break;
    }
  }
};

LineCodec::LineCodec(LineOptions options) : options_(options) {
  if (options_.telnet) telnet_ = std::make_unique<Telnet>();
}

LineCodec::~LineCodec() = default;

void LineCodec::Offer(std::string* out) {
  if (!telnet_ || options_.negotiated) return;
  telnet_->out = out;
  telnet_negotiate(telnet_->t, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_->t, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_->t, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_->t, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_->out = nullptr;
}

void LineCodec::Decode(uint8_t raw, std::string* in, std::string* out) {
  std::string data;
  if (telnet_) {
    telnet_->data = &data;
    telnet_->out = out;
    char c = static_cast<char>(raw);
    telnet_recv(telnet_->t, &c, 1);
    telnet_->data = nullptr;
    telnet_->out = nullptr;
  } else {
    data.push_back(static_cast<char>(raw));
  }
  for (char ch : data) {
    auto b = static_cast<uint8_t>(ch);
    if (telnet_) {
      bool afterCr = lastCr_;
      lastCr_ = b == kCr;
      if (afterCr && (b == 0 || b == kLf)) continue;
      if (b == kDel) b = kBackspace;
    }
    if (!options_.utf8) {
      in->push_back(static_cast<char>(b));
      continue;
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
        continue;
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
}

size_t LineCodec::Encode(uint8_t byte, char* out) const {
  char utf8[4];
  size_t n = 1;
  utf8[0] = static_cast<char>(byte);
  if (options_.utf8 && byte >= 0x80) {
    std::string s;
    AppendUtf8(Cp437ToUnicode(byte), &s);
    n = s.size() < sizeof utf8 ? s.size() : sizeof utf8;
    for (size_t i = 0; i < n; ++i) utf8[i] = s[i];
  }
  if (!telnet_) {
    for (size_t i = 0; i < n; ++i) out[i] = utf8[i];
    return n;
  }
  // Data on a TELNET connection is its bytes with IAC doubled, as
  // telnet_send makes it; done here, a byte costs no call into libtelnet.
  size_t put = 0;
  for (size_t i = 0; i < n; ++i) {
    out[put++] = utf8[i];
    if (static_cast<uint8_t>(utf8[i]) == kIac) out[put++] = utf8[i];
  }
  return put;
}

}  // namespace pc
