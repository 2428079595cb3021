// The monitor's host side: the run directory's checks, the node's lock and
// socket, the session log's entries and the last end kept for the list.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "pc/door/test_machine.h"
#include "pc/machine/machine.h"
#include "pc/sysop/monitor_client.h"
#include "pc/sysop/monitor_server.h"
#include "pc/sysop/run_dir.h"
#include "pc/sysop/session_log.h"
#include "tests/support/run_program.h"
#include "tests/support/system_log.h"

using testsupport::Scratch;

namespace {

// Returns an empty string when the file cannot be opened; the callers' comparisons then fail
// instead of this function.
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
  // Text is trimmed of line breaks at its ends only. Trailing spaces made from a quote or a tab
  // stay, as in "say  hi ", and a CR LF pair inside counts as one space.
  for (const Case& c : cases) EXPECT_EQ(pc::sessionlog::Quoted(c.text), c.quoted) << c.text;
}

TEST(SessionLog, EntriesAndTheLastEnd) {
  Scratch s;
  std::string log = s / "log";
  setenv("VYX_LOG", log.c_str(), 1);
  // The session runs in a child process because Exit ends the process and writes the end entry on
  // its way. Only the log and the kept end in the scratch directory carry its results back.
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
  // 20 is the length of the stamp "YYYY-MM-DD HH:MM:SS " with its closing space; the text of the
  // entry starts right after it.
  ASSERT_EQ(first.size(), 20 + std::string("node 4 chat begin").size()) << first;
  EXPECT_EQ(first.substr(4, 1) + first.substr(7, 1) + first.substr(10, 1) + first.substr(13, 1), "-- :");
  EXPECT_EQ(first.substr(20), "node 4 chat begin");
  EXPECT_EQ(second.substr(20), "node 4 end status 255 no-carrier");
  EXPECT_EQ(pc::sessionlog::LastEnd(s.path(), 4), second.substr(0, 20) + "status 255 no-carrier");
  // A node that never ended a session here has no kept end, which reads as an empty string and not
  // as an error.
  EXPECT_EQ(pc::sessionlog::LastEnd(s.path(), 5), "");
}

// Without VYX_LOG only what the sysop must not miss reaches the system log;
// with it, an end with status 255 goes to both. A log daemon that has stopped
// reading never holds the door.
TEST(SessionLog, SystemLogRulesAndAStuckDaemon) {
  Scratch s;
  std::string socketPath = s / "dev-log";
  int daemon = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  // The test plays the log daemon. The socket is bound before any session starts, and what a
  // session sends waits in its queue until received() reads it.
  ASSERT_EQ(bind(daemon, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Runs one whole session in a child with the given end status; a null log means VYX_LOG is
  // unset. Each session sends one plain event and one with Route::LogOrSystem, so the two routes
  // can be told apart.
  auto session = [&](const char* log, int status) {
    if (log) setenv("VYX_LOG", log, 1);
    else unsetenv("VYX_LOG");
    EXPECT_EXIT(
        {
          pc::test::BuildMachine();
          pc::sessionlog::SetSystemLogForTest(socketPath);
          pc::sessionlog::Start(2);
          pc::sessionlog::Event("chat begin");
          pc::sessionlog::Event("monitor off \"why\"", pc::sessionlog::Route::LogOrSystem);
          pc::Exit(status);
        },
        testing::ExitedWithCode(status), "");
    unsetenv("VYX_LOG");
  };
  auto received = [&] {
    std::vector<std::string> datagrams;
    std::vector<std::string> got = testsupport::ReceivedLogMessages(daemon, &datagrams);
    // The number in brackets is the syslog priority, facility times 8 plus severity: 11 is user (1
    // * 8) with error (3), 12 is user with warning (4).
    for (const std::string& line : datagrams)
      EXPECT_EQ(line.compare(0, 4, "<11>") == 0 || line.compare(0, 4, "<12>") == 0, true) << line;
    return got;
  };
  // With no log, the plain "chat begin" is dropped, while the routed event and the end with status
  // 255 reach the daemon.
  session(nullptr, 255);
  EXPECT_EQ(received(), (std::vector<std::string>{"node 2 monitor off \"why\"", "node 2 end status 255 normal"}));
  // An end with status 0 is not reported, so only the routed event is left.
  session(nullptr, 0);
  EXPECT_EQ(received(), std::vector<std::string>{"node 2 monitor off \"why\""});
  // Now that there is a log, the routed event goes to the file instead of the daemon. The end with
  // status 255 is still sent.
  session((s / "log").c_str(), 255);
  EXPECT_EQ(received(), std::vector<std::string>{"node 2 end status 255 normal"});
  EXPECT_NE(ReadAll(s / "log").find("node 2 monitor off \"why\"\n"), std::string::npos);
  // Nobody reads: the queue fills, and every entry after is dropped at once.
  EXPECT_EXIT(
      {
        pc::test::BuildMachine();
        pc::sessionlog::SetSystemLogForTest(socketPath);
        pc::sessionlog::Start(2);
        for (int i = 0; i < 2000; ++i)
          pc::sessionlog::Event("monitor off \"stuck\"", pc::sessionlog::Route::LogOrSystem);
        pc::Exit(255);
      },
      testing::ExitedWithCode(255), "");
  // The socket stays open until here, so the 2000 events above meet a full queue and not a missing
  // daemon.
  close(daemon);
}

class RunDirectory : public testing::Test {
 protected:
  // The variable belongs to the whole process, so it is cleared after each test, even one that
  // stopped at a failed ASSERT.
  void TearDown() override { unsetenv("VYX_RUNDIR"); }
  pc::rundir::RunDir FindAt(const std::string& path, bool create) {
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
  // A directory that is merely absent is marked by this flag, as create was false and nothing was
  // made.
  EXPECT_TRUE(missing.missing);

  // An empty setting turns the directory off, which is no error, so no reason is given even with
  // create set.
  EXPECT_EQ(FindAt("", true).why, "");
  EXPECT_TRUE(FindAt("", true).path.empty());

  ASSERT_EQ(symlink((s_ / "run").c_str(), (s_ / "link").c_str()), 0);
  // The link's target was accepted above. The refusal shows that the path itself is examined and
  // the link is not followed.
  EXPECT_EQ(FindAt(s_ / "link", true).why, s_ / "link" + " is a symbolic link");
  ASSERT_EQ(mkdir((s_ / "open").c_str(), 0755), 0);
  // mkdir's mode is cut by the umask, and under 077 the directory would come out private and be
  // accepted. chmod sets 0755 whatever the umask is.
  chmod((s_ / "open").c_str(), 0755);
  EXPECT_EQ(FindAt(s_ / "open", true).why, s_ / "open" + " is open to group or others");
  s_.Write("file", "x", 0600);
  EXPECT_EQ(FindAt(s_ / "file", true).why, s_ / "file" + " is not a directory");
  // chown to another uid needs root, so an ordinary user's run skips this case.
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
  // An empty string means the node is being served; a failure comes back as the reason in words.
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
  // The child dropped its inherited server state and was still refused, as the parent held the
  // lock. With the parent's reset the node is free.
  pc::monitor::ResetServer();
  EXPECT_FALSE(pc::monitor::SessionLive(dir, 2));
  // The directory can be made, since 120 characters fit in one file name, but the socket path must
  // fit in the 108 bytes of sun_path on Linux.
  std::string deep = s_.path() + "/" + std::string(120, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  EXPECT_EQ(pc::monitor::Serve(deep, 1, nullptr), deep + "/node-1.sock is too long for a socket address");
}

}  // namespace
