// The DOS rules of names: wild cards, drive roots that confine, each drive's
// current directory, and read-only files that stay read-only for root.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"
#include "tests/support/run_program.h"

using testsupport::Scratch;

// A name is split at its last dot: "a.tar.gz" is base "a.tar" and extension "gz", so "A.TAR.*"
// matches it and "A.*" does not.
TEST(WildCards, MatchBaseAndExtensionApart) {
  struct Case { const char* pattern; const char* name; bool match; };
  // A '?' may match nothing at the end of a part, so "*.T?" takes "A.T". In "*.T?T" it must leave
  // a T behind it, which "A.TT" cannot give. A lone "*" takes any extension, but "README" without
  // a dot does not take "README.TXT".
  const Case cases[] = {
      {"*", "README", true},          {"*", "a.tar.gz", true},
      {"*.*", "README", true},        {"*.*", "A.TXT", true},       {"*.*", "a.tar.gz", true},
      {"*.", "README", true},         {"*.", "A.TXT", false},       {"*.", "a.tar.gz", false},
      {"*.", "TRAIL.", true},         {"?", "A", true},             {"?", "AB", false},
      {"?", "A.TXT", false},          {"A?.*", "A.TXT", true},      {"A?.*", "AB.DAT", true},
      {"A?.*", "ABC.DAT", false},     {"A?.*", "B.TXT", false},     {"*.T?T", "A.TXT", true},
      {"*.T?T", "A.TT", false},       {"*.T?", "A.T", true},        {"*.T?T", "A.TEXT", false},   {"*.T?T", "A", false},
      {"*.TXT", "a.txt", true},       {"readme", "README", true},   {"README", "README.TXT", false},
      {"*.GZ", "a.tar.gz", true},     {"A.TAR.*", "a.tar.gz", true}, {"A.*", "a.tar.gz", false},
      // Host names longer than 8.3 are matched whole, never shortened.
      {"LONGNAME*.*", "longname-of-a-file.text", true}, {"*.TEX", "longname.text", false},
      {"*.TEXT", "longname.text", true}, {"LONGNAME.TEX", "longname.text", false},
      // '*' takes the rest of its part: what follows it there is not read.
      {"A*Z.TXT", "ABC.TXT", true},   {"????????.???", "F2", true}, {"*.*", "..", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(pc::dos::WildMatch(c.pattern, c.name), c.match);
  }
}

namespace {

// A BBS directory mapped as drive T:, with a host directory beside it that
// no DOS path may reach; the door runs in T:\SUB.
class DriveRules : public testing::Test {
 protected:
  // Ends with the process standing in bbs/SUB, which is T:\SUB, so the relative paths in the tests
  // start one level below the drive's root.
  void SetUp() override {
    pc::test::BuildMachine();
    old_ = getcwd(nullptr, 0);
    s_.MakeDir("bbs/SUB/INNER");
    s_.MakeDir("outside");
    s_.Write("outside/SECRET.TXT", "secret");
    s_.Write("bbs/ROOT.TXT", "root");
    root_ = s_.path() + "/bbs";
    setenv("VYX_DRIVE_T", root_.c_str(), 1);
    ASSERT_EQ(chdir((root_ + "/SUB").c_str()), 0);
  }
  void TearDown() override {
    // The process leaves the scratch directory before s_ is destroyed, which happens after
    // TearDown.
    [[maybe_unused]] int r = chdir(old_);
    free(old_);
    unsetenv("VYX_DRIVE_T");
    // C: and U: are set by single tests but unset after each one: the environment belongs to the
    // process, and a drive left mapped would change the tests that follow.
    unsetenv("VYX_DRIVE_C");
    unsetenv("VYX_DRIVE_U");
  }
  Scratch s_;
  std::string root_;
  // Allocated by getcwd in SetUp and owned here until TearDown frees it.
  char* old_ = nullptr;
};

}  // namespace

TEST_F(DriveRules, DotDotNeverLeavesTheDrive) {
  // host is what follows root_ in the expected host path; nullptr leaves HostPath unchecked for
  // that case. From T:\SUB, "..\\..\\outside" reaches the root with its first ".." and stays there
  // with the second, giving bbs/outside and not the directory beside bbs. Names found on the host
  // take its spelling, as "sub" becomes "SUB"; names not found keep the one given.
  struct Case { const char* path; const char* host; const char* full; };
  const Case cases[] = {
      {"..\\ROOT.TXT", "/ROOT.TXT", "T:\\ROOT.TXT"},
      {"..\\..\\outside\\SECRET.TXT", "/outside/SECRET.TXT", "T:\\outside\\SECRET.TXT"},
      {"T:\\..\\outside\\SECRET.TXT", "/outside/SECRET.TXT", "T:\\outside\\SECRET.TXT"},
      {"T:..\\..\\..", "", "T:\\"},
      {"\\..\\ROOT.TXT", "/ROOT.TXT", "T:\\ROOT.TXT"},
      {"/etc/passwd", "/etc/passwd", "T:\\etc\\passwd"},  // from the current drive's root
      {"inner\\..\\..\\sub\\inner", "/SUB/INNER", "T:\\SUB\\INNER"},
      {"T:INNER", "/SUB/INNER", "T:\\SUB\\INNER"},          // the drive's current directory
      {".\\INNER\\.", nullptr, "T:\\SUB\\INNER"},  // the host resolves it from its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.host) {
      EXPECT_EQ(pc::dos::HostPath(c.path), root_ + c.host);
    }
    EXPECT_EQ(pc::dos::FullPath(c.path), c.full);
  }
  // bbs/outside does not exist, so these calls must fail. If they succeeded, they would have
  // reached the file outside the drive.
  uint8_t attributes = 0;
  EXPECT_EQ(pc::dos::GetAttributes("T:\\..\\outside\\SECRET.TXT", &attributes), pc::dos::kPathNotFound);
  pc::dos::Stream* f = pc::dos::Fopen("..\\..\\outside\\SECRET.TXT", "r");
  EXPECT_EQ(f, nullptr);
  // The directory must be made at the drive's root. Without the stop there, "..\\.." would put
  // MADE beside bbs, which the second check rules out.
  EXPECT_EQ(pc::dos::MakeDir("..\\..\\MADE"), pc::dos::kOk);
  EXPECT_TRUE(s_.Exists("bbs/MADE"));
  EXPECT_FALSE(s_.Exists("MADE"));
  EXPECT_EQ(pc::dos::ChangeDir("..\\.."), pc::dos::kOk);
  EXPECT_EQ(pc::dos::CurrentDir(), "T:\\");
  // ChangeDir on the current drive also moves the host process's own working directory.
  char* cwd = getcwd(nullptr, 0);
  EXPECT_EQ(std::string(cwd), root_);
  free(cwd);
}

