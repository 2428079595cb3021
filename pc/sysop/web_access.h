// Who may reach vyx-web: the access token of this start, the session cookies
// it gave out, the Host and Origin names it answers to, the password, and
// the pace of failed logins. Any local user can connect to a TCP port on
// loopback, so nothing past the login page is served without a cookie.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pc::web {

// A random secret of 256 bits, as 64 hex digits.
std::string NewSecret();
// Equal texts, in a time that depends on their lengths only.
bool SameSecret(std::string_view a, std::string_view b);

// Why a password file cannot be used ("" when it can): a regular file of
// this user with no access for group or others, whose first line is a
// yescrypt or SHA-512 crypt(3) hash, which goes to *hash.
std::string PasswordFileRefusal(const std::string& path, std::string* hash);
bool PasswordMatches(const std::string& hash, const std::string& password);

// The value of a name in a query string ("a=1&b=2") or a form body, its
// %XX and '+' decoded; *found tells an empty value from none.
std::string FormValue(std::string_view form, std::string_view name, bool* found = nullptr);
// The value of a cookie in a Cookie header.
std::string CookieValue(std::string_view header, std::string_view name);

class Gate {
 public:
  static constexpr const char* kCookie = "vyx-web";
  static constexpr size_t kMostCookies = 64;  // the oldest is forgotten past it
  static constexpr int64_t kLoginPaceNs = 1000000000;

  // hosts: every name that the Host header may carry ("127.0.0.1:8080",
  // "localhost:8080", a reverse proxy's name); hash: "" for no password.
  Gate(std::string token, std::vector<std::string> hosts, std::string hash);

  const std::string& token() const { return token_; }
  bool NeedsPassword() const { return !hash_.empty(); }

  bool HostAllowed(std::string_view host) const;
  // An Origin of a page served by one of those names, http or https.
  bool OriginAllowed(std::string_view origin) const;

  bool TokenMatches(std::string_view token) const { return SameSecret(token, token_); }
  bool LoginMatches(std::string_view token, const std::string& password) const;
  // A new session cookie's value, and whether a Cookie header holds one.
  std::string NewCookie();
  bool CookieValid(std::string_view cookieHeader) const;

  // Logins from one address are looked at one a second, each in a slot of
  // its own, so guesses cannot be sent many at once: the time (monotonic ns)
  // of this one's, given the time now. A failed one is answered a second
  // after its slot.
  int64_t LoginSlot(const std::string& address, int64_t now);

 private:
  std::string token_;
  std::vector<std::string> hosts_;
  std::string hash_;
  std::vector<std::string> cookies_;
  std::map<std::string, int64_t> nextLogin_;
};

}  // namespace pc::web
