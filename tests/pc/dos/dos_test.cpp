// DOS services on the host: paths, streams in both modes, search, failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace {

class Dos : public testing::Test {
 protected:
  // Entering the scratch directory lets the tests use bare DOS names, while Put and Get go through
  // its absolute path. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    pc::test::BuildMachine();
    ASSERT_TRUE(scratch_.Enter());
  }
  // Writes past the DOS layer, so the bytes on disk are exactly those given, line ends and Ctrl-Z
  // included.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // A file that is missing gives an empty string, the same as an empty file.
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  testsupport::Scratch scratch_{"vyx-dos"};
  // Must be declared after scratch_: members are initialised in order, and this one reads the
  // other's path.
  std::string dir_ = scratch_.path();
};

TEST_F(Dos, PathsMapDrivesSeparatorsAndCase) {
  mkdir((dir_ + "/Sub").c_str(), 0777);
  Put("Sub/Door.Sys", "x");
  // A relative path stays relative and takes the spelling found on the host.
  EXPECT_EQ(pc::dos::HostPath("SUB\\DOOR.SYS"), "Sub/Door.Sys");
  EXPECT_EQ(pc::dos::HostPath((dir_ + "/sub\\door.sys").c_str()), dir_ + "/Sub/Door.Sys");
  EXPECT_EQ(pc::dos::HostPath("C:\\tmp"), "/tmp");
  // Nothing on the host matches this name, so it passes through as written, ready for a file to be
  // created.
  EXPECT_EQ(pc::dos::HostPath("new.txt"), "new.txt");
  setenv("VYX_DRIVE_D", dir_.c_str(), 1);
  EXPECT_EQ(pc::dos::HostPath("D:\\SUB\\DOOR.SYS"), dir_ + "/Sub/Door.Sys");
  unsetenv("VYX_DRIVE_D");
  uint8_t attr = 0;
  // Q: is not mapped, which is reported as a missing path.
  EXPECT_EQ(pc::dos::GetAttributes("Q:\\anything", &attr), pc::dos::kPathNotFound);
  std::string cwd = pc::dos::CurrentDir();
  EXPECT_EQ(cwd.substr(0, 2), "C:");
  EXPECT_NE(cwd.find("\\vyx-dos-"), std::string::npos);
}

TEST_F(Dos, TextModeReadsCrLfAsNewlineAndStopsAtCtrlZ) {
  // One line for each ending: CR LF, a lone LF, and a lone CR that stays in the text because no LF
  // follows. Ctrl-Z then ends the file before "hidden".
  Put("t.txt", "one\r\ntwo\nthree\r\x1Ahidden\r\n");
  pc::dos::Stream* s = pc::dos::Fopen("t.txt", "r");
  ASSERT_NE(s, nullptr);
  char buf[128];
  EXPECT_STREQ(pc::dos::Fgets(buf, sizeof buf, s), "one\n");
  EXPECT_STREQ(pc::dos::Fgets(buf, sizeof buf, s), "two\n");
  EXPECT_STREQ(pc::dos::Fgets(buf, sizeof buf, s), "three\r");
  EXPECT_EQ(pc::dos::Fgets(buf, sizeof buf, s), nullptr);
  pc::dos::Fclose(s);
  s = pc::dos::Fopen("t.txt", "rb");
  // A size of 4 leaves room for three characters and the closing zero. The next read gets the CR
  // LF untranslated, as the mode is binary.
  EXPECT_STREQ(pc::dos::Fgets(buf, 4, s), "one");
  EXPECT_STREQ(pc::dos::Fgets(buf, sizeof buf, s), "\r\n");
  pc::dos::Fclose(s);
}

// The host itself lets a directory be opened for reading, so the DOS layer has to refuse it.
TEST_F(Dos, ADirectoryNeverOpensAsAStream) {
  mkdir((dir_ + "/sub").c_str(), 0777);
  EXPECT_EQ(pc::dos::Fopen("SUB", "r"), nullptr);
  EXPECT_EQ(pc::dos::LastError(), pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Fopen("sub", "a"), nullptr);
}

TEST_F(Dos, TextModeAppendWritesCrLfInOneWrite) {
  pc::dos::Stream* s = pc::dos::Fopen("log.txt", "a");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pc::dos::Fputs("a\nb\n", s), pc::dos::kOk);
  EXPECT_EQ(pc::dos::Fclose(s), pc::dos::kOk);
  s = pc::dos::Fopen("log.txt", "a");
  pc::dos::Fputs("c\n", s);
  pc::dos::Fclose(s);
  // Each "\n" has become CR LF, and the second open went on after the first one's lines.
  EXPECT_EQ(Get("log.txt"), "a\r\nb\r\nc\r\n");
}

