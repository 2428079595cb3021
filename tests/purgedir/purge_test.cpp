// purgedir run as a script runs it: which files go, which stay, what it says.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

using testsupport::Run;
using testsupport::Scratch;

namespace {

testsupport::RunResult Purge(const std::vector<std::string>& args, const Scratch& drive) {
  return Run(testsupport::BinaryPath("purgedir"), args, drive.path(), "",
             {"VYX_DRIVE_T=" + drive.path()});
}

// A directory with one file of each kind that must go or stay.
void Populate(const Scratch& s, const std::string& dir) {
  s.MakeDir(dir + "/inner");
  s.Write(dir + "/A.TXT", "a");
  s.Write(dir + "/b.dat", "b");
  s.Write(dir + "/archive.bak", "c");
  s.Write(dir + "/.hidden", "h");
  s.Write(dir + "/LOCKED.TXT", "r", 0444);
  s.Write(dir + "/inner/keep.txt", "k");
}

void ExpectPurged(const Scratch& s, const std::string& dir) {
  EXPECT_FALSE(s.Exists(dir + "/A.TXT"));
  EXPECT_FALSE(s.Exists(dir + "/b.dat"));
  EXPECT_FALSE(s.Exists(dir + "/archive.bak"));
  EXPECT_TRUE(s.Exists(dir + "/.hidden"));
  EXPECT_TRUE(s.Exists(dir + "/LOCKED.TXT"));
  EXPECT_TRUE(s.Exists(dir + "/inner/keep.txt"));
}

}  // namespace

TEST(PurgeDir, DeletesOrdinaryFilesWhateverFormTheDirectoryTakes) {
  // Each argument names the directory "temp" below drive T: (or the drive's
  // root); POSIX and DOS forms, with and without the trailing backslash,
  // and a case that differs from the host's. A POSIX path from the root
  // starts at the current drive's root: C:, the host's root, names the
  // scratch directory by its host path.
  struct Case { const char* arg; const char* dir; };
  const Case cases[] = {
      {"T:\\TEMP", "temp"}, {"T:\\TEMP\\", "temp"}, {"t:\\temp", "temp"},
      {"TEMP", "temp"},     {"C:@/temp", "temp"},   {"C:@/temp\\", "temp"},
      {"/temp", "temp"},    {"T:", "."},          {"T:\\", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    Scratch s;
    Populate(s, c.dir);
    std::string arg = c.arg;
    if (size_t at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, s.path());
    auto r = Purge({arg}, s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    ExpectPurged(s, c.dir);
  }
}

TEST(PurgeDir, NothingToDeleteSaysSo) {
  Scratch s;
  s.MakeDir("empty/sub");
  s.Write("empty/.profile", "x");
  for (const char* arg : {"T:\\EMPTY", "T:\\MISSING", "T:\\MISSING\\DEEPER\\"}) {
    SCOPED_TRACE(arg);
    auto r = Purge({arg}, s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No file(s)\n");
  }
  EXPECT_TRUE(s.Exists("empty/.profile"));
}

TEST(PurgeDir, WrongCommandLineIsRefused) {
  Scratch s;
  s.Write("f.txt", "x");
  for (auto args : std::vector<std::vector<std::string>>{{}, {"T:\\", "T:\\"}, {""}}) {
    auto r = Purge(args, s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error - Bad or missing directory name\n");
  }
  // An empty argument never means the current directory.
  EXPECT_TRUE(s.Exists("f.txt"));
}

TEST(PurgeDir, ManyAndLongNamesAreAllDeletedWhole) {
  // 600 names of 12 characters fill the first 4096 bytes of the list almost
  // twice; the long names would be cut by an 8.3 buffer.
  Scratch s;
  s.MakeDir("big");
  for (int i = 0; i < 600; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%07d.TXT", i);
    s.Write(std::string("big/") + name, "x");
  }
  const std::string longName(200, 'n');
  s.Write("big/" + longName + ".txt", "x");
  s.Write("big/a name with blanks and more than twelve.characters", "x");
  s.Write("big/" + longName.substr(0, 12), "other");  // a prefix of the long name
  auto r = Purge({"T:\\BIG"}, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::filesystem::is_empty(s / "big"));
}

TEST(PurgeDir, HostNameWithBackslashNeverReachesAnotherFile) {
  // "sub\x" read as a DOS path would be the file x inside sub.
  Scratch s;
  s.MakeDir("d/sub");
  s.Write("d/sub/x", "keep");
  s.Write("d/sub\\x", "odd");
  auto r = Purge({"T:\\D"}, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(s.Exists("d/sub/x"));
}
