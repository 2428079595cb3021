// Programs and the command interpreter started from the DOS process services:
// real children, their arguments, environment, signals and exit statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/process.h"
#include "pc/local/local_console.h"
#include "tests/support/run_program.h"

using testsupport::Scratch;

namespace {

class Process : public testing::Test {
 protected:
  void SetUp() override {
    pc::test::BuildMachine();
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(s_.path().c_str()), 0);
    setenv("VYX_DRIVE_T", s_.path().c_str(), 1);
    // Writes its arguments one a line, then its environment and signal
    // state, and ends with the status that its name's digit gives.
    Program("PROG", 7);
  }
  void TearDown() override {
    [[maybe_unused]] int r = chdir(old_);
    free(old_);
    unsetenv("COMSPEC");
  }
  void Program(const std::string& name, int status) {
    s_.Write(name,
             "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.out\n"
             "printf '%s\\n' \"$PATH\" > path.out\n"
             "grep '^SigIgn\\|^SigBlk' /proc/self/status > signals.out\n"
             "exit " + std::to_string(status) + "\n",
             0755);
  }
  int Spawn(const std::string& program, std::vector<std::string> args, int* error) {
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return pc::dos::Spawn(program.c_str(), argv.data(), error);
  }
  Scratch s_;
  char* old_ = nullptr;
};

}  // namespace

TEST_F(Process, ProgramGetsItsWordsAsWrittenAndGivesItsStatus) {
  int error = -1;
  EXPECT_EQ(Spawn("PROG", {"a;b", "&&", "|", "`id`", "$(id)", "*", "x y"}, &error), 7);
  EXPECT_EQ(error, 0);
  // No shell saw the words: none of them meant anything.
  EXPECT_EQ(s_.Read("args.out"), "a;b\n&&\n|\n`id`\n$(id)\n*\nx y\n");
}

TEST_F(Process, FindsNamesByExtensionAndDosPath) {
  s_.MakeDir("BIN");
  Program("BIN/TOOL.com", 3);
  Program("BIN/other.exe", 4);
  Program("BIN/both", 5);
  Program("BIN/both.com", 6);
  struct Case { std::string name; int status; };
  const Case cases[] = {
      {"T:\\BIN\\TOOL", 3},       {"T:\\BIN\\tool", 3},  // .com, any case
      {"BIN\\OTHER", 4},          {"T:\\bin\\both", 5},   // as written first
      {"C:" + s_.path() + "/BIN/TOOL.COM", 3},  // POSIX form, from C:'s root (the host's)
      {"/BIN/TOOL.COM", 3},                     // from the current drive's root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int error = -1;
    EXPECT_EQ(Spawn(c.name, {}, &error), c.status);
    EXPECT_EQ(error, 0);
  }
}

