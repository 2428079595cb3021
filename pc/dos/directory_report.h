// The current directory belongs to the whole machine, as on DOS: a command
// interpreter run for one line hands its drives' directories back to the
// program that ran it, which goes on in them.
#pragma once

namespace pc::dos {

// Around the run of the command interpreter: offers the drives' directories
// to the child (VYX_DIRS) with a pipe to report them back on
// (VYX_DIR_REPORT); Take, after the child has ended, makes what it
// reported this process's own. A child that reports nothing changes nothing.
class DirectoryReport {
 public:
  DirectoryReport();
  ~DirectoryReport();
  DirectoryReport(const DirectoryReport&) = delete;
  DirectoryReport& operator=(const DirectoryReport&) = delete;
  void Take();

 private:
  int read_ = -1, write_ = -1;
};

}  // namespace pc::dos