// A full disk, made with a file-size limit (SIGXFSZ ignored, so the write
// is cut short instead of ending the test).
class FileSizeLimit {
 public:
  // Lowers the soft limit alone. The hard one is kept, so the destructor can raise the limit again
  // without privileges.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first, while SIGXFSZ is still ignored.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_ = SIG_DFL;
};

TEST_F(Dos, AFullDiskIsReportedAtCloseAndLeavesNoHalfEntry) {
  Put("log.txt", "first\r\n");
  {
    // The log holds 7 bytes, so 3 more fit. "entry" with its CR LF needs 7 and is cut short;
    // Fclose reports it and the log must be back at 7 bytes. "e" with CR LF then fills the 10
    // exactly.
    FileSizeLimit limit(10);
    pc::dos::Stream* s = pc::dos::Fopen("log.txt", "a");
    ASSERT_NE(s, nullptr);
    pc::dos::Fputs("entry\n", s);
    EXPECT_EQ(pc::dos::Fclose(s), pc::dos::kDiskFull);
    s = pc::dos::Fopen("log.txt", "a");  // nothing of the entry is there to go on from
    pc::dos::Fputs("e\n", s);
    EXPECT_EQ(pc::dos::Fclose(s), pc::dos::kOk);
  }
  EXPECT_EQ(Get("log.txt"), "first\r\ne\r\n");
}

TEST_F(Dos, OnlyRegularFilesAndDirectoriesOpen) {
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0666), 0);
  // The link's own name looks like a plain file, so what it points to must be judged.
  ASSERT_EQ(symlink("/dev/zero", (dir_ + "/ZERO.TXT").c_str()), 0);
  int h;
  // Without a writer or a reader, a FIFO would block the open for ever.
  EXPECT_EQ(pc::dos::Open("fifo", pc::dos::kAccessRead, &h), pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Open("FIFO", pc::dos::kAccessWrite, &h), pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Create("fifo", &h), pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Fopen("fifo", "a"), nullptr);
  EXPECT_EQ(pc::dos::LastError(), pc::dos::kAccessDenied);
  // "C:\\DEV\\NULL" reaches the host's device through C:'s root and the search without case, and
  // is refused like the direct paths.
  for (const char* name : {"ZERO.TXT", "/dev/zero", "C:\\DEV\\NULL", "/dev/full", "/dev/tty"}) {
    EXPECT_EQ(pc::dos::Open(name, pc::dos::kAccessRead, &h), pc::dos::kAccessDenied) << name;
    EXPECT_EQ(pc::dos::Fopen(name, "a"), nullptr) << name;
  }
  EXPECT_EQ(pc::dos::Open("zero.txt", pc::dos::kAccessRead, &h), pc::dos::kAccessDenied);
  // The DOS devices are the devices.
  for (const char* name : {"NUL", "nul.txt", "C:\\TEMP\\CON", "con"}) {
    // A device name counts with an extension or a directory in front of it, as in "nul.txt" and
    // "C:\\TEMP\\CON".
    EXPECT_EQ(pc::dos::Open(name, pc::dos::kAccessReadWrite, &h), pc::dos::kOk) << name;
    pc::dos::Close(h);
  }
  pc::dos::Stream* s = pc::dos::Fopen("NUL", "a");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pc::dos::Fclose(s), pc::dos::kOk);
}

// The script is reopened for every line: most reopens are the bare open,
// and what is put in its place is refused a tenth of a second after the
// last look at the latest, never blocking in between.
TEST_F(Dos, AReopenedFileIsLookedAtAgainWithinATenthOfASecond) {
  Put("S.YEX", "$MSG hi\r\n");
  std::string path = dir_ + "/S.YEX";
  int h;
  char buf[16];
  size_t got = 0;
  ASSERT_EQ(pc::dos::ReopenConfigured(path.c_str(), &h), pc::dos::kOk);
  EXPECT_EQ(pc::dos::Read(h, buf, sizeof buf, &got), pc::dos::kOk);
  // "$MSG hi" is 7 bytes and its CR LF 2 more: Read on a handle translates nothing.
  EXPECT_EQ(got, 9u);
  pc::dos::Close(h);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  // Within the tenth: the FIFO opens without blocking and its read fails.
  ASSERT_EQ(pc::dos::ReopenConfigured(path.c_str(), &h), pc::dos::kOk);
  EXPECT_NE(pc::dos::Read(h, buf, sizeof buf, &got), pc::dos::kOk);
  pc::dos::Close(h);
  // 100000000 ns is the full tenth of a second, so the limit itself already calls for a new look.
  pc::test::Advance(100000000LL);
  EXPECT_EQ(pc::dos::ReopenConfigured(path.c_str(), &h), pc::dos::kAccessDenied);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
  // Moves the clock on again so that the link, too, meets a look that is due.
  pc::test::Advance(100000000LL);
  EXPECT_EQ(pc::dos::ReopenConfigured(path.c_str(), &h), pc::dos::kAccessDenied);
}

