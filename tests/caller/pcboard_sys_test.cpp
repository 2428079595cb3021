// PCBOARD.SYS in the older and the version 14 layouts.
#include "caller/readers.h"
#include "drop_fixture.h"

namespace {

using droptest::kNoon;
using droptest::Name;

// A blank 128-byte record that the setters fill in place. Each setter returns the record itself,
// so calls can be chained on a temporary and the result copied into a table row within the same
// expression.
struct Record {
  std::string bytes = std::string(128, ' ');
  // Overwrites as many bytes as text has, so the record stays 128 bytes long provided the text
  // ends within it; a longer text would make the record grow.
  Record& At(size_t offset, const std::string& text) {
    bytes.replace(offset, text.size(), text);
    return *this;
  }
  // Stores the low width bytes of value, lowest first. Negative values come out in two's
  // complement: -2000 in four bytes is 30 F8 FF FF. Taking value as 64 bits keeps the shifts in
  // range for both widths used here.
  Record& Le(size_t offset, int64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return *this;
  }
};

// The flags as PCBoard writes them: display, printer, page bell, alarm.
Record Older(const std::string& name, int32_t start, int32_t allowance) {
  Record r;
  // The flags are two-character fields, "-1" for on and " 0" for off, at offsets 0, 2, 4 and 6.
  // The graphics flag at 56 has the same form. Start and allowance are 32-bit counts of seconds at
  // 72 and 76.
  r.At(0, "-1 0-1 0").At(14, name).At(56, "-1").Le(72, start, 4).Le(76, allowance, 4);
  return r;
}
Record Version14(const std::string& speed, const std::string& name, int16_t minutes) {
  Record r;
  // Here the graphics flag is one character at 11 and the time left is a 16-bit count of minutes
  // at 109. The name may take 84 to 108; the minutes are written last and would overwrite a longer
  // one.
  r.At(0, "-1 0-1 0").At(11, "Y").At(18, speed).At(84, name).Le(109, minutes, 2);
  return r;
}

using PcboardTest = droptest::DropFileTest;

// The clock stands at noon while the file says 11:00, so importTime and sessionStart must differ.
// The end is 39600 + 3600 = 43200, counted from the file's start and not from the clock.
TEST_F(PcboardTest, OlderLayoutTakesTheStartFromTheFile) {
  Put("PCBOARD.SYS", Older("JOHN SMITH", 11 * 3600, 3600).bytes);
  ASSERT_EQ(ReadPcboardSys(1, PcboardLayout::Older), 0);
  EXPECT_EQ(Name(), "JOHN SMITH");
  EXPECT_TRUE(CallerRecord.sysopSnoop);
  EXPECT_TRUE(CallerRecord.sysopAvail);
  EXPECT_FALSE(CallerRecord.sysopAnnoy);
  EXPECT_EQ(CallerRecord.graphicsMode, 2);
  EXPECT_EQ(CallerRecord.importTime, kNoon);
  EXPECT_EQ(CallerRecord.sessionStart, 11 * 3600);
  EXPECT_EQ(CallerRecord.sessionEnd, 12 * 3600);
  EXPECT_EQ(PortInUse() ? 1 : 0, 1);
}

TEST_F(PcboardTest, OlderLayoutFields) {
  struct Case {
    const char* what;
    Record record;
    const char* name;
    int16_t graphics;
    bool snoop, avail;
    int32_t end;
  };
  // A flag is off when it is exactly " 0", so "0 " still means colour. The 27-character name fills
  // offsets 14 to 40, and the "XYZ" placed at 41 must not join it. In the last row 0x7FFFFFFF + 1
  // wraps to INT32_MIN.
  const Case cases[] = {
      {"plain text, flags off", Older("ANN", 100, 50).At(0, " 0").At(4, " 0").At(56, " 0"), "ANN", 0, false, false,
       150},
      {"graphics flag other than \" 0\"", Older("ANN", 0, 0).At(56, "0 "), "ANN", 2, true, true, 0},
      {"name filling its field", Older(std::string(27, 'N'), 0, 0).At(41, "XYZ"), "NNNNNNNNNNNNNNNNNNNNNNNNNNN", 2,
       true, true, 0},
      {"name cut at CR", Older("AL\rBERT", 0, 0), "AL", 2, true, true, 0},
      {"negative allowance", Older("ANN", 1000, -2000), "ANN", 2, true, true, -1000},
      {"sums wrap in 32 bits", Older("ANN", 0x7FFFFFFF, 1), "ANN", 2, true, true, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord = CallerRecordData();
    Put("PCBOARD.SYS", c.record.bytes);
    ASSERT_EQ(ReadPcboardSys(1, PcboardLayout::Older), 0);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(CallerRecord.graphicsMode, c.graphics);
    EXPECT_EQ(CallerRecord.sysopSnoop, c.snoop);
    EXPECT_EQ(CallerRecord.sysopAvail, c.avail);
    EXPECT_EQ(CallerRecord.sessionEnd, c.end);
  }
}

TEST_F(PcboardTest, Version14Fields) {
  struct Case {
    const char* what;
    Record record;
    int16_t graphics;
    int32_t allowance;
    bool local;
  };
  // The speed field marks a local caller by the word LOCAL or Local; other mixtures of case do not
  // count. For graphics, "0" gives plain text and "N" does not. Minutes become seconds in 32 bits:
  // 32767 * 60 is 1966020.
  const Case cases[] = {
      {"remote caller", Version14("14400", "JOHN SMITH", 30), 2, 1800, false},
      {"LOCAL", Version14("LOCAL", "JOHN SMITH", 30), 2, 1800, true},
      {"Local", Version14("Local", "JOHN SMITH", 30), 2, 1800, true},
      {"LoCaL is not local", Version14("LoCaL", "JOHN SMITH", 30), 2, 1800, false},
      {"LOCA is not local", Version14("LOCA ", "JOHN SMITH", 30), 2, 1800, false},
      {"graphics N is colour", Version14("2400 ", "JOHN SMITH", 30).At(11, "N"), 2, 1800, false},
      {"graphics 0 is plain", Version14("2400 ", "JOHN SMITH", 30).At(11, "0"), 0, 1800, false},
      {"negative minutes", Version14("2400 ", "JOHN SMITH", -10), 2, -600, false},
      {"most minutes", Version14("2400 ", "JOHN SMITH", 32767), 2, 32767 * 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord = CallerRecordData();
    // A local row ends with PortInUse() false. The state from SetUp is put back so that the LoCaL
    // row, which follows two local ones, can be seen to leave the port in use.
    DropState = DropSession{true, false};
    Put("PCBOARD.SYS", c.record.bytes);
    ASSERT_EQ(ReadPcboardSys(1, PcboardLayout::Version14), 0);
    EXPECT_EQ(Name(), "JOHN SMITH");
    EXPECT_EQ(CallerRecord.graphicsMode, c.graphics);
    EXPECT_EQ(CallerRecord.importTime, kNoon);
    EXPECT_EQ(CallerRecord.sessionStart, kNoon);
    EXPECT_EQ(CallerRecord.sessionEnd - kNoon, c.allowance);
    EXPECT_EQ(PortInUse() ? 1 : 0, c.local ? 0 : 1);
  }
  // The name field is 25 characters wide: what follows it is the minutes.
  Put("PCBOARD.SYS", Version14("2400 ", std::string(25, 'W'), 0x2020).bytes);
  ASSERT_EQ(ReadPcboardSys(1, PcboardLayout::Version14), 0);
  EXPECT_EQ(Name(), std::string(25, 'W'));
}

TEST_F(PcboardTest, ShortOrMissingFileFails) {
  EXPECT_NE(ReadPcboardSys(1, PcboardLayout::Older), 0);
  // One byte short of a whole record, which both layouts must refuse.
  Put("PCBOARD.SYS", Older("ANN", 0, 0).bytes.substr(0, 127));
  EXPECT_NE(ReadPcboardSys(1, PcboardLayout::Older), 0);
  EXPECT_NE(ReadPcboardSys(1, PcboardLayout::Version14), 0);
  // Longer files (PCBoard 15 adds fields) are read for their first 128 bytes.
  unlink((dir_ + "/PCBOARD.SYS").c_str());
  // The local word shows that the record was really taken from the lower-case file: PortInUse()
  // turns false, which a bare success code would not prove.
  Put("pcboard.sys", Version14("Local", "ANN", 5).bytes + std::string(100, 'x'));
  EXPECT_EQ(ReadPcboardSys(1, PcboardLayout::Version14), 0);
  EXPECT_EQ(PortInUse() ? 1 : 0, 0);
}

}  // namespace
