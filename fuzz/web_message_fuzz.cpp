// Fuzzes vyx-web's own reading of what a browser sends: a page's WebSocket
// message, a login form, a Cookie header, a Host and an Origin, and the JSON
// text that carries a session's words back. Whatever comes, every key is a
// real key, nothing read is longer than what came, only this server's own
// names pass, and the JSON holds no raw control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/sysop/web_access.h"
#include "pc/sysop/web_keys.h"
#include "pc/sysop/web_nodes.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  using pc::web::BrowserMessage;

  BrowserMessage m = pc::web::ParseBrowserMessage(input);
  if (m.kind != BrowserMessage::Kind::Keys && !m.keys.empty()) abort();
  if (m.keys.size() > size) abort();
  for (uint16_t key : m.keys)
    if (key == 0) abort();
  if ((m.kind == BrowserMessage::Kind::Take) != (input == "take")) abort();

  bool found = false;
  if (pc::web::FormValue(input, "token", &found).size() > size) abort();
  if (pc::web::FormValue(input, "password").size() > size) abort();
  if (pc::web::CookieValue(input, "vyx-web").size() > size) abort();

  pc::web::Gate gate("0123456789abcdef", {"127.0.0.1:8080", "localhost:8080"}, "");
  std::string lower = Lowered(input);
  bool host = lower == "127.0.0.1:8080" || lower == "localhost:8080";
  if (gate.HostAllowed(input) != host) abort();
  bool origin = false;
  for (std::string_view scheme : {"http://", "https://"})
    if (input.substr(0, scheme.size()) == scheme) {
      std::string rest = Lowered(input.substr(scheme.size()));
      origin = rest == "127.0.0.1:8080" || rest == "localhost:8080";
    }
  if (gate.OriginAllowed(input) != origin) abort();
  if (gate.CookieValid(input)) abort();  // no cookie was given out
  if (gate.TokenMatches(input) != (input == "0123456789abcdef")) abort();

  std::string json = pc::web::JsonString(std::string(input));
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') abort();
  for (char c : json)
    if (static_cast<uint8_t>(c) < 0x20) abort();
  return 0;
}
