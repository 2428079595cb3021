// The trace file's host side: what it opens, how it appends, and the one
// report to the system log when it cannot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pc/door/test_machine.h"
#include "pc/sysop/session_log.h"
#include "pc/sysop/trace_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/system_log.h"

using testsupport::Scratch;

namespace {

class TraceFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string socketPath = scratch / "dev-log";
    daemon = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(daemon, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    pc::test::BuildMachine();
    pc::sessionlog::SetSystemLogForTest(socketPath);
    pc::sessionlog::Start(3);
  }
  void TearDown() override {
    pc::trace::Reset();
    unsetenv("VYX_TRACE");
    pc::sessionlog::Reset();
    close(daemon);
  }
  std::vector<std::string> Received() { return testsupport::ReceivedLogMessages(daemon); }
  bool OpenAt(const std::string& path) {
    setenv("VYX_TRACE", path.c_str(), 1);
    return pc::trace::Open();
  }

  Scratch scratch;
  int daemon = -1;
};

TEST_F(TraceFile, AppendsToARegularFileCreatedPrivate) {
  std::string path = scratch / "trace";
  ASSERT_TRUE(OpenAt(path));
  pc::trace::Write("one\n  #1 = 2\n");
  pc::trace::Write("two\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second session appends behind the first.
  ASSERT_TRUE(OpenAt(path));
  pc::trace::Write("three\n");
  EXPECT_EQ(scratch.Read("trace"), "one\n  #1 = 2\ntwo\nthree\n");
  EXPECT_TRUE(Received().empty());
}

TEST_F(TraceFile, UnsetOrEmptyIsOff) {
  unsetenv("VYX_TRACE");
  EXPECT_FALSE(pc::trace::Open());
  EXPECT_FALSE(OpenAt(""));
  EXPECT_FALSE(pc::trace::On());
  pc::trace::Write("nothing\n");
  EXPECT_TRUE(Received().empty());
}

// Whatever stands at the path, the open returns at once, and the sysop is
// told once.
TEST_F(TraceFile, RefusesWhatIsNotARegularFile) {
  std::string target = scratch / "target";
  std::ofstream(target) << "kept\n";
  ASSERT_EQ(symlink(target.c_str(), (scratch / "link").c_str()), 0);
  ASSERT_EQ(symlink((scratch / "nowhere").c_str(), (scratch / "dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
  std::string readFifo = scratch / "read-fifo";
  ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
  int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {scratch / "link", "a symbolic link"},
      {scratch / "dangling", "a symbolic link"},
      {scratch / "fifo", "No such device or address"},  // no reader: refused by the open
      {readFifo, "not a regular file"},
      {scratch.path(), "Is a directory"},
      {scratch / "no/such/dir", "No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(OpenAt(c.path)) << c.path;
    EXPECT_FALSE(pc::trace::On());
    pc::trace::Write("lost\n");
    EXPECT_EQ(Received(), std::vector<std::string>{"node 3 trace not opened \"" + c.path + "\": " + c.why});
  }
  close(reader);
  EXPECT_EQ(scratch.Read("target"), "kept\n");
  EXPECT_EQ(access((scratch / "nowhere").c_str(), F_OK), -1);
}

// A trace that stops taking records is reported once and then left alone.
TEST_F(TraceFile, AFailedWriteEndsTheTraceOnce) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // /dev/full is no regular file: a regular file in its place is the trace,
  // its descriptor then swapped for the full device.
  ASSERT_TRUE(OpenAt(scratch / "trace"));
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  struct stat file;
  ASSERT_EQ(stat((scratch / "trace").c_str(), &file), 0);
  int traceFd = -1;
  for (int fd = 3; fd < 1024 && traceFd < 0; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) traceFd = fd;
  }
  ASSERT_GE(traceFd, 0);
  ASSERT_EQ(dup2(full, traceFd), traceFd);
  close(full);
  pc::trace::Write("lost\n");
  pc::trace::Write("lost too\n");
  EXPECT_FALSE(pc::trace::On());
  EXPECT_EQ(Received(), std::vector<std::string>{"node 3 trace not written \"" + scratch / "trace" +
                                                 "\": No space left on device"});
}

}  // namespace
