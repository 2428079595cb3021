// doscmd's commands on a test machine whose DOS services fail on demand:
// the interpreter's code linked into the test, so the machine layer's fault
// seams reach it (the shipped doscmd has none).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "doscmd/channel.h"
#include "doscmd/command_line.h"
#include "doscmd/commands.h"
#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"
#include "tests/support/run_program.h"

using testsupport::Scratch;

namespace {

class DoscmdFaults : public testing::Test {
 protected:
  void SetUp() override {
    pc::test::BuildMachine();
    doscmd::ResetChannels();
    doscmd::ResetCommandState();
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(s_.path().c_str()), 0);
    setenv("VYX_DRIVE_T", s_.path().c_str(), 1);
  }
  void TearDown() override {
    [[maybe_unused]] int r = chdir(old_);
    free(old_);
    unsetenv("VYX_DRIVE_T");
  }
  // Runs a line with its output in a file, and gives what it said.
  std::string Said(const std::string& line) {
    EXPECT_EQ(doscmd::RunLine(line + " >SAID.TXT"), 0);
    return s_.Read("SAID.TXT");
  }
  Scratch s_;
  char* old_ = nullptr;
};

}  // namespace

TEST_F(DoscmdFaults, DiskFaultsGiveTheirMessages) {
  s_.Write("A.TXT", "alpha");
  s_.Write("B.TXT", "beta");
  // The output file is the first create, the copy's target the second;
  // its names and the bytes copied are the writes in turn.
  struct Case { const char* line; pc::test::DosOp op; int nth; int error; const char* said; };
  const Case cases[] = {
      {"COPY A.TXT C.TXT", pc::test::DosOp::Write, 1, pc::dos::kDiskFull,
       "Insufficient disk space\r\n        0 file(s) copied\r\n"},
      {"COPY A.TXT C.TXT", pc::test::DosOp::Create, 2, pc::dos::kAccessDenied,
       "File creation error\r\n        0 file(s) copied\r\n"},
      {"COPY A.TXT+B.TXT C.TXT", pc::test::DosOp::Write, 4, pc::dos::kDiskFull,
       "A.TXT\r\nB.TXT\r\nInsufficient disk space\r\n        0 file(s) copied\r\n"},
      {"TYPE A.TXT", pc::test::DosOp::Open, 1, pc::dos::kAccessDenied, "Access denied\r\n"},
      {"TYPE A.TXT", pc::test::DosOp::Open, 1, pc::dos::kFileNotFound, "File not found\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    pc::test::FailNth(c.op, c.nth, c.error);
    EXPECT_EQ(Said(c.line), c.said);
  }
}

TEST_F(DoscmdFaults, ARedirectionThatCannotBeCreatedRunsNothing) {
  s_.Write("A.TXT", "alpha");
  pc::test::FailNth(pc::test::DosOp::Create, 1, pc::dos::kDiskFull);
  EXPECT_EQ(doscmd::RunLine("COPY A.TXT C.TXT >SAID.TXT"), 1);
  EXPECT_FALSE(s_.Exists("C.TXT"));
  EXPECT_FALSE(s_.Exists("SAID.TXT"));
}