TEST_F(DriveRules, WhatTheSysopConfiguresIsAHostPath) {
  std::string secret = s_.path() + "/outside/SECRET.TXT";
  int handle = -1;
  ASSERT_EQ(pc::dos::OpenConfigured(secret.c_str(), pc::dos::kAccessRead, &handle), pc::dos::kOk);
  pc::dos::Close(handle);
  // From bbs/SUB the two ".." climb out of the drive here, because a configured path is not
  // confined. Backslashes and a different case are still accepted.
  ASSERT_EQ(pc::dos::OpenConfigured("..\\..\\outside\\secret.txt", pc::dos::kAccessRead, &handle), pc::dos::kOk);
  pc::dos::Close(handle);
  // The same text given to Open counts from T:'s root, where no such directories exist.
  EXPECT_EQ(pc::dos::Open(secret.c_str(), pc::dos::kAccessRead, &handle), pc::dos::kPathNotFound);
  char absolute[4096];
  pc::dos::AbsolutePath("..\\ROOT.TXT", absolute, sizeof absolute);
  // The host's working directory is put in front and the ".." is left as it stands, not resolved.
  EXPECT_EQ(std::string(absolute), root_ + "/SUB/../ROOT.TXT");
}

TEST_F(DriveRules, EachDriveKeepsItsOwnDirectory) {
  s_.MakeDir("u/WORK");
  s_.Write("u/WORK/NOTE.TXT", "n");
  setenv("VYX_DRIVE_U", (s_.path() + "/u").c_str(), 1);
  EXPECT_EQ(pc::dos::CurrentDir('U'), "U:\\");  // the root until a CD sets it
  // A CD that names a drive sets that drive's directory without switching to it, so T:\SUB stays
  // current. The directory is kept in the host's spelling, WORK for "work".
  EXPECT_EQ(pc::dos::ChangeDir("U:\\work"), pc::dos::kOk);
  EXPECT_EQ(pc::dos::CurrentDir(), "T:\\SUB");  // still on T:
  EXPECT_EQ(pc::dos::CurrentDir('u'), "U:\\WORK");
  EXPECT_EQ(pc::dos::HostPath("U:NOTE.TXT"), s_.path() + "/u/WORK/NOTE.TXT");
  EXPECT_EQ(pc::dos::ChangeDir("INNER"), pc::dos::kOk);
  EXPECT_EQ(pc::dos::CurrentDir(), "T:\\SUB\\INNER");
  EXPECT_EQ(pc::dos::CurrentDir('U'), "U:\\WORK");
  // A failed CD must leave the drive's directory as it was.
  EXPECT_EQ(pc::dos::ChangeDir("U:\\NOWHERE"), pc::dos::kPathNotFound);
  EXPECT_EQ(pc::dos::CurrentDir('U'), "U:\\WORK");
}

