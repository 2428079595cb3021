// Shared-mode opening: retries on a locked file, the plain fall-back, the
// error codes, and the two stream modes.
#include "caller/shared_file.h"

#include "drop_fixture.h"

namespace {

using pc::test::DosOp;
using pc::test::FailNth;

// One SharedFile serves all opens of a test, so a test that opened it closes it again before the
// next Open.
class SharedFileTest : public droptest::DropFileTest {
 protected:
  int Open(const char* name, bool binary = true) {
    // The directory part is empty, so the name is looked up in the current directory, where Put's
    // files must be. EXPECT is used because a fatal assertion cannot stand in a function that
    // returns a value.
    EXPECT_TRUE(SetSharedPath(&file_, "", name));
    return OpenShared(&file_, binary);
  }
  SharedFile file_;
};

TEST_F(SharedFileTest, LockedFileIsTriedThreeTimesInARow) {
  Put("DOOR.SYS", "x\r\n");
  // Twice refused, then open.
  FailNth(DosOp::Open, 1, pc::dos::kAccessDenied);
  // With attempts one and two refused, the third and last one reaches the real file and succeeds.
  FailNth(DosOp::Open, 2, pc::dos::kSharingViolation);
  ASSERT_EQ(Open("DOOR.SYS"), kSharedOpen);
  EXPECT_EQ(file_.state, 1);
  CloseShared(&file_);
  EXPECT_EQ(file_.state, 0);

  // Three times refused: given up, and no fourth attempt is made (it would
  // have reported the file as missing).
  for (int nth = 1; nth <= 3; ++nth) FailNth(DosOp::Open, nth, pc::dos::kAccessDenied);
  FailNth(DosOp::Open, 4, pc::dos::kFileNotFound);
  EXPECT_EQ(Open("DOOR.SYS"), kSharedDenied);
  EXPECT_EQ(file_.state, 0);
}

TEST_F(SharedFileTest, SharingRefusedAsInvalidFallsBackToAPlainOpen) {
  Put("DOOR.SYS", "x\r\n");
  FailNth(DosOp::Open, 1, pc::dos::kInvalidFunction);
  ASSERT_EQ(Open("DOOR.SYS"), kSharedOpen);
  CloseShared(&file_);

  // The fall-back does not count as an attempt; refused again it ends.
  FailNth(DosOp::Open, 1, pc::dos::kInvalidFunction);
  // Open 1 falls back, then opens 2 to 4 are the three refused attempts, four opens in all.
  for (int nth = 2; nth <= 4; ++nth) FailNth(DosOp::Open, nth, pc::dos::kAccessDenied);
  EXPECT_EQ(Open("DOOR.SYS"), kSharedDenied);
  FailNth(DosOp::Open, 1, pc::dos::kInvalidFunction);
  FailNth(DosOp::Open, 2, pc::dos::kInvalidFunction);
  // The second invalid-function answer ends the attempts. A further open would meet this failure
  // and return kSharedNotFound instead.
  FailNth(DosOp::Open, 3, pc::dos::kFileNotFound);
  EXPECT_EQ(Open("DOOR.SYS"), kSharedDenied);
}

TEST_F(SharedFileTest, ErrorsGiveTheirCodes) {
  Put("DOOR.SYS", "x\r\n");
  FailNth(DosOp::Open, 1, pc::dos::kTooManyOpenFiles);
  EXPECT_EQ(Open("DOOR.SYS"), kSharedTooManyFiles);
  // Just one failure is set and the file exists, so a retry would succeed; kSharedDenied shows
  // that this error is not retried.
  FailNth(DosOp::Open, 1, pc::dos::kInvalidAccess);
  EXPECT_EQ(Open("DOOR.SYS"), kSharedDenied);
  EXPECT_EQ(Open("CHAIN.TXT"), kSharedNotFound);
  // A missing directory gives the same code as a missing file.
  EXPECT_EQ(Open("NODIR\\CHAIN.TXT"), kSharedNotFound);
  EXPECT_EQ(file_.state, 0);
}

TEST_F(SharedFileTest, NamesMatchWithoutCaseAndTheFileIsNeverCreated) {
  Put("door.sys", "x\r\n");
  ASSERT_EQ(Open("DOOR.SYS"), kSharedOpen);
  CloseShared(&file_);
  EXPECT_EQ(Open("NEW.SYS"), kSharedNotFound);
  EXPECT_NE(access((dir_ + "/NEW.SYS").c_str(), F_OK), 0);
}

TEST_F(SharedFileTest, BinaryKeepsLineEndsTextTranslatesThem) {
  // The literal is split after \x1a because the hex escape would otherwise take in the E and F
  // that follow. In binary mode that byte is read as an ordinary character, as the second Fgets
  // shows.
  Put("F.TXT", "AB\r\nCD\x1a" "EF\n");
  char line[16];
  ASSERT_EQ(Open("F.TXT", true), kSharedOpen);
  EXPECT_TRUE(file_.binary);
  ASSERT_NE(pc::dos::Fgets(line, sizeof line, file_.stream), nullptr);
  EXPECT_STREQ(line, "AB\r\n");
  ASSERT_NE(pc::dos::Fgets(line, sizeof line, file_.stream), nullptr);
  EXPECT_STREQ(line, "CD\x1a" "EF\n");
  CloseShared(&file_);

  ASSERT_EQ(Open("F.TXT", false), kSharedOpen);
  EXPECT_FALSE(file_.binary);
  ASSERT_NE(pc::dos::Fgets(line, sizeof line, file_.stream), nullptr);
  EXPECT_STREQ(line, "AB\n");
  CloseShared(&file_);
}

TEST_F(SharedFileTest, PathsLongerThan79CharactersAreRefused) {
  std::string dir(71, 'd');
  // The parts are joined with no separator added: 71 + 8 characters make 79, and one more is
  // refused. A refusal also empties path, so the earlier name does not remain in it.
  EXPECT_TRUE(SetSharedPath(&file_, dir.c_str(), "DOOR.SYS"));  // 79
  EXPECT_EQ(strlen(file_.path), 79u);
  EXPECT_FALSE(SetSharedPath(&file_, (dir + "d").c_str(), "DOOR.SYS"));
  EXPECT_STREQ(file_.path, "");
}

}  // namespace
