// A DOS program's run as VYX lays it out: which files are DOS programs, the
// DOS paths the emulator is given, and the settings it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos/dos_door.h"
#include "pc/dos/dos_door_plan.h"
#include "pc/dos/null_modem_escapes.h"
#include "tests/support/scratch_dir.h"

using testsupport::Scratch;

namespace {

// The cases stand on the edges of the 8.3 form: "12345678.123" passes, while a ninth character or
// a fourth in the extension fails. A dot must have something on both sides and come once at most.
// Case does not matter.
TEST(DosDoor, ShortNamesAreThoseTheEmulatorShowsUnchanged) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"GAME.EXE", true}, {"game.exe", true}, {"DOORS", true}, {"A", true}, {"12345678.123", true},
      {"$TMP_(1)", true}, {"123456789", false}, {"GAME.EXEC", false}, {"A.B.C", false}, {"GAME.", false},
      {".PROFILE", false}, {"MY GAME", false}, {"A+B.EXE", false}, {"A;B", false}, {"CAF\xc9", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::dos::IsShortName(c.name), c.ok) << c.name;
}

TEST(DosDoor, DosPathsOnTheMappedDrives) {
  // The roots nest, so a path can lie under several drives at once. "/srv/bbsx/game.exe" starts
  // with the letters of C:'s root but must go to E:, since a root matches whole directory names.
  std::vector<pc::dos::DoorDrive> drives{{'C', "/srv/bbs"}, {'D', "/srv/bbs/files"}, {'E', "/"}};
  struct Case {
    const char* host;
    const char* dos;
    const char* longName;
  } cases[] = {
      {"/srv/bbs/doors/game.exe", "C:\\DOORS\\GAME.EXE", ""},
      // The longest root that holds the path wins.
      {"/srv/bbs/files/new/a.zip", "D:\\NEW\\A.ZIP", ""},
      {"/srv/bbs", "C:\\", ""},
      {"/srv/bbsx/game.exe", "E:\\SRV\\BBSX\\GAME.EXE", ""},
      {"/srv/bbs/Long Doors/game.exe", "", "Long Doors"},
  };
  for (const Case& c : cases) {
    std::string longName;
    // A part that is no short name makes the DOS path empty and is handed back in longName, as
    // "Long Doors" is.
    EXPECT_EQ(pc::dos::DosPathOn(drives, c.host, &longName), c.dos) << c.host;
    EXPECT_EQ(longName, c.longName) << c.host;
  }
  std::string longName;
  // A path under no drive is empty too, but longName stays empty, which tells this failure from a
  // long name.
  EXPECT_EQ(pc::dos::DosPathOn({{'C', "/srv/bbs"}}, "/home/game.exe", &longName), "");
  EXPECT_EQ(longName, "");
}

TEST(DosDoor, DosProgramsByNameOrHeaderNeverWhatTheHostRuns) {
  Scratch s;
  struct Case {
    const char* name;
    const char* bytes;
    bool dos;
  } cases[] = {
      {"GAME.COM", "\xb4\x4c\xcd\x21", true},
      {"game.com", "", true},
      {"GAME.EXE", "MZ\x90\x00", true},
      {"GAME", "MZ", true},
      {"TOOL.COM", "\x7f" "ELF\x02\x01", false},
      {"RUN.COM", "#!/bin/sh\n", false},
      {"TEXT.EXE", "hello", false},
      {"COM", "hello", false},
  };
  for (const Case& c : cases) {
    s.Write(c.name, c.bytes);
    EXPECT_EQ(pc::dos::IsDosProgram(s / c.name), c.dos) << c.name;
  }
}

