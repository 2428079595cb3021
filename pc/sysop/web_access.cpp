// The access token, cookies, names, password and login pace of vyx-web.
#include "pc/sysop/web_access.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace pc::web {
namespace {

constexpr size_t kSecretBytes = 32;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(x) == Lower(y);
         });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string NewSecret() {
  uint8_t bytes[kSecretBytes];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no secret is better than a guessable one
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool SameSecret(std::string_view a, std::string_view b) {
  // Every byte of the longer is looked at, whatever differs first.
  size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0 && n > 0;
}

std::string PasswordFileRefusal(const std::string& path, std::string* hash) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return path + ": " + std::strerror(errno);
  struct stat st;
  std::string why;
  if (fstat(fd, &st) != 0) {
    why = path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = path + " is not a regular file";
  } else if (st.st_uid != geteuid()) {
    why = path + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  } else if (st.st_mode & 077) {
    why = path + " is open to group or others";
  } else if (st.st_size > 4096) {
    why = path + " is too large for a password line";
  }
  std::string text;
  if (why.empty()) {
    char buffer[4097];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) why = path + ": " + std::strerror(errno);
    else text.assign(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (!why.empty()) return why;
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  bool known = text.rfind("$y$", 0) == 0 || text.rfind("$6$", 0) == 0;
  if (!known || text.size() < 8) return path + " holds no yescrypt or SHA-512 password line";
  *hash = text;
  return "";
}

bool PasswordMatches(const std::string& hash, const std::string& password) {
  if (hash.empty() || password.size() > 1024) return false;
  auto data = std::make_unique<crypt_data>();
  const char* made = crypt_r(password.c_str(), hash.c_str(), data.get());
  // A failed hash is "*" or null, never equal to a real one.
  return made && made[0] != '*' && SameSecret(made, hash);
}

std::string FormValue(std::string_view form, std::string_view name, bool* found) {
  if (found) *found = false;
  while (!form.empty()) {
    size_t end = form.find('&');
    std::string_view pair = form.substr(0, end);
    size_t equals = pair.find('=');
    if (Decoded(pair.substr(0, equals)) == name) {
      if (found) *found = true;
      return equals == std::string_view::npos ? "" : Decoded(pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    form.remove_prefix(end + 1);
  }
  return "";
}

std::string CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      return std::string(pair.substr(equals + 1));
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return "";
}

Gate::Gate(std::string token, std::vector<std::string> hosts, std::string hash)
    : token_(std::move(token)), hosts_(std::move(hosts)), hash_(std::move(hash)) {}

bool Gate::HostAllowed(std::string_view host) const {
  for (const std::string& h : hosts_)
    if (SameName(host, h)) return true;
  return false;
}

bool Gate::OriginAllowed(std::string_view origin) const {
  for (std::string_view scheme : {"http://", "https://"})
    if (origin.substr(0, scheme.size()) == scheme) return HostAllowed(origin.substr(scheme.size()));
  return false;
}

bool Gate::LoginMatches(std::string_view token, const std::string& password) const {
  bool tokenOk = TokenMatches(token);
  // The password is looked at whatever the token, so the answer's time does
  // not tell which of the two was wrong.
  bool passwordOk = !NeedsPassword() || PasswordMatches(hash_, password);
  return tokenOk && passwordOk;
}

std::string Gate::NewCookie() {
  if (cookies_.size() >= kMostCookies) cookies_.erase(cookies_.begin());
  cookies_.push_back(NewSecret());
  return cookies_.back();
}

bool Gate::CookieValid(std::string_view cookieHeader) const {
  std::string value = CookieValue(cookieHeader, kCookie);
  bool valid = false;
  for (const std::string& c : cookies_) valid |= SameSecret(value, c);
  return valid;
}

int64_t Gate::LoginSlot(const std::string& address, int64_t now) {
  // Addresses whose pace has run out are forgotten, so the table stays small.
  if (nextLogin_.size() > 1024)
    std::erase_if(nextLogin_, [now](const auto& entry) { return entry.second <= now; });
  int64_t& next = nextLogin_[address];
  int64_t slot = std::max(next, now);
  next = slot + kLoginPaceNs;
  return slot;
}

}  // namespace pc::web
