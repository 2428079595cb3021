// Pass 2 speed: a counting loop run by the real vyx against a loop that does
// only what pass 2 must do per line (open, read one line at its position,
// close), the same number of times.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

// Times a small counting script run by the vyx binary and compares its lines per second with two
// loops that open, read and close the same file at the same sequence of line positions. main
// writes the script to a scratch directory, builds the position list once, then takes the three
// measurements in turn, three times over, and keeps the shortest time of each. The exit status is
// 0 only when vyx reaches 85% of the plain open, pread and close rate; a failed vyx run also ends
// in 1.
extern char** environ;

namespace {

constexpr int kRounds = 30000;
constexpr int kLinesPerRound = 4;  // the body and the $LOOP
// The leading 1 is the $SET line, so 30000 rounds of 4 lines give 120001. The $:TOP label is not
// counted, and LineOrder leaves it out too, which keeps both rates on the same number of lines.
constexpr long kLines = 1L + static_cast<long>(kRounds) * kLinesPerRound;

// The count in the $SET line has to equal kRounds, and the lines after the label have to number
// kLinesPerRound, because kLines and LineOrder are not derived from this text.
const char kScript[] =
    "$SET #1 30000\r\n"
    "$:TOP\r\n"
    "$INC #2\r\n"
    "$ADD #3 7\r\n"
    "$SUB #4 1\r\n"
    "$LOOP #1 TOP\r\n";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double RunVyx(const std::string& dir) {
  std::string vyx = std::string(VYX_BINARY_DIR) + "/vyx";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv = {vyx.data(), const_cast<char*>("0"), const_cast<char*>("@COUNT"), nullptr};
  // The child inherits the working directory, so this puts vyx where main wrote COUNT.YEX.
  if (chdir(dir.c_str()) != 0) return -1;
  // The clock starts before the spawn and stops after waitpid, so the start-up and exit of vyx
  // count against its rate.
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, vyx.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double s = Seconds(start);
  posix_spawn_file_actions_destroy(&actions);
  // A run that ended early would look fast, so a signal or a nonzero exit gives -1 and main stops
  // without printing a rate.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "vyx failed: status %d\n", status);
    return -1;
  }
  return s;
}

// The positions of the lines in the order that the loop reads them.
std::vector<off_t> LineOrder() {
  std::vector<off_t> starts;
  off_t pos = 0;
  std::string text = kScript;
  for (size_t i = 0; i < text.size(); ++i)
    if (i == 0 || text[i - 1] == '\n') starts.push_back(static_cast<off_t>(i));
  (void)pos;
  // The six lines start at 0, 15, 22, 31, 42 and 53. The $SET line at 0 is read once, index 1 is
  // the label, and indexes 2 to 5 repeat in every round.
  std::vector<off_t> order = {starts[0]};
  for (int r = 0; r < kRounds; ++r)
    for (int k = 2; k < 6; ++k) order.push_back(starts[k]);
  return order;
}

double RunBaseline(const std::string& path, const std::vector<off_t>& order) {
  char line[129];
  long sum = 0;
  auto start = std::chrono::steady_clock::now();
  for (off_t pos : order) {
    int fd = open(path.c_str(), O_RDONLY);
    // The read does not stop at the line end: at position 53 it gets the last 14 bytes of the
    // 67-byte script, at 0 all 67.
    ssize_t n = pread(fd, line, 128, pos);
    close(fd);
    sum += n;
  }
  double s = Seconds(start);
  if (sum <= 0) std::fprintf(stderr, "baseline read nothing\n");
  return s;
}

// What the DOS file services make of one pass-2 line today: the open's
// directory check and a separate seek come on top of the baseline.
double RunServiceCalls(const std::string& path, const std::vector<off_t>& order) {
  char line[129];
  long sum = 0;
  auto start = std::chrono::steady_clock::now();
  for (off_t pos : order) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    fstat(fd, &st);
    lseek(fd, pos, SEEK_SET);
    sum += read(fd, line, 128);
    close(fd);
  }
  double s = Seconds(start);
  if (sum <= 0) std::fprintf(stderr, "service loop read nothing\n");
  return s;
}

}  // namespace

int main() {
  testsupport::Scratch scratch("vyx-bench");
  const std::string& dir = scratch.path();
  std::string path = dir + "/COUNT.YEX";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(kScript, f);
  std::fclose(f);

  std::vector<off_t> order = LineOrder();
  double best = 1e9, baseBest = 1e9, serviceBest = 1e9;
  // Taking the minimum of three runs drops time lost to other work on the machine, and alternating
  // the loops spreads such disturbance over all of them.
  for (int i = 0; i < 3; ++i) {
    double v = RunVyx(dir);
    if (v < 0) return 1;
    if (v < best) best = v;
    double b = RunBaseline(path, order);
    if (b < baseBest) baseBest = b;
    double c = RunServiceCalls(path, order);
    if (c < serviceBest) serviceBest = c;
  }
  double vyxRate = kLines / best, baseRate = static_cast<double>(order.size()) / baseBest;
  std::printf("lines executed          %ld\n", kLines);
  std::printf("vyx pass 2              %.0f lines/s\n", vyxRate);
  std::printf("open+pread+close only   %.0f lines/s\n", baseRate);
  std::printf("open+fstat+lseek+read+close %.0f lines/s (%.1f%% of the bare loop)\n",
              static_cast<double>(order.size()) / serviceBest, 100.0 * baseBest / serviceBest);
  double ratio = 100.0 * vyxRate / baseRate;
  std::printf("ratio                   %.1f%% (target 85%%)\n", ratio);
  std::printf("RESULT\tscript lines/s against open+pread+close (%%)\t%.1f\t>= 85\t%s\n", ratio,
              ratio >= 85 ? "pass" : "FAIL");
  return ratio >= 85 ? 0 : 1;
}
