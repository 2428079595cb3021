// The piece index of text files: every piece is what reading from the start
// gives, whatever happened to the file between two reads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/internal.h"

namespace {

constexpr int kPiece = 128;  // $READ's 127 characters a read
constexpr int64_t kSettling = 2000000000LL;

class PieceIndex : public testing::Test {
 public:
  void SetUp() override {
    pc::test::BuildMachine();
    char tmpl[] = "/tmp/vyx-pieces-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/BULLETIN.TXT";
    Settle();
  }
  // Files written by a test are settled at once, unless it says otherwise.
  void Settle() { pc::internal::SetPieceSettling(0); }
  void Unsettle() { pc::internal::SetPieceSettling(kSettling); }
  void TearDown() override { [[maybe_unused]] int r = system(("rm -rf " + dir_).c_str()); }

  void Put(const std::string& bytes, const std::string& path = "") {
    std::ofstream(path.empty() ? path_ : path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Piece n as the indexed read gives it; "EOF" when there is none.
  std::string Nth(int64_t n) {
    pc::dos::Stream* f = pc::dos::Fopen(path_.c_str(), "r");
    if (!f) return "no file";
    char buf[kPiece];
    char* got = pc::dos::FgetsNth(f, n, buf, sizeof buf);
    pc::dos::Fclose(f);
    return got ? std::string(got) : "EOF";
  }
  // Piece n as n + 1 reads from the start give it.
  std::string Plain(int64_t n) {
    pc::dos::Stream* f = pc::dos::Fopen(path_.c_str(), "r");
    char buf[kPiece];
    char* got = nullptr;
    for (int64_t i = 0; i <= n; ++i)
      if (!(got = pc::dos::Fgets(buf, sizeof buf, f))) break;
    pc::dos::Fclose(f);
    return got ? std::string(got) : "EOF";
  }
  void ExpectAllPieces(int64_t upTo) {
    // Late pieces first, so that early ones come from the index.
    for (int64_t n : {upTo, upTo / 2, int64_t{0}, upTo - 1, int64_t{1}, upTo / 3})
      EXPECT_EQ(Nth(n), Plain(n)) << n;
    for (int64_t n = 0; n <= upTo; ++n) EXPECT_EQ(Nth(n), Plain(n)) << n;
  }
  size_t Indexed() { return pc::internal::IndexedPieces(path_.c_str()); }

  std::string dir_, path_;
};

// CR LF, a lone CR and LF, lines longer than a piece, a CR LF that ends
// exactly at a piece's end and one that straddles the 4096-byte buffer, and
// the Ctrl-Z that ends a text file.
std::string Awkward() {
  std::string s = "ABC\r\nsecond\rthird\nfourth\r\n";
  s += std::string(130, 'x') + "\r\n";
  s += std::string(126, 'y') + "\r\n";
  s += std::string(127, 'z') + "\r\n";
  while (s.size() < 4095) s += "line " + std::to_string(s.size()) + "\r\n";
  s.resize(4095);
  s += "\r\nafter the buffer\r\n";
  for (int i = 0; i < 300; ++i) s += "entry " + std::to_string(i) + "\r\n";
  s += "last\x1Ahidden\r\n";
  return s;
}

TEST_F(PieceIndex, EveryPieceIsWhatReadingFromTheStartGives) {
  Put(Awkward());
  ExpectAllPieces(400);
  EXPECT_GT(Indexed(), 300u);
  EXPECT_EQ(Nth(100000), "EOF");
}

// A file written within the last 2 seconds may be rewritten inside one
// timestamp step: it is read, never indexed.
TEST_F(PieceIndex, AFreshFileIsNotIndexed) {
  Unsettle();
  Put(Awkward());
  ExpectAllPieces(50);
  EXPECT_EQ(Indexed(), 0u);
  Settle();
  EXPECT_EQ(Nth(40), Plain(40));
  EXPECT_GT(Indexed(), 0u);
}

TEST_F(PieceIndex, AChangeBetweenTwoReadsIsSeen) {
  struct Change {
    const char* what;
    void (*apply)(PieceIndex*);
  };
  const Change changes[] = {
      {"rewritten, same size",
       [](PieceIndex* t) {
         std::string s = Awkward();  // every line end moves
         t->Put(s.substr(7) + s.substr(0, 7));
       }},
      {"truncated", [](PieceIndex* t) { ASSERT_EQ(truncate(t->path_.c_str(), 600), 0); }},
      {"appended to",
       [](PieceIndex* t) {
         std::ofstream(t->path_, std::ios::binary | std::ios::app) << "more\r\nand more\r\n";
       }},
      {"replaced by another file",
       [](PieceIndex* t) {
         std::string other = t->dir_ + "/NEW.TXT";
         t->Put("one\r\ntwo\r\n" + std::string(2000, 'q') + "\r\nthree\r\n", other);
         ASSERT_EQ(rename(other.c_str(), t->path_.c_str()), 0);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    pc::internal::ResetPieceIndex();
    Settle();
    Put(Awkward());
    ASSERT_EQ(Nth(350), Plain(350));
    ASSERT_GT(Indexed(), 0u);
    Unsettle();
    c.apply(this);
    ExpectAllPieces(360);
    EXPECT_EQ(Indexed(), 0u);  // changed just now: not indexed again yet
  }
}

// Past the cap the index keeps what it has and reads on from its last start.
TEST_F(PieceIndex, AHugeFileFallsBackToReading) {
  std::string s;
  for (int i = 0; i < 70000; ++i) s += std::to_string(i) + "\n";
  Put(s);
  EXPECT_EQ(Nth(69999), "69999\n");
  EXPECT_EQ(Nth(70000), "EOF");
  EXPECT_EQ(Nth(65535), "65535\n");
  EXPECT_EQ(Nth(66000), "66000\n");
  EXPECT_EQ(Indexed(), 65536u);
}

TEST_F(PieceIndex, AFailedReadIsAnEndAndForgetsTheIndex) {
  Put(Awkward());
  ASSERT_EQ(Nth(200), Plain(200));
  pc::test::FailNth(pc::test::DosOp::Read, 1, pc::dos::kReadFault);
  EXPECT_EQ(Nth(300), "EOF");
  EXPECT_EQ(Indexed(), 0u);
  EXPECT_EQ(Nth(300), Plain(300));
}

}  // namespace
