// The examples of the yex(5) page are scripts that work: each one passes the
// check pass, and each one that needs no caller runs in local mode with the
// output and exit status the page shows, so the reference cannot drift from
// the language.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "tests/support/run_program.h"

namespace interptest {
namespace {

struct PageExample {
  int line = 0;  // of the example's first line in the page source
  bool needsCaller = false;
  bool faulty = false;  // shows what the check pass reports
  int status = 0;
  std::string script;  // CR LF lines, as a DOS text file
  bool hasOutput = false;
  std::string output;
};

void PrintTo(const PageExample& example, std::ostream* os) { *os << "yex.5.scd line " << example.line; }

// A backslash in scdoc escapes the next character, in literal blocks too.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// A block after "; example" is a script ("; example caller": one that needs
// a caller; "; example faulty": one the check pass refuses), "; exit N" the
// status it ends with, and a block after "; output" what it prints (with
// ", no final line end" when its last line has none).
std::vector<PageExample> LoadExamples() {
  std::ifstream page(VYX_SOURCE_DIR "/man/yex.5.scd");
  std::vector<PageExample> examples;
  std::string line;
  enum { None, Script, Output } next = None, inBlock = None;
  PageExample pending;
  bool cutLastLineEnd = false;
  int number = 0;
  while (std::getline(page, line)) {
    ++number;
    if (inBlock != None) {
      if (line == "```") {
        if (inBlock == Script) examples.push_back(pending);
        if (inBlock == Output && cutLastLineEnd) examples.back().output.resize(examples.back().output.size() - 2);
        inBlock = None;
        continue;
      }
      std::string text = Unescape(line) + "\r\n";
      if (inBlock == Script) pending.script += text;
      else examples.back().output += text;
      continue;
    }
    if (line.rfind("; example", 0) == 0) {
      pending = PageExample();
      pending.needsCaller = line.find("caller") != std::string::npos;
      pending.faulty = line.find("faulty") != std::string::npos;
      next = Script;
    } else if (line.rfind("; exit ", 0) == 0) {
      pending.status = std::stoi(line.substr(7));
    } else if (line.rfind("; output", 0) == 0 && !examples.empty()) {
      examples.back().hasOutput = true;
      cutLastLineEnd = line.find("no final line end") != std::string::npos;
      next = Output;
    } else if (line == "```" && next != None) {
      inBlock = next;
      next = None;
      pending.line = number + 1;
    }
  }
  return examples;
}

std::vector<PageExample> LocalExamples() {
  std::vector<PageExample> local;
  for (const PageExample& example : LoadExamples())
    if (!example.needsCaller) local.push_back(example);
  return local;
}

class ManExample : public InterpTest, public testing::WithParamInterface<PageExample> {};
class LocalManExample : public ManExample {};

// Pass 1 as the interpreter makes it: pieces of at most 128 characters,
// comments and empty lines skipped, every fault counted.
TEST_P(ManExample, CheckPassAgrees) {
  const PageExample& example = GetParam();
  std::istringstream lines(example.script);
  std::string line;
  int position = 0;
  std::string refused;  // the lines the check reports
  while (std::getline(lines, line)) {
    line += "\n";
    for (size_t at = 0; at < line.size(); at += 128) {
      std::string piece = line.substr(at, 128);
      position += static_cast<int>(piece.size());
      if (piece[0] == ';' || piece[0] == '\r' || piece[0] == '\n') continue;
      std::strncpy(LineBuffer, piece.c_str(), sizeof LineBuffer - 1);
      int split = TokenizeLine(LineBuffer);
      int checked = CheckLine(position);  // also after a failed split, as pass 1 does
      if (split != 0 || checked != 0) refused += piece;
    }
  }
  if (example.faulty) {
    EXPECT_NE(refused, "");
  } else {
    EXPECT_EQ(refused, "");
  }
}

TEST_P(LocalManExample, RunsInLocalModeAsShown) {
  const PageExample& example = GetParam();
  testsupport::Scratch dir;
  dir.Write("EXAMPLE.YEX", example.script);
  testsupport::RunResult r = testsupport::Run(testsupport::BinaryPath("vyx"), {"0", "@EXAMPLE"}, dir.path());
  EXPECT_EQ(r.status, example.status) << r.out;
  if (example.hasOutput) {
    EXPECT_EQ(r.out, example.output);
  } else {
    EXPECT_EQ(r.out.find("*** YEX"), std::string::npos) << r.out;
  }
}

std::string Name(const testing::TestParamInfo<PageExample>& info) {
  return "line_" + std::to_string(info.param.line);
}

INSTANTIATE_TEST_SUITE_P(YexPage, ManExample, testing::ValuesIn(LoadExamples()), Name);
INSTANTIATE_TEST_SUITE_P(YexPage, LocalManExample, testing::ValuesIn(LocalExamples()), Name);

// An unreadable page would otherwise pass with no example at all.
TEST(YexPage, HoldsExamples) { EXPECT_FALSE(LoadExamples().empty()); }

}  // namespace
}  // namespace interptest