// C: is mapped to bbs, while the door starts in the directory beside it. The current directory is
// then shown as "C:" and the whole host path, with backslashes.
TEST_F(DriveRules, StartedOutsideEveryDriveDotDotStopsAtTheStart) {
  s_.MakeDir("outside/DEEP");
  setenv("VYX_DRIVE_C", root_.c_str(), 1);
  unsetenv("VYX_DRIVE_T");
  ASSERT_EQ(chdir((s_.path() + "/outside").c_str()), 0);
  // Built again after the change of directory, so that the machine starts in outside and not in
  // T:\SUB.
  pc::test::BuildMachine();
  std::string start = "C:" + s_.path() + "/outside";
  for (char& c : start)
    if (c == '/') c = '\\';
  EXPECT_EQ(pc::dos::CurrentDir(), start);
  EXPECT_EQ(pc::dos::HostPath("..\\..\\SECRET.TXT"), s_.path() + "/outside/SECRET.TXT");
  EXPECT_EQ(pc::dos::ChangeDir("DEEP"), pc::dos::kOk);
  // From DEEP the first ".." goes up to outside and the other two stay there: the limit is where
  // the door started, not where it is now.
  EXPECT_EQ(pc::dos::HostPath("..\\..\\..\\SECRET.TXT"), s_.path() + "/outside/SECRET.TXT");
  EXPECT_EQ(pc::dos::HostPath("\\ROOT.TXT"), root_ + "/ROOT.TXT");  // C:'s root is the mapped one
}

TEST_F(DriveRules, ReadOnlyFilesRefuseWritesWhoeverRunsTheDoor) {
  // Mode 0444 is what makes the file read-only to DOS. The host lets root write to such a file all
  // the same, so the refusals below must come from the mode itself.
  s_.Write("bbs/SUB/LOCKED.TXT", "keep", 0444);
  int handle = -1;
  EXPECT_EQ(pc::dos::Create("LOCKED.TXT", &handle), pc::dos::kAccessDenied);
  // Asks just that the create fails under another case, not with which error.
  EXPECT_EQ(pc::dos::Create("locked.txt", &handle) == pc::dos::kOk, false);
  EXPECT_EQ(pc::dos::Open("LOCKED.TXT", pc::dos::kAccessWrite, &handle), pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Open("LOCKED.TXT", pc::dos::kAccessReadWrite, &handle), pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Fopen("LOCKED.TXT", "a"), nullptr);
  EXPECT_EQ(pc::dos::Fopen("LOCKED.TXT", "w"), nullptr);
  EXPECT_EQ(pc::dos::Delete("LOCKED.TXT"), pc::dos::kAccessDenied);
  // Create and mode "w" would empty the file, so its contents show that they were refused before
  // touching it.
  EXPECT_EQ(s_.Read("bbs/SUB/LOCKED.TXT"), "keep");
  ASSERT_EQ(pc::dos::Open("LOCKED.TXT", pc::dos::kAccessRead, &handle), pc::dos::kOk);
  pc::dos::Close(handle);
}

TEST_F(DriveRules, AWriteOfNothingCutsTheFileAndTimesGoWithIt) {
  s_.Write("bbs/SUB/CUT.TXT", "keep\x1A" "tail");
  int handle = -1;
  ASSERT_EQ(pc::dos::Open("CUT.TXT", pc::dos::kAccessWrite, &handle), pc::dos::kOk);
  int64_t at = 0;
  // Starts at 1 so that the 0 checked below must have been stored by Write.
  size_t put = 1;
  // Offset 4 is just behind "keep", so a write of no bytes there cuts the nine-byte file to four.
  ASSERT_EQ(pc::dos::Seek(handle, 4, 0, &at), pc::dos::kOk);
  EXPECT_EQ(pc::dos::Write(handle, "", 0, &put), pc::dos::kOk);
  EXPECT_EQ(put, 0u);
  // Set after the cut and before Close, so neither may put the current time over it.
  EXPECT_EQ(pc::dos::SetFileTime(handle, 1000000000), pc::dos::kOk);
  pc::dos::Close(handle);
  EXPECT_EQ(s_.Read("bbs/SUB/CUT.TXT"), "keep");
  struct stat st;
  ASSERT_EQ(stat((root_ + "/SUB/CUT.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  // The two spellings differ in case and form but lead to one file.
  EXPECT_TRUE(pc::dos::SameFile("CUT.TXT", "T:\\sub\\cut.txt"));
  EXPECT_FALSE(pc::dos::SameFile("CUT.TXT", "..\\ROOT.TXT"));
  pc::dos::DiskSpace disk;
  EXPECT_EQ(pc::dos::GetDiskSpace("T:\\", &disk), pc::dos::kOk);
  EXPECT_GT(disk.freeBytes, 0u);
}
