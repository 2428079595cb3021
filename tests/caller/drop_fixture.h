// A test machine with a drop-file directory, a serial port in use and a
// fresh caller record; drop files are written as BBSs write them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "caller/bbs_dir.h"
#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "console/node_config.h"
#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace droptest {

// The manual clock starts at 12:00:00.
constexpr int32_t kNoon = 12 * 3600;

using LineSet = std::initializer_list<std::pair<int, std::string>>;

// The lines of a drop file: base, then the numbered lines of set replaced
// (line 1 first), each ending in eol; the last one without its end when
// lastEnd is false.
inline std::string Lines(std::vector<std::string> base, LineSet set, const std::string& eol = "\r\n",
                         bool lastEnd = true) {
  for (const auto& [k, text] : set) base[k - 1] = text;
  std::string out;
  for (size_t i = 0; i < base.size(); ++i) out += base[i] + (i + 1 < base.size() || lastEnd ? eol : "");
  return out;
}

// count filler lines "L1".."Ln".
inline std::vector<std::string> Filler(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("L" + std::to_string(i));
  return lines;
}

// The first count lines of lines.
inline std::vector<std::string> First(std::vector<std::string> lines, size_t count) {
  lines.resize(count);
  return lines;
}

// Trailing spaces of paddedName off, as FinishCallerName does.
inline std::string Name() {
  std::string name(CallerRecord.paddedName, strnlen(CallerRecord.paddedName, 31));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

class DropFileTest : public testing::Test {
 protected:
  void SetUp() override {
    pc::test::BuildMachine();
    ASSERT_TRUE(scratch_.Enter());
    UseDir(dir_);
    ActivePort = 1;
    DropState = DropSession{true, false};
    CallerRecord = CallerRecordData();
  }
  void TearDown() override {
    BbsDir[0] = '\0';
    ActivePort = 0;
    DropState = DropSession{};
  }
  // BbsDir as the system sets it: a directory and a backslash.
  void UseDir(const std::string& dir) { strcpy(BbsDir, (dir + "\\").c_str()); }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  testsupport::Scratch scratch_{"vyx-caller"};
  std::string dir_ = scratch_.path();
};

}  // namespace droptest
