// DORINFOn.DEF for QBBS and RBBS, and RBBS's MESSAGES node record.
#include "caller/readers.h"
#include "drop_fixture.h"

namespace {

using droptest::kNoon;
using droptest::Lines;
using droptest::Name;

// A DORINFO file as QBBS writes it, with the lines of a test replaced.
std::string Dorinfo(droptest::LineSet set, const std::string& eol = "\r\n", bool lastEnd = true) {
  return Lines({"MY BBS", "SYSOP", "NAME", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "SMITH", "SOMEWHERE", "1",
                "30", "45"},
               set, eol, lastEnd);
}

// A MESSAGES file whose node records carry the given flags at 32, 34, 54
// and 58.
std::string Messages(int records, int node, const char* avail, const char* annoy, const char* local,
                     const char* snoop) {
  std::string bytes(records * 128, ' ');
  // Node n has the 128-byte record at n * 128, so node 2 starts at byte 256 and needs a file of
  // three records. Node 0 shares the record of node 1.
  size_t base = (node == 0 ? 1 : node) * 128;
  // A record that does not fit is left as spaces. Each flag must be two characters long, or the
  // replacements would shift the bytes behind it and change the file size.
  if (base + 128 <= bytes.size()) {
    bytes.replace(base + 31, 2, avail);
    bytes.replace(base + 33, 2, annoy);
    bytes.replace(base + 54, 2, local);
    bytes.replace(base + 57, 2, snoop);
  }
  return bytes;
}

using DorinfoTest = droptest::DropFileTest;

// The graphics digit is stored as it stands, so "1" gives mode 1 here, where the readers of the
// other drop files turn colour into 2.
TEST_F(DorinfoTest, QbbsReadsNameGraphicsToggleAndAllowance) {
  Put("DORINFO1.DEF", Dorinfo({}));
  ASSERT_EQ(ReadDorinfo(1, DorinfoVariant::Qbbs), 0);
  EXPECT_EQ(Name(), "JOHN SMITH");
  EXPECT_EQ(CallerRecord.graphicsMode, 1);
  EXPECT_TRUE(CallerRecord.sysopAvail);
  EXPECT_TRUE(CallerRecord.sysopSnoop);
  EXPECT_FALSE(CallerRecord.sysopAnnoy);
  EXPECT_EQ(CallerRecord.importTime, kNoon);
  EXPECT_EQ(CallerRecord.sessionStart, kNoon);
  EXPECT_EQ(CallerRecord.sessionEnd, kNoon + 45 * 60);
  EXPECT_EQ(PortInUse() ? 1 : 0, 1);
}

TEST_F(DorinfoTest, LinesAsBbssWriteThem) {
  struct Case {
    const char* what;
    std::string file;
    int16_t graphics;
    const char* name;
    int32_t allowance;
    bool local;
  };
  // First and last name are joined by one space within 31 characters: 20 A's, the space and 10 B's
  // fill it, and a first name of 31 leaves no room for either the space or the last name. An empty
  // first name still leaves the space, hence " SMITH". For QBBS only the first graphics character
  // counts, so "12" gives 1 and a letter 0. COM0 is compared from the start of the line in either
  // case, without skipping spaces.
  const Case cases[] = {
      {"LF only, last line without end", Dorinfo({}, "\n", false), 1, "JOHN SMITH", 2700, false},
      {"empty first name", Dorinfo({{7, ""}}), 1, " SMITH", 2700, false},
      {"names with spaces", Dorinfo({{7, "MARY ANN"}, {8, "VAN DYKE"}}), 1, "MARY ANN VAN DYKE", 2700, false},
      {"first name of 31 leaves no room",
       Dorinfo({{7, std::string(31, 'A')}}), 1, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 2700, false},
      {"last name cut at 31",
       Dorinfo({{7, std::string(20, 'A')}, {8, std::string(20, 'B')}}), 1,
       "AAAAAAAAAAAAAAAAAAAA BBBBBBBBBB", 2700, false},
      {"allowance 0", Dorinfo({{12, "0"}}), 1, "JOHN SMITH", 0, false},
      {"allowance without digits", Dorinfo({{12, "none"}}), 1, "JOHN SMITH", 0, false},
      {"negative allowance", Dorinfo({{12, "-5"}}), 1, "JOHN SMITH", -300, false},
      {"graphics 12 is one digit", Dorinfo({{10, "12"}}), 1, "JOHN SMITH", 2700, false},
      {"graphics letter", Dorinfo({{10, "G"}}), 0, "JOHN SMITH", 2700, false},
      {"com0 lower case is local", Dorinfo({{4, "com0"}}), 1, "JOHN SMITH", 2700, true},
      {"COM0 with LF is local", Dorinfo({{4, "COM0"}}, "\n"), 1, "JOHN SMITH", 2700, true},
      {"leading space is not local", Dorinfo({{4, " COM0"}}), 1, "JOHN SMITH", 2700, false},
      {"COM10 is not local", Dorinfo({{4, "COM10"}}), 1, "JOHN SMITH", 2700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord = CallerRecordData();
    DropState = DropSession{true, false};
    Put("DORINFO1.DEF", c.file);
    ASSERT_EQ(ReadDorinfo(1, DorinfoVariant::Qbbs), 0);
    EXPECT_EQ(CallerRecord.graphicsMode, c.graphics);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(CallerRecord.sessionEnd - CallerRecord.sessionStart, c.allowance);
    EXPECT_EQ(PortInUse() ? 1 : 0, c.local ? 0 : 1);
  }
}

TEST_F(DorinfoTest, ElevenLinesFailAndALongLineCountsTwice) {
  std::string twelve = Dorinfo({});
  // Cuts the file just before its last line, which leaves eleven complete lines.
  Put("DORINFO1.DEF", twelve.substr(0, twelve.rfind("45\r\n")));
  EXPECT_NE(ReadDorinfo(1, DorinfoVariant::Qbbs), 0);
  // Two records are enough for node 1, so the RBBS read below fails because of the short DORINFO
  // file and not because of MESSAGES.
  Put("MESSAGES", Messages(2, 1, "-1", " 0", " 0", "-1"));
  EXPECT_NE(ReadDorinfo(1, DorinfoVariant::Rbbs), 0);

  // A 130-character line 9 is two reads: line 12 is then the old line 11.
  Put("DORINFO1.DEF", Dorinfo({{9, std::string(130, 'X')}}));
  ASSERT_EQ(ReadDorinfo(1, DorinfoVariant::Qbbs), 0);
  EXPECT_EQ(CallerRecord.sessionEnd - CallerRecord.sessionStart, 30 * 60);
  EXPECT_EQ(CallerRecord.graphicsMode, 0);  // line 10 is then the rest of line 9
}

// The nodes 0 to 35 map to 0-9 and then A-Z, the one character that stands for n in the file name.
// A result of 0 means that the node has no such file.
TEST_F(DorinfoTest, NodeCharactersAndNodesWithoutOne) {
  EXPECT_EQ(DorinfoNodeChar(0), '0');
  EXPECT_EQ(DorinfoNodeChar(9), '9');
  EXPECT_EQ(DorinfoNodeChar(10), 'A');
  EXPECT_EQ(DorinfoNodeChar(35), 'Z');
  EXPECT_EQ(DorinfoNodeChar(36), 0);
  EXPECT_EQ(DorinfoNodeChar(-1), 0);

  Put("dorinfoa.def", Dorinfo({{7, "NODE"}, {8, "TEN"}}));
  ASSERT_EQ(ReadDorinfo(10, DorinfoVariant::Qbbs), 0);
  EXPECT_EQ(Name(), "NODE TEN");
  // Node 36 would need a 37th character; it has no DORINFO file to read.
  Put("DORINFO[.DEF", Dorinfo({}));
  // In ASCII "[" comes right after "Z", so plain counting on from "A" would give node 36 this very
  // name. The file is there and valid, which leaves the range check as the reason for the failure.
  EXPECT_NE(ReadDorinfo(36, DorinfoVariant::Qbbs), 0);
  EXPECT_NE(ReadDorinfo(-1, DorinfoVariant::Qbbs), 0);
}

TEST_F(DorinfoTest, RbbsTakesTogglesAndLocalFlagFromTheNodeRecord) {
  struct Case {
    int node;
    const char *avail, *annoy, *local, *snoop;
    bool wantAvail, wantAnnoy, wantSnoop, wantLocal;
  };
  // A flag is read as a number and any value but zero sets it: "-1" is true, while " 0" and even
  // "-0" are false. The DORINFO file names COM1 throughout, so a local caller can only come from
  // the node record.
  const Case cases[] = {
      {1, "-1", "-1", " 0", "-1", true, true, true, false},
      {1, " 0", " 0", "-1", " 0", false, false, false, true},
      {2, " 0", "-1", "-0", " 0", false, true, false, false},
      {0, "-1", " 0", " 0", " 0", true, false, false, false},  // node 0 reads offset 128
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    CallerRecord = CallerRecordData();
    DropState = DropSession{true, false};
    Put("MESSAGES", Messages(3, c.node, c.avail, c.annoy, c.local, c.snoop));
    // Adding the node to '0' gives the right character for single-digit nodes only, which is all
    // these cases use.
    Put(std::string("DORINFO") + char('0' + c.node) + ".DEF", Dorinfo({{10, "12"}}));
    ASSERT_EQ(ReadDorinfo(c.node, DorinfoVariant::Rbbs), 0);
    EXPECT_EQ(CallerRecord.sysopAvail, c.wantAvail);
    EXPECT_EQ(CallerRecord.sysopAnnoy, c.wantAnnoy);
    EXPECT_EQ(CallerRecord.sysopSnoop, c.wantSnoop);
    EXPECT_EQ(PortInUse() ? 1 : 0, c.wantLocal ? 0 : 1);
    EXPECT_EQ(CallerRecord.graphicsMode, 12);  // the whole line for RBBS
    EXPECT_EQ(Name(), "JOHN SMITH");
  }
}

TEST_F(DorinfoTest, RbbsFailsOnAShortOrMissingMessagesFile) {
  Put("DORINFO2.DEF", Dorinfo({}));
  EXPECT_NE(ReadDorinfo(2, DorinfoVariant::Rbbs), 0);  // no MESSAGES
  std::string bytes = Messages(3, 2, "-1", "-1", " 0", "-1");
  // Leaves 383 bytes, one short of the end of node 2's record. The flags are all present, but the
  // reader wants the whole record.
  Put("MESSAGES", bytes.substr(0, 3 * 128 - 1));
  EXPECT_NE(ReadDorinfo(2, DorinfoVariant::Rbbs), 0);
  Put("MESSAGES", bytes);
  EXPECT_EQ(ReadDorinfo(2, DorinfoVariant::Rbbs), 0);
  // The same files have just been read with success, so the failure comes from the injected fault
  // on the next read alone.
  pc::test::FailNth(pc::test::DosOp::Read, 1, pc::dos::kReadFault);
  EXPECT_NE(ReadDorinfo(2, DorinfoVariant::Rbbs), 0);

  // The node record is taken before the DORINFO file is looked for: a
  // missing one still leaves the record's toggles and local flag in place.
  unlink((dir_ + "/DORINFO2.DEF").c_str());
  Put("MESSAGES", Messages(3, 2, " 0", "-1", "-1", " 0"));
  CallerRecord = CallerRecordData();
  // Snoop starts as true so that the false from the node record shows as a change even though the
  // read fails. A caller of ReadDorinfo must not take a failure to mean that the record and the
  // port are untouched.
  CallerRecord.sysopSnoop = true;
  EXPECT_NE(ReadDorinfo(2, DorinfoVariant::Rbbs), 0);
  EXPECT_FALSE(CallerRecord.sysopSnoop);
  EXPECT_TRUE(CallerRecord.sysopAnnoy);
  EXPECT_EQ(PortInUse() ? 1 : 0, 0);
}

// Without a port the reader returns 0 before it looks for MESSAGES or DORINFO1.DEF; both are
// absent here, and either would otherwise make it fail. The name stays empty and the session end
// 0.
TEST_F(DorinfoTest, NoPortMeansNothingIsRead) {
  DropState = DropSession{};
  EXPECT_EQ(ReadDorinfo(1, DorinfoVariant::Rbbs), 0);  // no file at all
  EXPECT_EQ(Name(), "");
  EXPECT_EQ(CallerRecord.sessionEnd, 0);
}

}  // namespace