TEST(DosDoor, SettingsMountTheDrivesLockThenStartThroughTheLauncher) {
  pc::dos::DoorPlan plan;
  plan.drives = {{'C', "/srv/bbs"}, {'F', "/srv/files"}};
  plan.helper = 'Y';
  plan.port = 2;
  std::string conf = pc::dos::DoorConfig(plan, "/tmp/vyx-dos-x", 40000);
  // Port 2 puts the null modem on serial2 and disables the other three; 40000 is the TCP port it
  // is given.
  EXPECT_NE(conf.find("serial1=disabled\nserial2=nullmodem server:127.0.0.1 port:40000 usedtr:1 transparent:0\n"
                      "serial3=disabled\nserial4=disabled\n"),
            std::string::npos);
  // The mounts must come before secure mode, which refuses further ones. The launcher comes last
  // before exit, so the emulator closes when it returns.
  EXPECT_NE(conf.find("[autoexec]\n@echo off\nmount C \"/srv/bbs\"\nmount F \"/srv/files\"\n"
                      "mount Y \"/tmp/vyx-dos-x\"\nconfig -securemode\nY:\\VYXFOSSL.COM 2\nY:\\VYXLAUNC.COM\nexit\n"),
            std::string::npos);
  EXPECT_NE(conf.find("nosound=true"), std::string::npos);
  EXPECT_NE(conf.find("[render]\nframeskip=10\n"), std::string::npos);
  // The autoexec is the last section: nothing of VYX's comes after it.
  EXPECT_EQ(conf.find('[', conf.find("[autoexec]") + 1), std::string::npos);

  plan.program = "C:\\DOORS\\GAME.EXE";
  plan.start = "C:\\DOORS";
  plan.tail = "/N:1  X";
  // Four lines ending in CR LF: program, start directory, tail and port. The tail keeps both of
  // its spaces.
  EXPECT_EQ(pc::dos::ProgramText(plan), "C:\\DOORS\\GAME.EXE\r\nC:\\DOORS\r\n/N:1  X\r\n2\r\n");
}

// What the program sends, cut into reads at every place: its data comes out
// whole, a DTR drop ends it, RTS or break alone does not.
TEST(DosDoor, TheLinksEscapesAreUndoneAcrossReads) {
  struct Case {
    std::string raw;
    std::string data;
    bool linked;
  };
  // 0xFF opens an escape: a second 0xFF is one data byte, otherwise bit 0 is RTS, bit 1 DTR and
  // bit 2 a break. The last case gives its length because it holds a zero byte.
  const Case cases[] = {
      {"\xff\x03" "ab\xff\xff" "c", "ab\xff" "c", true},
      {"a\xff\x02" "b\xff\x06" "c\xff\x07", "abc", true},  // RTS alone dropped, a break: no hang-up
      {"ab\xff\x01" "cd", "ab", false},                      // DTR dropped, RTS up
      {std::string("\xff\xff\xff\x00x", 5), "\xff", false},
  };
  for (const Case& c : cases) {
    // Both ends are included, so either half may be empty. A cut between 0xFF and its code makes
    // the decoder carry the open escape into the next Take.
    for (size_t cut = 0; cut <= c.raw.size(); ++cut) {
      pc::dos::LinkDecoder decoder;
      std::string data;
      bool linked = decoder.Take(c.raw.data(), cut, &data);
      // Cut "ab\xff\x01" "cd" at 4 and the first Take ends the link; cut it at 3 and the second
      // must itself stop before "cd".
      if (linked) linked = decoder.Take(c.raw.data() + cut, c.raw.size() - cut, &data);
      EXPECT_EQ(data, c.data) << "cut at " << cut;
      EXPECT_EQ(linked, c.linked) << "cut at " << cut;
    }
  }
  std::string out;
  for (uint8_t b : {0x41, 0xFF, 0x00, 0xFF}) pc::dos::PutForLink(b, &out);
  // Just the 0xFF bytes are doubled, so four bytes become six; the zero goes out as it is.
  EXPECT_EQ(out, std::string("A\xff\xff\x00\xff\xff", 6));
}

TEST(DosDoor, TheSysopsSettingsLoseOnlyTheirStartUpCommands) {
  // The section name matches in any case, and the cut ends at the next header even when that is
  // indented. The last line gains the newline it lacked.
  EXPECT_EQ(pc::dos::WithoutAutoexec("[cpu]\ncycles=3000\n[AutoExec]\nmount d /\nd:\n  [dos]\nems=false"),
            "[cpu]\ncycles=3000\n  [dos]\nems=false\n");
  EXPECT_EQ(pc::dos::WithoutAutoexec("[autoexec]\r\nmount d /\r\n"), "");
}

}  // namespace
