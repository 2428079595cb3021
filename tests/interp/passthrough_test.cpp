// Script lines that are DOS commands or programs, run for real: the
// interpreter's substitution, the PathTable search, #ERROR and the pause.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "console/node_config.h"
#include "console/session_clock.h"
#include "interp/command_line.h"
#include "interp/passthrough.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"
#include "pc/door/test_machine.h"
#include "pc/machine/machine.h"
#include "tests/support/run_program.h"

using testsupport::Scratch;

namespace {

class Passthrough : public testing::Test {
 protected:
  void SetUp() override {
    pc::test::BuildMachine();
    HookTimer();
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(s_.path().c_str()), 0);
    setenv("VYX_DRIVE_T", s_.path().c_str(), 1);
    setenv("COMSPEC", testsupport::BinaryPath("doscmd").c_str(), 1);
    strcpy(PortDevice, "CON:");
    for (auto& v : StrVars) v[0] = 0;
    for (auto& n : NumVars) n = 0;
    ErrorValue = 0;
    PathCount = 1;
    PathTable[0][0] = 0;
  }
  void TearDown() override {
    UnhookTimer();
    [[maybe_unused]] int r = chdir(old_);
    free(old_);
    unsetenv("COMSPEC");
  }
  // A program that notes where it ran from and its arguments, and ends
  // with the given status.
  void Program(const std::string& path, int status) {
    s_.Write(path,
             "#!/bin/sh\n"
             "printf '%s\\n' \"$0\" \"$@\" > \"" + s_.path() + "/ran.out\"\n"
             "exit " + std::to_string(status) + "\n",
             0755);
  }
  // Runs one script line; the console output of the child (its standard
  // output, which is this process's) is collected in *out.
  int Line(const char* text, std::string* out = nullptr) {
    EXPECT_EQ(TokenizeLine(text), 0);
    fflush(stdout);
    int saved = dup(1);
    int file = open((s_.path() + "/console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 1);
    close(file);
    int result = RunDosLine();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (out) *out = s_.Read("console.out");
    return result;
  }
  Scratch s_;
  char* old_ = nullptr;
};

}  // namespace

TEST_F(Passthrough, InternalCommandInAnyCaseRunsRedirectedToTheLocalConsole) {
  s_.Write("NOTE.TXT", "hello");
  std::string out;
  ErrorValue = 99;
  EXPECT_EQ(Line("dIr *.TXT", &out), 0);
  EXPECT_EQ(ErrorValue, 0);
  EXPECT_NE(out.find(" Directory of "), std::string::npos) << out;
  EXPECT_NE(out.find("NOTE     TXT         5 "), std::string::npos) << out;
}

TEST_F(Passthrough, StringVariableWithWildCardsReachesDel) {
  s_.Write("A.BAK", "");
  s_.Write("B.BAK", "");
  s_.Write("KEEP.TXT", "");
  strcpy(StrVars[1], "*.BAK");
  EXPECT_EQ(Line("DEL %1"), 0);
  EXPECT_FALSE(s_.Exists("A.BAK"));
  EXPECT_FALSE(s_.Exists("B.BAK"));
  EXPECT_TRUE(s_.Exists("KEEP.TXT"));
}

TEST_F(Passthrough, CallerTextInAVariableCannotRedirectElsewhere) {
  s_.Write("USERS.DAT", "precious");
  strcpy(StrVars[2], "x >USERS.DAT ; rm -rf . && echo | `id`");
  std::string out;
  EXPECT_EQ(Line("ECHO %2", &out), 0);
  EXPECT_EQ(s_.Read("USERS.DAT"), "precious");
  // The redirection is taken out and its blanks stay, as on DOS.
  EXPECT_NE(out.find("x  ; rm -rf . && echo | `id`"), std::string::npos) << out;
}

TEST_F(Passthrough, ProgramNamedByAVariableGetsSubstitutedWords) {
  Program("TOOL", 7);
  strcpy(StrVars[3], "TOOL");
  strcpy(StrVars[4], "two words");
  NumVars[5] = -12;
  EXPECT_EQ(Line("%3 %4 #5 #error plain"), 0);
  EXPECT_EQ(ErrorValue, 7);
  // %4 splits again into two words; #ERROR was 0 when the text was built.
  EXPECT_EQ(s_.Read("ran.out"), "TOOL\ntwo\nwords\n-12\n0\nplain\n");
}

TEST_F(Passthrough, ProgramIsSearchedThroughThePathTableInOrder) {
  s_.MakeDir("ONE");
  s_.MakeDir("TWO");
  s_.MakeDir("THREE");
  Program("THREE/FINDME", 42);
  Program("FOUR.exe", 1);  // never reached: the search stops at the first start
  const char* entries[] = {"", "T:\\ONE\\", "T:\\TWO\\", "T:\\THREE\\", "T:\\"};
  for (int i = 0; i < 5; ++i) strcpy(PathTable[i], entries[i]);
  PathCount = 5;
  EXPECT_EQ(Line("findme arg"), 0);
  EXPECT_EQ(ErrorValue, 42);
  EXPECT_EQ(s_.Read("ran.out"), s_.path() + "/THREE/FINDME\narg\n");

  EXPECT_EQ(Line("NOWHERE"), 0);  // missing: not a script error
  EXPECT_EQ(ErrorValue, -1);
}

TEST_F(Passthrough, UnresolvedWordsStopTheLineBeforeAnythingRuns) {
  Program("TOOL", 3);
  struct Case { const char* line; int code; };
  const Case cases[] = {
      {"TOOL %DT", 11}, {"TOOL %dir", 11}, {"TOOL %USER", 11}, {"TOOL %QUOTE", 11},
      {"TOOL %40", 11}, {"TOOL #x", 10},   {"TOOL %[#[1]]", 12},
  };
  NumVars[1] = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ErrorValue = 5;
    int64_t before = pc::Now();
    EXPECT_EQ(Line(c.line), c.code);
    EXPECT_EQ(ErrorValue, 5);
    EXPECT_FALSE(s_.Exists("ran.out"));
    // The port and the timer still come back, after the pause.
    EXPECT_GE(pc::Now() - before, 5'000'000'000LL - pc::TickNs(2));
  }
}

TEST_F(Passthrough, EveryLineEndsWithAFiveSecondPause) {
  Program("TOOL", 0);
  int64_t before = pc::Now();
  EXPECT_EQ(Line("TOOL"), 0);
  int64_t elapsed = pc::Now() - before;
  EXPECT_GE(elapsed, 5'000'000'000LL - pc::TickNs(2));
  EXPECT_LT(elapsed, 6'000'000'000LL);
}

TEST_F(Passthrough, InterpreterFailuresAreRunErrorsWithTheSystemError) {
  std::string out;
  EXPECT_EQ(Line("ECHO not here"), 0);
  // The command tail holds "/c", the text and the redirection: 128 at most.
  strcpy(StrVars[1], std::string(120, 'x').c_str());
  EXPECT_EQ(Line("ECHO %1"), -1);
  EXPECT_EQ(ErrorValue, 7);
  setenv("COMSPEC", "T:\\NO\\DOSCMD", 1);
  EXPECT_EQ(Line("ECHO x"), -1);
  EXPECT_EQ(ErrorValue, 3);
  setenv("COMSPEC", "T:\\DOSCMD", 1);
  EXPECT_EQ(Line("ECHO x"), -1);
  EXPECT_EQ(ErrorValue, 2);
}

TEST_F(Passthrough, MoreThanThirtyTwoWordsAreRefused) {
  Program("TOOL", 0);
  strcpy(StrVars[1], "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31");
  EXPECT_EQ(Line("TOOL %1"), 0);  // 32 words: runs
  EXPECT_TRUE(s_.Exists("ran.out"));
  remove((s_.path() + "/ran.out").c_str());
  EXPECT_EQ(Line("TOOL %1 32"), 1);
  EXPECT_FALSE(s_.Exists("ran.out"));
}
