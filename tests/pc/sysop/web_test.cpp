// vyx-web's own handling of what a browser sends: the secrets and the Host
// and Origin names, forms and cookies, the login pace, the page's key
// messages, the console font's glyphs found through its Unicode table, and
// the keys that wait for a session with no room for them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "pc/sysop/monitor_protocol.h"
#include "pc/sysop/run_dir.h"
#include "pc/sysop/web_access.h"
#include "pc/sysop/web_font.h"
#include "pc/sysop/web_keys.h"
#include "pc/sysop/web_nodes.h"

namespace pc::web {
namespace {

TEST(WebAccess, SecretsAreFreshAndComparedWhole) {
  std::string a = NewSecret(), b = NewSecret();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(SameSecret(a, a));
  EXPECT_FALSE(SameSecret(a, b));
  EXPECT_FALSE(SameSecret(a, a.substr(0, 63)));  // a prefix is not the secret
  EXPECT_FALSE(SameSecret(a + "0", a));
  EXPECT_FALSE(SameSecret("", ""));  // no token is never a match
}

TEST(WebAccess, HostsAndOriginsOfThisServerOnly) {
  Gate gate("t", {"127.0.0.1:8080", "localhost:8080", "bbs.example.org"}, "");
  struct Case {
    const char* text;
    bool host, origin;
  } cases[] = {
      {"127.0.0.1:8080", true, false},
      {"LOCALHOST:8080", true, false},
      {"bbs.example.org", true, false},
      {"http://127.0.0.1:8080", false, true},
      {"https://bbs.example.org", false, true},
      {"http://localhost:8080", false, true},
      {"127.0.0.1:8081", false, false},
      {"127.0.0.1", false, false},
      {"http://evil.example:8080", false, false},
      {"http://127.0.0.1:8080.evil.example", false, false},
      {"ftp://127.0.0.1:8080", false, false},
      {"http://bbs.example.org:8080", false, false},
      {"null", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gate.HostAllowed(c.text), c.host) << c.text;
    EXPECT_EQ(gate.OriginAllowed(c.text), c.origin) << c.text;
  }
}

TEST(WebAccess, FormsAndCookies) {
  bool found = false;
  EXPECT_EQ(FormValue("token=ab%2Fc&password=open+sesame%21", "password", &found), "open sesame!");
  EXPECT_TRUE(found);
  EXPECT_EQ(FormValue("token=&x=1", "token", &found), "");
  EXPECT_TRUE(found);
  EXPECT_EQ(FormValue("tokens=1&xtoken=2", "token", &found), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(FormValue("a=%zz%4", "a"), "%zz%4");  // a broken escape stays as it came
  EXPECT_EQ(FormValue("a=%", "a"), "%");
  EXPECT_EQ(CookieValue("other=1; vyx-web=abc; x=2", "vyx-web"), "abc");
  EXPECT_EQ(CookieValue("xvyx-web=abc", "vyx-web"), "");
  EXPECT_EQ(CookieValue("", "vyx-web"), "");
}

TEST(WebAccess, CookiesAreThoseGivenOut) {
  Gate gate("token", {"h"}, "");
  std::string first = gate.NewCookie();
  EXPECT_TRUE(gate.CookieValid("vyx-web=" + first));
  EXPECT_FALSE(gate.CookieValid("vyx-web=token"));
  EXPECT_FALSE(gate.CookieValid("vyx-web="));
  // Past the most kept, the oldest goes.
  for (size_t i = 0; i < Gate::kMostCookies; ++i) gate.NewCookie();
  EXPECT_FALSE(gate.CookieValid("vyx-web=" + first));
}

TEST(WebAccess, LoginsOfAnAddressOneASecond) {
  Gate gate("token", {"h"}, "");
  const int64_t s = Gate::kLoginPaceNs;
  EXPECT_EQ(gate.LoginSlot("10.0.0.1", 100), 100);
  // Guesses sent together each wait for a slot of their own.
  EXPECT_EQ(gate.LoginSlot("10.0.0.1", 101), 100 + s);
  EXPECT_EQ(gate.LoginSlot("10.0.0.1", 102), 100 + 2 * s);
  EXPECT_EQ(gate.LoginSlot("10.0.0.2", 103), 103);  // another address is not held up
  EXPECT_EQ(gate.LoginSlot("10.0.0.1", 100 + 10 * s), 100 + 10 * s);
}

TEST(WebAccess, ThePasswordAndTheTokenBoth) {
  // SHA-512 crypt(3) of "sesame" with the salt "saltsalt".
  const std::string hash =
      "$6$saltsalt$g3uPFdehVnKoLXdidvSAg1zlVgYomPr0X/xgdXSBn2LuxZUOGgYW4IULZkguZ77fzYteIur49AGHmF9iek6Sf1";
  EXPECT_TRUE(PasswordMatches(hash, "sesame"));
  EXPECT_FALSE(PasswordMatches(hash, "Sesame"));
  EXPECT_FALSE(PasswordMatches(hash, ""));
  EXPECT_FALSE(PasswordMatches("", ""));
  EXPECT_FALSE(PasswordMatches("$6$", "sesame"));
  Gate gate("token", {"h"}, hash);
  EXPECT_TRUE(gate.NeedsPassword());
  EXPECT_TRUE(gate.LoginMatches("token", "sesame"));
  EXPECT_FALSE(gate.LoginMatches("token", "wrong"));
  EXPECT_FALSE(gate.LoginMatches("wrong", "sesame"));
  Gate open("token", {"h"}, "");
  EXPECT_TRUE(open.LoginMatches("token", ""));
  EXPECT_FALSE(open.LoginMatches("", ""));
}

TEST(WebKeys, MessagesOfThePage) {
  using Kind = BrowserMessage::Kind;
  struct Case {
    const char* message;
    Kind kind;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"take", Kind::Take, {}},
      {"release", Kind::Release, {}},
      {"key F10", Kind::Keys, {0x4400}},
      {"key Alt-F1", Kind::Keys, {0x6800}},
      {"key Left", Kind::Keys, {0x4B00}},
      {"key Right", Kind::Keys, {0x4D00}},
      {"key Escape", Kind::Keys, {0x011B}},
      {"key Enter", Kind::Keys, {0x1C0D}},
      {"key f10", Kind::Bad, {}},
      {"key F10 ", Kind::Bad, {}},
      {"key ", Kind::Bad, {}},
      {"text hi", Kind::Keys, {0x2368, 0x1769}},
      // Control codes are no typed characters: an Esc would start a
      // terminal's key sequence.
      {"text a\x1b[21~", Kind::Keys, {0x1E61, 0x1A5B, 0x0332, 0x0231, 0x297E}},
      {"text \xc3\xa9", Kind::Keys, {0x0082}},  // é is CP437 0x82
      {"text \xe2\x82\xac", Kind::Keys, {}},     // € has no CP437 form
      {"text \xc3", Kind::Keys, {}},             // cut short
      {"TAKE", Kind::Bad, {}},
      {"", Kind::Bad, {}},
      {"take\n", Kind::Bad, {}},
  };
  for (const Case& c : cases) {
    BrowserMessage m = ParseBrowserMessage(c.message);
    EXPECT_EQ(m.kind, c.kind) << c.message;
    if (m.kind == Kind::Keys) {
      ASSERT_EQ(m.keys.size(), c.keys.size()) << c.message;
      for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(m.keys[i] & 0xFF, c.keys[i] & 0xFF) << c.message;
    }
  }
}

// A PSF1 font of 256 glyphs, glyph g filled with the byte g, and a table
// that gives glyph 7 to U+2588 (the full block) and U+0041 ('A'), glyph 9
// to a sequence only.
std::vector<uint8_t> SmallFont() {
  std::vector<uint8_t> psf = {0x36, 0x04, 0x02, 16};
  for (int g = 0; g < 256; ++g) psf.insert(psf.end(), 16, static_cast<uint8_t>(g));
  auto put = [&psf](uint16_t u) {
    psf.push_back(static_cast<uint8_t>(u & 0xFF));
    psf.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (int g = 0; g < 256; ++g) {
    if (g == 7) {
      put(0x2588);
      put('A');
    }
    if (g == 9) {
      put(0xFFFE);
      put('B');
      put(0x0301);
    }
    put(0xFFFF);
  }
  return psf;
}

TEST(WebFont, GlyphsThroughTheUnicodeTable) {
  std::vector<uint8_t> glyphs;
  ASSERT_EQ(FontFromPsf(SmallFont(), &glyphs), "");
  ASSERT_EQ(glyphs.size(), kFontBytes);
  EXPECT_EQ(glyphs[0xDB * 16], 7);  // CP437 0xDB is the full block
  EXPECT_EQ(glyphs['A' * 16 + 15], 7);
  EXPECT_EQ(glyphs['B' * 16], 0);  // in a sequence only: no glyph of its own
  EXPECT_EQ(glyphs['C' * 16], 0);

  std::vector<uint8_t> cut = SmallFont();
  cut.resize(100);
  EXPECT_EQ(FontFromPsf(cut, &glyphs), "the font's glyphs are cut short");
  std::vector<uint8_t> tall = SmallFont();
  tall[3] = 14;
  EXPECT_EQ(FontFromPsf(tall, &glyphs), "not an 8x16 font (14 rows a glyph)");
  std::vector<uint8_t> bare = SmallFont();
  bare[2] = 0;
  EXPECT_EQ(FontFromPsf(bare, &glyphs), "the font has no Unicode table");
  EXPECT_EQ(FontFromPsf({'P', 'K'}, &glyphs), "not a PSF1 font");
}

TEST(WebFont, TheConsoleFont) {
  std::vector<uint8_t> glyphs;
  ASSERT_EQ(LoadFont(kDefaultFont, &glyphs), "");
  // The VGA full block is all rows set; a blank and NUL are all clear; 'A'
  // has its crossbar.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(glyphs[0xDB * 16 + y], 0xFF) << y;
  for (int y = 0; y < 16; ++y) EXPECT_EQ(glyphs[' ' * 16 + y] | glyphs[0], 0) << y;
  int rows = 0;
  for (int y = 0; y < 16; ++y) rows += glyphs['A' * 16 + y] == 0xFE;
  EXPECT_GE(rows, 1);
  EXPECT_NE(LoadFont("/nonexistent/font.psf.gz", &glyphs), "");
}

TEST(WebNodes, JsonOfASessionsText) {
  EXPECT_EQ(JsonString("\"Ada\" GO, 9 min left"), "\"\\\"Ada\\\" GO, 9 min left\"");
  EXPECT_EQ(JsonString("a\\b\x01\x7f"), "\"a\\\\b\\u0001\\u007f\"");
  // Bytes above 127 are CP437: é, and the full block.
  EXPECT_EQ(JsonString("\x82\xdb"), "\"\xc3\xa9\xe2\x96\x88\"");
}

// A session of node 1 as the door shows it to a monitor: its lock held, its
// socket listening; it answers an attach with one screen, then reads keys
// only when the test says.
class FakeSession {
 public:
  FakeSession() {
    char name[] = "/tmp/vyx-web-test-XXXXXX";
    dir = mkdtemp(name);
    lock = open(rundir::LockPath(dir, 1).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    flock(lock, LOCK_EX);
    listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = rundir::SocketPath(dir, 1);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 4);
  }
  ~FakeSession() {
    for (int fd : {peer, listener, lock})
      if (fd >= 0) close(fd);
    unlink(rundir::SocketPath(dir, 1).c_str());
    unlink(rundir::LockPath(dir, 1).c_str());
    rmdir(dir.c_str());
  }
  // Takes the monitor's attach and shows it a screen.
  bool Attach(boost::asio::io_context& io) {
    for (int i = 0; i < 200 && peer < 0; ++i) {
      io.poll();
      peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (peer < 0) usleep(5000);
    }
    pollfd p{peer, POLLIN, 0};
    uint8_t hello = 0;
    if (peer < 0 || poll(&p, 1, 2000) != 1 || recv(peer, &hello, 1, 0) != 1 || hello != monitor::kAttach) return false;
    std::vector<uint8_t> screen(monitor::kScreenBytes);
    screen[0] = monitor::kScreen;
    return send(peer, screen.data(), screen.size(), 0) == static_cast<ssize_t>(screen.size());
  }
  // Every key the monitor has sent, read until none has come for a while.
  std::vector<uint16_t> ReadKeys(boost::asio::io_context& io) {
    std::vector<uint16_t> keys;
    auto quiet = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quiet < std::chrono::milliseconds(300)) {
      io.poll();
      uint8_t m[monitor::kLargestMessage];
      ssize_t n = recv(peer, m, sizeof m, MSG_DONTWAIT);
      if (n <= 0) {
        usleep(1000);
        continue;
      }
      quiet = std::chrono::steady_clock::now();
      if (m[0] != monitor::kKeys) continue;
      for (ssize_t i = 1; i + 1 < n; i += 2) keys.push_back(static_cast<uint16_t>(m[i] | m[i + 1] << 8));
    }
    return keys;
  }

  std::string dir;
  int lock = -1, listener = -1, peer = -1;
};

class Watching final : public Viewer {
 public:
  void SendFrame(std::shared_ptr<const std::string>) override { ++frames; }
  void SendText(const std::string&) override {}
  int frames = 0;
};

// A session that reads no keys for a while fills its socket; the keys after
// wait in order for it, up to a bound past which the newest are refused.
TEST(WebNodes, KeysWaitInOrderWhileTheSessionReadsNone) {
  FakeSession session;
  boost::asio::io_context io;
  NodeServices nodes(io, session.dir);
  Watching viewer;
  nodes.JoinNode(1, &viewer);
  ASSERT_TRUE(session.Attach(io));
  for (int i = 0; i < 200 && viewer.frames == 0; ++i) {
    io.poll();
    usleep(5000);
  }
  ASSERT_EQ(viewer.frames, 1);

  struct Case {
    int sent;
    bool whole;
  } cases[] = {{1000, true}, {20000, false}};
  uint16_t next = 1;
  for (const Case& c : cases) {
    std::vector<uint16_t> sent;
    for (int i = 0; i < c.sent; ++i) {
      sent.push_back(next++);
      nodes.SendKeys(1, {sent.back()});
    }
    std::vector<uint16_t> came = session.ReadKeys(io);
    ASSERT_LE(came.size(), sent.size());
    EXPECT_TRUE(std::equal(came.begin(), came.end(), sent.begin())) << c.sent;
    if (c.whole) {
      EXPECT_EQ(came.size(), sent.size());
    } else {
      EXPECT_GT(came.size(), 4096u);
      EXPECT_LT(came.size(), 8192u);
    }
  }
  nodes.Stop();
}

}  // namespace
}  // namespace pc::web
