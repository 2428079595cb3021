// vyx-web's command line.
#include "web/options.h"

#include <gtest/gtest.h>

namespace web {
namespace {

// Parses an empty and then a full command line into one Options object, then runs a table of bad
// ones, each into a new object, and compares the exact refusal text.
TEST(WebOptions, TheCommandLine) {
  Options o;
  EXPECT_EQ(ParseOptions({}, &o), "");
  EXPECT_EQ(o.address, "127.0.0.1");
  EXPECT_EQ(o.port, 0);
  // Mixes both spellings, the value as the next word and after '='; the brackets around ::1 are
  // gone from the stored address.
  EXPECT_EQ(ParseOptions({"--listen", "[::1]:8080", "--allow-host", "bbs.example.org", "--allow-host=b:1",
                          "--password-file=/etc/vyx/web.password"},
                         &o),
            "");
  EXPECT_EQ(o.address, "::1");
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.allowHosts, (std::vector<std::string>{"bbs.example.org", "b:1"}));
  EXPECT_EQ(o.passwordFile, "/etc/vyx/web.password");

  // 65536 is one past the highest port, and --verbose=1 is reported without its value because the
  // name is cut at '=' before it is compared.
  struct Case {
    std::vector<std::string> words;
    const char* why;
  } refused[] = {
      {{"--listen"}, "--listen wants a value"},
      {{"--listen", "8080"}, "--listen wants ADDRESS:PORT, not 8080"},
      {{"--listen", "127.0.0.1:"}, "--listen wants ADDRESS:PORT, not 127.0.0.1:"},
      {{"--listen", "127.0.0.1:65536"}, "--listen wants ADDRESS:PORT, not 127.0.0.1:65536"},
      {{"--listen", ":80"}, "--listen wants ADDRESS:PORT, not :80"},
      {{"--allow-host="}, "--allow-host wants a name"},
      {{"--password-file", ""}, "--password-file wants a file"},
      {{"--verbose"}, "unknown argument --verbose"},
      {{"--verbose=1"}, "unknown argument --verbose"},
      {{"8080"}, "unknown argument 8080"},
  };
  for (const Case& c : refused) {
    Options fresh;
    EXPECT_EQ(ParseOptions(c.words, &fresh), c.why) << c.words[0];
  }
}

}  // namespace
}  // namespace web
