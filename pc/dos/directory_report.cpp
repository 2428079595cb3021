// The drives' current directories between a program and the command
// interpreter it runs: handed down in the environment, reported back on an
// inherited pipe when the interpreter ends.
#include "pc/dos/directory_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "pc/dos/internal.h"
#include "pc/machine/machine.h"
#include "pc/machine/write_all.h"

namespace pc::dos {
namespace {

constexpr char kTableVariable[] = "VYX_DIRS";
constexpr char kReportVariable[] = "VYX_DIR_REPORT";

struct ReportState {
  int fd = -1;  // where this interpreter reports at its end
};
ReportState report;

void ReportAtExit() {
  if (report.fd < 0) return;
  std::string table;
  if (internal::EncodeDirectories(&table)) WriteAll(report.fd, table.data(), table.size());
  close(report.fd);
  report.fd = -1;
}

}  // namespace

DirectoryReport::DirectoryReport() {
  int fds[2];
  std::string table;
  if (!internal::EncodeDirectories(&table) || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_ = fds[0];
  write_ = fds[1];
  // The write end alone goes to the child; blocking, so its report is whole.
  fcntl(write_, F_SETFL, 0);
  fcntl(write_, F_SETFD, 0);
  setenv(kTableVariable, table.c_str(), 1);
  setenv(kReportVariable, std::to_string(write_).c_str(), 1);
}

DirectoryReport::~DirectoryReport() {
  unsetenv(kTableVariable);
  unsetenv(kReportVariable);
  if (write_ >= 0) close(write_);
  if (read_ >= 0) close(read_);
}

void DirectoryReport::Take() {
  if (read_ < 0) return;
  close(write_);
  write_ = -1;
  // The child has ended: what it reported is in the pipe already.
  std::string table;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(read_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    table.append(buffer, static_cast<size_t>(n));
  }
  if (!table.empty()) internal::ApplyDirectories(table);
}

}  // namespace pc::dos

namespace pc::internal {

bool InheritDirectories() {
  bool taken = false;
  if (const char* table = getenv(dos::kTableVariable)) taken = TakeDirectories(table);
  if (const char* fd = getenv(dos::kReportVariable)) {
    char* end = nullptr;
    long n = strtol(fd, &end, 10);
    if (end != fd && *end == 0 && n > 2 && fcntl(static_cast<int>(n), F_GETFD) >= 0) {
      fcntl(static_cast<int>(n), F_SETFD, FD_CLOEXEC);
      dos::report.fd = static_cast<int>(n);
      AtExit(dos::ReportAtExit);
    }
  }
  // Neither is this interpreter's to hand on.
  unsetenv(dos::kTableVariable);
  unsetenv(dos::kReportVariable);
  return taken;
}

}  // namespace pc::internal
