// The monitor's host side: the run directory's checks, the node's lock and
// socket, the session log's entries and the last end kept for the list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "pc/machine.h"
#include "pc/monitor_client.h"
#include "pc/monitor_server.h"
#include "pc/run_dir.h"
#include "pc/session_log.h"
#include "pc/test_machine.h"
#include "tests/support/run_program.h"

using testsupport::Scratch;

namespace {

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SessionLog, QuotedTextStaysOneLine) {
  struct Case {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"Ada Lovelace", "Ada Lovelace"},
      {"say \"hi\"", "say  hi "},
      {"\r\n*** YEX run error (5): Label not found\r\n  -> $GOTO X\r\n", "*** YEX run error (5): Label not found   -> $GOTO X"},
      {"Error - Can't open node id file\n\n", "Error - Can't open node id file"},
      {"bell\a tab\t", "bell  tab "},
      {"", ""},
  };
  // The table fixes the rules: line breaks at either end are dropped, a CR LF pair inside becomes
  // one space, and a quote or other control character becomes one space each. In the YEX case the
  // break and the two spaces after it make the three before "->".
  for (const Case& c : cases) EXPECT_EQ(pc::sessionlog::Quoted(c.text), c.quoted) << c.text;
}

TEST(SessionLog, EntriesAndTheLastEnd) {
  Scratch s;
  std::string log = s / "log";
  // Set before EXPECT_EXIT, so that the child process which runs the session inherits it. The
  // parent then reads the files the child left behind.
  setenv("VYX_LOG", log.c_str(), 1);
  EXPECT_EXIT(
      {
        pc::test::BuildMachine();
        pc::sessionlog::Start(4);
        pc::sessionlog::KeepLastEndIn(s.path());
        pc::sessionlog::Event("chat begin");
        pc::sessionlog::NoteEnd("no-carrier");
        pc::sessionlog::NoteEnd("inactivity");  // the first reason stands
        pc::Exit(255);
      },
      testing::ExitedWithCode(255), "");
  unsetenv("VYX_LOG");
  std::string text = ReadAll(log);
  std::istringstream lines(text);
  std::string first, second, extra;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, extra)) << text;
  // An entry opens with a 20-character stamp in the form "YYYY-MM-DD HH:MM:SS ", its closing space
  // included. The separators at 4, 7, 10 and 13 are checked next, as the time itself varies.
  ASSERT_EQ(first.size(), 20 + std::string("node 4 chat begin").size()) << first;
  EXPECT_EQ(first.substr(4, 1) + first.substr(7, 1) + first.substr(10, 1) + first.substr(13, 1), "-- :");
  EXPECT_EQ(first.substr(20), "node 4 chat begin");
  EXPECT_EQ(second.substr(20), "node 4 end status 255 no-carrier");
  // The kept end has the stamp of the log's end entry but leaves out "node 4 end".
  EXPECT_EQ(pc::sessionlog::LastEnd(s.path(), 4), second.substr(0, 20) + "status 255 no-carrier");
  EXPECT_EQ(pc::sessionlog::LastEnd(s.path(), 5), "");
}

class RunDirectory : public testing::Test {
 protected:
  void TearDown() override { unsetenv("VYX_RUNDIR"); }
  pc::rundir::RunDir FindAt(const std::string& path, bool create) {
    // Find takes the directory from the environment, so each call sets it anew and TearDown
    // removes it for the tests that follow.
    setenv("VYX_RUNDIR", path.c_str(), 1);
    return pc::rundir::Find(create);
  }
  Scratch s_;
};

TEST_F(RunDirectory, CreatedPrivateAndRefusedOtherwise) {
  pc::rundir::RunDir made = FindAt(s_ / "run", true);
  EXPECT_EQ(made.path, s_ / "run");
  struct stat st;
  ASSERT_EQ(lstat(made.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  pc::rundir::RunDir missing = FindAt(s_ / "none", false);
  EXPECT_TRUE(missing.path.empty());
  EXPECT_TRUE(missing.missing);

  // An empty setting means no directory and no complaint: both the path and the reason are empty.
  EXPECT_EQ(FindAt("", true).why, "");
  EXPECT_TRUE(FindAt("", true).path.empty());

  // The link leads to a directory that was just accepted, so only its being a link can cause the
  // refusal.
  ASSERT_EQ(symlink((s_ / "run").c_str(), (s_ / "link").c_str()), 0);
  EXPECT_EQ(FindAt(s_ / "link", true).why, s_ / "link" + " is a symbolic link");
  ASSERT_EQ(mkdir((s_ / "open").c_str(), 0755), 0);
  // The umask may have taken bits from the mode given to mkdir (077 turns 0755 into 0700), so the
  // mode is set again.
  chmod((s_ / "open").c_str(), 0755);
  EXPECT_EQ(FindAt(s_ / "open", true).why, s_ / "open" + " is open to group or others");
  s_.Write("file", "x", 0600);
  EXPECT_EQ(FindAt(s_ / "file", true).why, s_ / "file" + " is not a directory");
  // Only root can give a directory to another user, so this case is left out for others.
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir((s_ / "theirs").c_str(), 0700), 0);
    ASSERT_EQ(chown((s_ / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(FindAt(s_ / "theirs", true).why, s_ / "theirs" + " is owned by another user (uid 65534)");
  }
}

TEST_F(RunDirectory, OneLiveSessionPerNodeAndAPathTooLong) {
  pc::test::BuildMachine();
  std::string dir = FindAt(s_ / "run", true).path;
  ASSERT_FALSE(dir.empty());
  EXPECT_FALSE(pc::monitor::SessionLive(dir, 2));
  ASSERT_EQ(pc::monitor::Serve(dir, 2, nullptr), "");
  EXPECT_TRUE(pc::monitor::SessionLive(dir, 2));
  EXPECT_EQ(pc::monitor::NodesWith(dir, ".sock"), std::vector<int>{2});
  // A second session of the node, in a child: the lock is held.
  EXPECT_EXIT(
      {
        pc::monitor::ResetServer();
        std::string why = pc::monitor::Serve(dir, 2, nullptr);
        _exit(why == "node 2 is served by another session" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // The child's own ResetServer left the parent's lock standing. Once the parent lets go, the node
  // no longer counts as live.
  pc::monitor::ResetServer();
  EXPECT_FALSE(pc::monitor::SessionLive(dir, 2));
  // A name of 120 characters is legal for a directory but already longer than the 108 bytes Linux
  // gives a Unix socket path.
  std::string deep = s_.path() + "/" + std::string(120, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  EXPECT_EQ(pc::monitor::Serve(deep, 1, nullptr), deep + "/node-1.sock is too long for a socket address");
}

}  // namespace