TEST_F(Process, FailuresGiveMinusOneAndTheDosError) {
  s_.MakeDir("EMPTY");
  struct Case { std::string name; std::vector<std::string> args; int error; };
  const Case cases[] = {
      {"NOPE", {}, pc::dos::kFileNotFound},
      {"T:\\EMPTY\\NOPE", {}, pc::dos::kFileNotFound},
      {"T:\\EMPTY", {}, pc::dos::kFileNotFound},  // a directory is no program
      {"T:\\MISSING\\PROG", {}, pc::dos::kPathNotFound},
      // The tail is the arguments joined by blanks: 128 characters fit.
      {"PROG", {std::string(64, 'a'), std::string(64, 'b')}, pc::dos::kArenaTrashed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int error = 0;
    EXPECT_EQ(Spawn(c.name, c.args, &error), -1);
    EXPECT_EQ(error, c.error);
  }
  int error = -1;
  EXPECT_EQ(Spawn("PROG", {std::string(63, 'a'), std::string(64, 'b')}, &error), 7);
  EXPECT_EQ(error, 0);
}

TEST_F(Process, ChildStartsWithCleanSignalsAndTheHostPath) {
  setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
  signal(SIGPIPE, SIG_IGN);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigprocmask(SIG_BLOCK, &block, nullptr);
  int error;
  EXPECT_EQ(Spawn("PROG", {}, &error), 7);
  sigprocmask(SIG_UNBLOCK, &block, nullptr);
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(s_.Read("path.out"), "/usr/local/bin:/usr/bin:/bin\n");
  // The C library keeps signals 32 and 33 for itself, out of reach; the 31
  // standard signals are what a program relies on.
  std::string signals = s_.Read("signals.out");
  ASSERT_EQ(signals.size(), 50u) << signals;
  EXPECT_EQ(strtoull(signals.substr(8, 16).c_str(), nullptr, 16) & 0x7FFFFFFF, 0u) << signals;
  EXPECT_EQ(strtoull(signals.substr(33, 16).c_str(), nullptr, 16) & 0x7FFFFFFF, 0u) << signals;
}

TEST_F(Process, CommandLineRunsThroughComspec) {
  setenv("COMSPEC", testsupport::BinaryPath("doscmd").c_str(), 1);
  int error = -1;
  EXPECT_EQ(pc::dos::RunCommandLine("ECHO one;two && three >OUT.TXT", &error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(s_.Read("OUT.TXT"), "one;two && three \r\n");
  EXPECT_EQ(pc::dos::RunCommandLine("NOT-A-COMMAND", &error), 1);
  EXPECT_EQ(error, 0);

  // "/c", a blank and the line: 125 characters of line fill the tail.
  EXPECT_EQ(pc::dos::RunCommandLine(("REM " + std::string(121, 'x')).c_str(), &error), 0);
  EXPECT_EQ(pc::dos::RunCommandLine(("REM " + std::string(122, 'x')).c_str(), &error), -1);
  EXPECT_EQ(error, pc::dos::kArenaTrashed);

  setenv("COMSPEC", "T:\\NO\\SUCH.COM", 1);
  EXPECT_EQ(pc::dos::RunCommandLine("DIR", &error), -1);
  EXPECT_EQ(error, pc::dos::kPathNotFound);
  setenv("COMSPEC", "T:\\SUCH.COM", 1);
  EXPECT_EQ(pc::dos::RunCommandLine("DIR", &error), -1);
  EXPECT_EQ(error, pc::dos::kFileNotFound);
}

TEST_F(Process, TheInterpretersDirectoriesOutlastItsLine) {
  setenv("COMSPEC", testsupport::BinaryPath("doscmd").c_str(), 1);
  s_.MakeDir("SUB/INNER");
  s_.MakeDir("u/WORK");
  setenv("VYX_DRIVE_U", (s_.path() + "/u").c_str(), 1);
  int error = -1;
  EXPECT_EQ(pc::dos::RunCommandLine("CD sub", &error), 0);
  EXPECT_EQ(pc::dos::CurrentDir(), "T:\\SUB");
  char* cwd = getcwd(nullptr, 0);
  EXPECT_EQ(std::string(cwd), s_.path() + "/SUB");
  free(cwd);
  // Another drive's directory is kept for it; the next line starts where
  // this one left every drive.
  EXPECT_EQ(pc::dos::RunCommandLine("CD U:\\WORK", &error), 0);
  EXPECT_EQ(pc::dos::CurrentDir(), "T:\\SUB");
  EXPECT_EQ(pc::dos::CurrentDir('U'), "U:\\WORK");
  EXPECT_EQ(pc::dos::RunCommandLine("CD U: >U.OUT", &error), 0);
  EXPECT_EQ(s_.Read("SUB/U.OUT"), "U:\\WORK\r\n");
  EXPECT_EQ(pc::dos::RunCommandLine("CD INNER", &error), 0);
  EXPECT_EQ(pc::dos::CurrentDir(), "T:\\SUB\\INNER");
  // A program cannot change the door's directory, whatever it does.
  s_.Write("SUB/INNER/MOVE", "#!/bin/sh\ncd /\nexit 0\n", 0755);
  EXPECT_EQ(Spawn("MOVE", {}, &error), 0);
  EXPECT_EQ(pc::dos::CurrentDir(), "T:\\SUB\\INNER");
  EXPECT_EQ(pc::dos::RunCommandLine("CD \\..\\..", &error), 0);
  EXPECT_EQ(pc::dos::CurrentDir(), "T:\\");
  unsetenv("VYX_DRIVE_U");
}

TEST_F(Process, PathDirectoriesAreSearchedOnTheHostAsWritten) {
  // C: is a BBS directory; PATH names host directories all the same.
  s_.MakeDir("bin");
  s_.MakeDir("bbs");
  s_.Write("bin/HOSTTOOL", "#!/bin/sh\nexit 9\n", 0755);
  setenv("VYX_DRIVE_C", (s_.path() + "/bbs").c_str(), 1);
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", ("/nonexistent:" + s_.path() + "/bin").c_str(), 1);
  std::string entry = std::string(pc::dos::GetEnv("PATH"));
  entry = entry.substr(entry.find(';') + 1) + "\\";
  std::vector<char*> argv{const_cast<char*>("HOSTTOOL"), nullptr};
  int error = -1;
  EXPECT_EQ(pc::dos::SpawnFromPath(entry.c_str(), "hosttool", argv.data(), &error), 9);
  EXPECT_EQ(error, 0);
  // Named by a DOS path, the same program is out of the drive's reach.
  EXPECT_EQ(pc::dos::Spawn(("C:" + s_.path() + "\\bin\\HOSTTOOL").c_str(), argv.data(), &error), -1);
  setenv("PATH", saved.c_str(), 1);
  unsetenv("VYX_DRIVE_C");
}

namespace {

// The local screen as the process services see it: what reaches its
// teletype.
class RecordingScreen : public pc::console::Screen {
 public:
  void Write(const uint8_t* bytes, size_t count) override { text.append(reinterpret_cast<const char*>(bytes), count); }
  void Refresh(bool) override {}
  void Detach() override {}
  void Restore() override {}
  std::string text;
};

}  // namespace

TEST_F(Process, WhileTheScreenIsDrawnTheChildRunsOnItsOwnTerminal) {
  RecordingScreen screen;
  pc::console::InstallScreen(&screen);
  s_.Write("TERMINAL",
           "#!/bin/sh\n"
           "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo all-terminal\n"
           "stty size\n"
           "echo \"TERM=$TERM\"\n"
           "echo to-error >&2\n"
           "exit 4\n",
           0755);
  int error = -1;
  EXPECT_EQ(Spawn("TERMINAL", {}, &error), 4);
  EXPECT_EQ(error, 0);
  // The terminal's line discipline turns each LF into CR LF.
  EXPECT_EQ(screen.text, "all-terminal\r\n25 80\r\nTERM=ansi\r\nto-error\r\n");
}
