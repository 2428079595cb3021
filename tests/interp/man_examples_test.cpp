// The examples of the yex(5) page are scripts that work as a reader sees
// them: each one, taken from the page as man shows it, passes the check pass,
// and each one that needs no caller runs in local mode with the output and
// exit status the page shows, so the reference cannot drift from the language.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "tests/support/run_program.h"

namespace interptest {
namespace {

struct PageExample {
  int line = 0;  // of the example's marker in the page source
  bool needsCaller = false;
  bool faulty = false;  // shows what the check pass reports
  int status = 0;
  std::string input;   // typed at the local keyboard, each line with Enter
  std::string script;  // CR LF lines, as a DOS text file
  bool hasOutput = false;
  std::string output;
};

void PrintTo(const PageExample& example, std::ostream* os) { *os << "yex.5.scd line " << example.line; }

// The page as a reader sees it: scdoc's escapes are gone, so an example that
// only works with its source's backslashes fails here.
std::vector<std::string> RenderedPage() {
  testsupport::RunResult r = testsupport::Run(
      "/bin/sh", {"-c", "man -l \"$0\" 2>/dev/null", testsupport::BinaryPath("man/yex.5")}, "", "",
      {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "MANWIDTH=80", "MAN_KEEP_FORMATTING="});
  std::vector<std::string> lines;
  std::istringstream text(r.out);
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

size_t Indent(const std::string& line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

struct RenderedBlock {
  bool isOutput = false;
  std::string text;  // CR LF lines
};

// Each "Example:" or "Output:" paragraph of the rendered page and the literal
// block indented under it.
std::vector<RenderedBlock> RenderedBlocks() {
  std::vector<std::string> page = RenderedPage();
  std::vector<RenderedBlock> blocks;
  for (size_t i = 0; i < page.size(); ++i) {
    size_t indent = Indent(page[i]);
    std::string label = page[i].substr(std::min(indent, page[i].size()));
    if (label != "Example:" && label != "Output:") continue;
    size_t at = i + 1;
    while (at < page.size() && page[at].empty()) ++at;
    std::vector<std::string> body;
    for (; at < page.size(); ++at) {
      if (!page[at].empty() && Indent(page[at]) < indent + 4) break;
      body.push_back(page[at].empty() ? "" : page[at].substr(indent + 4));
    }
    while (!body.empty() && body.back().empty()) body.pop_back();
    RenderedBlock block;
    block.isOutput = label == "Output:";
    for (const std::string& l : body) block.text += l + "\r\n";
    blocks.push_back(block);
    i = at - 1;
  }
  return blocks;
}

// The source says what each block is: "; example" before a script ("; example
// caller": one that needs a caller; "; example faulty": one the check pass
// refuses), "; exit N" the status it ends with, "; input TEXT" what is typed
// at its keyboard, "; output" before what it prints (", no final line end"
// when its last line has none). The text itself comes from the rendered page,
// block by block in the same order.
std::vector<PageExample> LoadExamples() {
  std::ifstream source(VYX_SOURCE_DIR "/man/yex.5.scd");
  std::vector<PageExample> examples;
  std::vector<bool> cutLastLineEnd;
  std::vector<bool> kinds;  // of the marked blocks, in page order: true for an output
  std::string line;
  int number = 0;
  while (std::getline(source, line)) {
    ++number;
    if (line.rfind("; example", 0) == 0) {
      PageExample example;
      example.line = number;
      example.needsCaller = line.find("caller") != std::string::npos;
      example.faulty = line.find("faulty") != std::string::npos;
      examples.push_back(example);
      cutLastLineEnd.push_back(false);
      kinds.push_back(false);
    } else if (examples.empty()) {
      continue;
    } else if (line.rfind("; exit ", 0) == 0) {
      examples.back().status = std::stoi(line.substr(7));
    } else if (line.rfind("; input ", 0) == 0) {
      examples.back().input += line.substr(8) + "\r";
    } else if (line.rfind("; output", 0) == 0) {
      examples.back().hasOutput = true;
      cutLastLineEnd.back() = line.find("no final line end") != std::string::npos;
      kinds.push_back(true);
    }
  }
  std::vector<RenderedBlock> blocks = RenderedBlocks();
  if (blocks.size() != kinds.size()) return {};  // HoldsExamples reports it
  size_t example = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].isOutput != kinds[i]) return {};
    if (!kinds[i]) {
      examples[example++].script = blocks[i].text;
      continue;
    }
    PageExample& shown = examples[example - 1];
    shown.output = blocks[i].text;
    if (cutLastLineEnd[example - 1]) shown.output.resize(shown.output.size() - 2);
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
  testsupport::RunResult r =
      testsupport::Run(testsupport::BinaryPath("vyx"), {"0", "@EXAMPLE"}, dir.path(), example.input);
  EXPECT_EQ(r.status, example.status) << r.out;
  if (example.hasOutput) {
    // A rendered page shows no empty line at the start of a block.
    std::string out = r.out;
    while (out.rfind("\r\n", 0) == 0) out.erase(0, 2);
    EXPECT_EQ(out, example.output);
  } else {
    EXPECT_EQ(r.out.find("*** YEX"), std::string::npos) << r.out;
  }
}

std::string Name(const testing::TestParamInfo<PageExample>& info) {
  return "line_" + std::to_string(info.param.line);
}

INSTANTIATE_TEST_SUITE_P(YexPage, ManExample, testing::ValuesIn(LoadExamples()), Name);
INSTANTIATE_TEST_SUITE_P(YexPage, LocalManExample, testing::ValuesIn(LocalExamples()), Name);

// An unreadable page, or one whose rendered blocks no longer pair with the
// source's markers, would otherwise pass with no example at all.
TEST(YexPage, HoldsExamples) { EXPECT_FALSE(LoadExamples().empty()); }

}  // namespace
}  // namespace interptest