TEST_F(Dos, InjectedFailuresHitTheNthCall) {
  Put("a.txt", "x");
  int h;
  // The count starts here: the first Open succeeds, the second fails with the code given, and the
  // third succeeds again, so the failure strikes once.
  pc::test::FailNth(pc::test::DosOp::Open, 2, pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Open("a.txt", pc::dos::kAccessRead | pc::dos::kShareDenyNone, &h), pc::dos::kOk);
  pc::dos::Close(h);
  EXPECT_EQ(pc::dos::Open("a.txt", 0, &h), pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Open("a.txt", 0, &h), pc::dos::kOk);
  pc::dos::Close(h);
  EXPECT_EQ(pc::dos::Open("missing.txt", 0, &h), pc::dos::kFileNotFound);
  // A missing directory on the way has its own error, apart from a missing file.
  EXPECT_EQ(pc::dos::Open("nodir\\missing.txt", 0, &h), pc::dos::kPathNotFound);
}

TEST_F(Dos, SearchFollowsTheAttributeMask) {
  Put("plain.txt", "1");
  Put(".hidden", "2");
  Put("ro.txt", "3");
  chmod((dir_ + "/ro.txt").c_str(), 0444);
  mkdir((dir_ + "/subdir").c_str(), 0777);
  std::string found;
  pc::dos::FindData f;
  // Mask 0 finds ordinary and read-only files but leaves out directories and names with a leading
  // dot, which count as hidden. The comma after a name lets the checks below see where it ends.
  for (int r = pc::dos::FindFirst("*.*", 0, &f); r == pc::dos::kOk; r = pc::dos::FindNext(&f))
    found += f.name + ",";
  EXPECT_NE(found.find("plain.txt,"), std::string::npos);
  EXPECT_NE(found.find("ro.txt,"), std::string::npos);
  EXPECT_EQ(found.find(".hidden"), std::string::npos);
  EXPECT_EQ(found.find("subdir"), std::string::npos);
  // The host decides a delete by the directory's permissions and would allow this one; the DOS
  // rule looks at the file's own mode.
  EXPECT_EQ(pc::dos::Delete("ro.txt"), pc::dos::kAccessDenied);
  EXPECT_EQ(pc::dos::Delete("PLAIN.TXT"), pc::dos::kOk);
  EXPECT_TRUE(pc::dos::WildMatch("*.BAK", "old.bak"));
  EXPECT_TRUE(pc::dos::WildMatch("README.*", "readme"));
  EXPECT_FALSE(pc::dos::WildMatch("*.BAK", "old.bakx"));
  EXPECT_TRUE(pc::dos::WildMatch("????????.???", "F2"));
  EXPECT_TRUE(pc::dos::WildMatch("F?.T??", "F2.TX"));
  EXPECT_FALSE(pc::dos::WildMatch("F?", "F23"));
}

TEST_F(Dos, ClockRunsOnTheMachineClock) {
  // Two seconds before the year ends, so that an advance of three carries through day, month and
  // year to 00:00:01.
  pc::test::BuildMachine({2026, 12, 31, 23, 59, 58});
  // The text is 24 characters long, plus the closing zero.
  char text[25];
  pc::dos::DateTimeText(text);
  EXPECT_STREQ(text, "Thu Dec 31 23:59:58 2026");
  pc::test::Advance(3000000000LL);
  pc::dos::DateTimeText(text);
  EXPECT_STREQ(text, "Fri Jan 01 00:00:01 2027");
  // Sets the time and leaves the date alone.
  pc::test::SetTimeOfDay(8, 5, 0);
  pc::dos::DateTimeText(text);
  EXPECT_STREQ(text, "Fri Jan 01 08:05:00 2027");
}

TEST_F(Dos, PathInDosForm) {
  // Copied into a string, because the setenv below may overwrite what getenv points to.
  std::string saved = getenv("PATH");
  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_STREQ(pc::dos::GetEnv("PATH"), "C:\\usr\\bin;C:\\bin");
  // A value already in DOS form comes back unchanged; its colons belong to the drive letters and
  // separate nothing.
  setenv("PATH", "C:\\DOS;D:\\UTIL", 1);
  EXPECT_STREQ(pc::dos::GetEnv("PATH"), "C:\\DOS;D:\\UTIL");
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(Dos, AnEnvironmentNameMatchesExactly) {
  setenv("VYXA", "B=C", 1);  // the entry VYXA=B=C
  EXPECT_STREQ(pc::dos::GetEnv("VYXA"), "B=C");
  // Comparing the start of the entry with "VYXA=B=" would match and give "C"; the name has to end
  // at the first '='.
  EXPECT_EQ(pc::dos::GetEnv("VYXA=B"), nullptr);
  EXPECT_EQ(pc::dos::GetEnv("VYX"), nullptr);
  EXPECT_EQ(pc::dos::GetEnv(""), nullptr);
  unsetenv("VYXA");
}

}  // namespace
