// doscmd run as COMSPEC runs it: doscmd /c LINE in a directory of real files.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tests/support/run_program.h"

using testsupport::Run;
using testsupport::RunResult;
using testsupport::Scratch;

namespace {

// Each call starts a new doscmd process, so the current directory, the ECHO state and SET values
// end with it; only the files in the scratch directory carry over to the next call. That directory
// is both the starting directory and drive T:, so A.TXT and T:\A.TXT are the same file.
RunResult Dos(const Scratch& s, const std::string& line, const std::string& input = "") {
  return Run(testsupport::BinaryPath("doscmd"), {"/c", line}, s.path(), input,
             {"VYX_DRIVE_T=" + s.path()});
}

// Lines fed to the interactive interpreter, for what must last from one
// command to the next (the environment, the ECHO state).
RunResult Session(const Scratch& s, const std::string& lines) {
  // Without /c the interpreter takes its lines from standard input. The typed lines show up in the
  // output along with the answers, so callers look for a part of it with Contains instead of
  // comparing the whole.
  return Run(testsupport::BinaryPath("doscmd"), {}, s.path(), lines, {"VYX_DRIVE_T=" + s.path()});
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(Dir, ListsHeaderEntriesAndTotals) {
  Scratch s;
  // 1234 + 2 + 0 bytes make the 1,236 of the totals line: the total has a thousands separator, the
  // entry's own size has none.
  s.Write("README.TXT", std::string(1234, 'x'));
  s.Write("a.b", "12");
  // Too long for the name and extension columns, so the entry shows it whole, with no split at the
  // dot.
  s.Write("a much longer host name.text", "");
  // Neither listed nor counted: it would make the count below 7 and raise the byte total.
  s.Write(".hidden", "secret");
  s.MakeDir("SUB");
  auto r = Dos(s, "dir");
  EXPECT_EQ(r.status, 0);
  // The scratch directory is drive T:'s root.
  EXPECT_EQ(r.out.substr(0, r.out.find("Serial")), " Volume in drive T has no label\r\n Volume ");
  // The number itself is left open; only the text before it is fixed.
  EXPECT_TRUE(Contains(r.out, " Serial Number is "));
  EXPECT_TRUE(Contains(r.out, "\r\n Directory of T:\\\r\n\r\n"));
  EXPECT_TRUE(Contains(r.out, "\r\nREADME   TXT      1234 "));
  EXPECT_TRUE(Contains(r.out, "\r\na        b           2 "));
  EXPECT_TRUE(Contains(r.out, "\r\na much longer host name.text         0 "));
  EXPECT_TRUE(Contains(r.out, "\r\nSUB          <DIR>     "));
  // The drive's root lists .. as well, and it counts as one of the 6 entries.
  EXPECT_TRUE(Contains(r.out, "\r\n..           <DIR>     "));
  EXPECT_FALSE(Contains(r.out, "hidden"));
  // ., .., SUB and the three files; the bytes of the files only.
  EXPECT_TRUE(Contains(r.out, "\r\n        6 file(s)          1,236 bytes\r\n"));
  // Free space depends on the host's disk, so only the words after the figure are checked.
  EXPECT_TRUE(Contains(r.out, " bytes free\r\n"));
}

TEST(Dir, SelectsByPatternDirectoryAndName) {
  Scratch s;
  s.Write("ONE.TXT", "1");
  s.Write("TWO.DAT", "2");
  // A name without an extension beside ONE.TXT, so that DIR ONE has two files to find.
  s.Write("ONE", "3");
  s.MakeDir("SUB");
  s.Write("SUB/INNER.TXT", "4");
  struct Case { const char* line; std::vector<std::string> names; };
  const Case cases[] = {
      {"DIR *.TXT /B", {"ONE.TXT"}},
      {"DIR ONE/B", {"ONE", "ONE.TXT"}},         // a missing extension means any
      {"DIR SUB /B", {"INNER.TXT"}},             // a directory means its files
      {"DIR T:\\SUB\\ /B", {"INNER.TXT"}},
      {"dir t:\\sub\\*.txt/b", {"INNER.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string expected;
    // The whole output is compared, so this also fixes the order (ONE before ONE.TXT, though
    // created after it) and that /B drops the header and the totals.
    for (const std::string& n : c.names) expected += n + "\r\n";
    EXPECT_EQ(Dos(s, c.line).out, expected);
  }
  // A pattern without a match still gets its header and counts as a command that ran: status 0.
  auto none = Dos(s, "DIR *.XYZ");
  EXPECT_EQ(none.status, 0);
  EXPECT_TRUE(Contains(none.out, " Directory of "));
  EXPECT_TRUE(Contains(none.out, "\r\n\r\nFile not found\r\n"));
}

TEST(Type, StopsAtCtrlZAndMendsBareLineFeedsOnlyOnDevices) {
  Scratch s;
  // The h after \x1A ends the hex escape. A tail starting with a digit or a letter from a to f
  // would be read as part of the escape.
  s.Write("DOS.TXT", "one\r\ntwo\r\n\x1Ahidden tail");
  s.Write("host.txt", "a\nb\n");
  EXPECT_EQ(Dos(s, "TYPE DOS.TXT").out, "one\r\ntwo\r\n");
  EXPECT_EQ(Dos(s, "type host.txt").out, "a\r\nb\r\n");
  // The same file as above, now sent to a file: its bytes arrive unchanged, without the carriage
  // returns the console got.
  EXPECT_EQ(Dos(s, "TYPE host.txt >COPY.TXT").out, "");
  EXPECT_EQ(s.Read("COPY.TXT"), "a\nb\n");
  EXPECT_EQ(Dos(s, "TYPE MISSING.TXT").out, "File not found\r\n");
  EXPECT_EQ(Dos(s, "TYPE").out, "Required parameter missing\r\n");
}

TEST(Copy, FilesWildCardsTemplatesAndJoins) {
  Scratch s;
  s.Write("A.TXT", "alpha");
  s.Write("B.TXT", "beta");
  s.MakeDir("OUT");
  // Access and modification time, both far in the past, so a copy stamped with the present time
  // would fail the check below.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, (s / "A.TXT").c_str(), old, 0);

  EXPECT_EQ(Dos(s, "COPY A.TXT AC.TXT").out, "        1 file(s) copied\r\n");
  EXPECT_EQ(s.Read("AC.TXT"), "alpha");
  struct stat copied;
  stat((s / "AC.TXT").c_str(), &copied);
  EXPECT_EQ(copied.st_mtime, 1000000000);  // the date goes with the file

  // AC.TXT from the first copy is there too, but ? stands for one character at most, so only A.TXT
  // and B.TXT go. OUT is a directory, so each file keeps its name.
  EXPECT_EQ(Dos(s, "COPY ?.TXT OUT").out, "A.TXT\r\nB.TXT\r\n        2 file(s) copied\r\n");
  EXPECT_EQ(s.Read("OUT/B.TXT"), "beta");
  // The * in the target is filled from each source's name: A.TXT becomes A.BAK.
  Dos(s, "COPY OUT\\*.TXT OUT\\*.BAK");
  EXPECT_EQ(s.Read("OUT/A.BAK"), "alpha");
  // Several sources with one plain file as the target are joined: both names are listed, but the
  // count is 1, for the one file made.
  EXPECT_EQ(Dos(s, "COPY ?.TXT ALL.DAT").out, "A.TXT\r\nB.TXT\r\n        1 file(s) copied\r\n");
  EXPECT_EQ(s.Read("ALL.DAT"), "alphabeta");

  // Names are compared without regard to case, so a.txt is the source itself. The refusal must
  // come before the target is emptied, which the unchanged content shows.
  EXPECT_EQ(Dos(s, "COPY A.TXT a.txt").out, "File cannot be copied onto itself\r\n        0 file(s) copied\r\n");
  EXPECT_EQ(s.Read("A.TXT"), "alpha");
  EXPECT_EQ(Dos(s, "COPY NONE.TXT X").out, "File not found - NONE.TXT\r\n        0 file(s) copied\r\n");
  EXPECT_FALSE(s.Exists("X"));
}

TEST(Copy, JoinsSourcesAsText) {
  // Each source of a join is text up to its Ctrl-Z; joined onto the first
  // source, the others follow its text, not its Ctrl-Z.
  struct Case { const char* line; const char* file; const char* joined; };
  // With no target the first source receives the join. With a directory as the target the result
  // takes the first source's name, and a source named twice is read twice, hence one, two, one.
  const Case cases[] = {
      {"COPY A.TXT + B.TXT C.TXT", "C.TXT", "one\r\ntwo\r\n"},
      {"COPY A.TXT+B.TXT", "A.TXT", "one\r\ntwo\r\n"},
      {"COPY A.TXT+B.TXT+A.TXT SUB", "SUB/A.TXT", "one\r\ntwo\r\none\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh directory for each case, because the second one rewrites A.TXT.
    Scratch s;
    s.MakeDir("SUB");
    s.Write("A.TXT", "one\r\n\x1A");
    s.Write("B.TXT", "two\r\n");
    auto r = Dos(s, c.line);
    EXPECT_TRUE(Contains(r.out, "        1 file(s) copied\r\n")) << r.out;
    EXPECT_EQ(s.Read(c.file), c.joined);
  }
  Scratch s;
  // Only the first missing source is reported, and no empty target is left behind.
  EXPECT_EQ(Dos(s, "COPY X+Y Z").out, "File not found - X\r\n        0 file(s) copied\r\n");
  EXPECT_FALSE(s.Exists("Z"));
}

TEST(Copy, ConsoleAsSourceEndsAtCtrlZ) {
  Scratch s;
  // The typed text is not part of the output, unlike the answer to DEL's question. What follows
  // the Ctrl-Z is dropped, and the Ctrl-Z itself is not stored.
  auto r = Dos(s, "COPY CON NOTE.TXT", "typed text\r\n\x1Anot this");
  EXPECT_EQ(r.out, "        1 file(s) copied\r\n");
  EXPECT_EQ(s.Read("NOTE.TXT"), "typed text\r\n");
}

TEST(Del, NamesWildCardsAndWhatStays) {
  Scratch s;
  s.Write("ONE.BAK", "");
  s.Write("TWO.BAK", "");
  s.Write("KEEP.TXT", "");
  // Mode 0444 is how a host file becomes read-only for doscmd.
  s.Write("LOCKED.BAK", "", 0444);
  s.Write(".hidden.BAK", "");
  // A file that cannot be deleted does not stop the others. With a wild card the message names the
  // file; for a single name, as with ERASE below, it does not.
  EXPECT_EQ(Dos(s, "DEL *.BAK").out, "Access denied - LOCKED.BAK\r\n");
  EXPECT_FALSE(s.Exists("ONE.BAK"));
  EXPECT_FALSE(s.Exists("TWO.BAK"));
  EXPECT_TRUE(s.Exists("KEEP.TXT"));
  EXPECT_TRUE(s.Exists("LOCKED.BAK"));
  // The pattern would fit this name, but names with a leading dot are passed over, as in DIR.
  EXPECT_TRUE(s.Exists(".hidden.BAK"));
  EXPECT_EQ(Dos(s, "ERASE LOCKED.BAK").out, "Access denied\r\n");
  EXPECT_EQ(Dos(s, "delete KEEP.TXT").out, "");
  EXPECT_FALSE(s.Exists("KEEP.TXT"));
  EXPECT_EQ(Dos(s, "DEL NONE.*").out, "File not found\r\n");
  EXPECT_EQ(Dos(s, "DEL").out, "Required parameter missing\r\n");
}

TEST(Del, EveryFileOnlyAfterYes) {
  // The answer is echoed after the question, so each expected output holds the typed text too. An
  // answer that is neither yes nor no brings back the second line only, and end of input counts as
  // no.
  const std::string question = "All files in directory will be deleted!\r\nAre you sure (Y/N)?";
  struct Case { const char* line; const char* input; bool deleted; std::string out; };
  const Case cases[] = {
      {"DEL *.*", "n\r\n", false, question + "n\r\n"},
      {"DEL *.*", "", false, question + "\r\n"},  // no answer is no
      {"DEL *.*", "what\r\ny\r\n", true, question + "what\r\nAre you sure (Y/N)?y\r\n"},
      {"DEL DIR", "Y\n", true, question + "Y\r\n"},  // a directory means all its files
      {"ERASE DIR\\*", "y\n", true, question + "y\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.input);
    Scratch s;
    s.MakeDir("DIR");
    s.Write("DIR/F1.TXT", "");
    s.Write("DIR/F2", "");
    std::string line = c.line;
    // The cases written as DEL *.* run against DIR like the others, so the same two files and the
    // same checks serve every case.
    if (line == "DEL *.*") line = "DEL DIR\\*.*";
    auto r = Dos(s, line, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(!s.Exists("DIR/F1.TXT") && !s.Exists("DIR/F2"), c.deleted);
    // Naming a directory deletes its files, never the directory itself.
    EXPECT_TRUE(s.Exists("DIR"));
  }
}

TEST(Ren, RenamesByTemplateAndRefusesDuplicates) {
  Scratch s;
  s.Write("A.TXT", "a");
  s.Write("B.TXT", "b");
  s.Write("KEEP.DAT", "k");
  // The steps build on one another: the A.OLD and B.OLD made here are the sources of the renames
  // below.
  EXPECT_EQ(Dos(s, "REN *.TXT *.OLD").out, "");
  EXPECT_EQ(s.Read("A.OLD"), "a");
  EXPECT_EQ(s.Read("B.OLD"), "b");
  EXPECT_EQ(Dos(s, "RENAME A.OLD NEW.DAT").out, "");
  EXPECT_EQ(s.Read("NEW.DAT"), "a");
  // An existing target is not overwritten. The same message serves for a missing source, so only
  // the content of KEEP.DAT shows which file survived.
  EXPECT_EQ(Dos(s, "REN B.OLD KEEP.DAT").out, "Duplicate file name or file not found\r\n");
  EXPECT_EQ(s.Read("KEEP.DAT"), "k");
  EXPECT_EQ(Dos(s, "REN NONE.TXT X.TXT").out, "Duplicate file name or file not found\r\n");
  // The new name may not carry a path: REN does not move files between directories.
  EXPECT_EQ(Dos(s, "REN B.OLD SUB\\B.OLD").out, "Invalid parameter\r\n");
}

TEST(Directories, MakeRemoveAndChange) {
  Scratch s;
  struct Case { const char* line; const char* out; };
  // The order matters, since each line works on the directories the earlier ones left: NEW cannot
  // be made twice, cannot be removed while INNER is in it, and cannot be removed twice.
  const Case cases[] = {
      {"MD NEW", ""},
      {"MKDIR NEW", "Unable to create directory\r\n"},
      {"MD NEW\\INNER", ""},
      {"RD NEW", "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"RMDIR NEW\\INNER", ""},
      {"RD NEW", ""},
      {"RD NEW", "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"CD NOWHERE", "Invalid directory\r\n"},
      {"CHDIR", "@\r\n"},
      {"CD..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string expected = c.out;
    // The @ marks the one case that prints the current directory. Reading expected[0] is valid for
    // an empty string too: it gives the terminating null character.
    if (expected[0] == '@') expected = "T:\\\r\n";
    EXPECT_EQ(Dos(s, c.line).out, expected);
  }
  EXPECT_FALSE(s.Exists("NEW"));
  // A change of directory lasts for the rest of the interpreter's run.
  s.MakeDir("SUB");
  // The CD in the expected text is the echoed input line; the path after it is the answer.
  auto r = Session(s, "ECHO OFF\nCD SUB\nCD\n");
  EXPECT_TRUE(Contains(r.out, "CD\r\nT:\\SUB\r\n"));
}

TEST(Echo, TextStateAndDelimiters) {
  Scratch s;
  struct Case { const char* line; const char* out; };
  // Exactly one delimiter after ECHO is dropped, so of two blanks one is printed. A dot as the
  // delimiter makes the rest plain text: ECHO.off prints off and leaves the state alone.
  // Characters special to a host shell come out as written.
  const Case cases[] = {
      {"ECHO hello world", "hello world\r\n"},
      {"echo  two blanks", " two blanks\r\n"},
      {"ECHO.", "\r\n"},
      {"ECHO", "ECHO is on\r\n"},
      {"ECHO   ", "ECHO is on\r\n"},
      {"ECHO OFF", ""},
      {"ECHO.off", "off\r\n"},
      {"ECHO a;b && c | d `id` $(id)", "a;b && c | d `id` $(id)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = Dos(s, c.line);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
  }
  // This needs a session, as the OFF state would end with a /c run.
  EXPECT_TRUE(Contains(Session(s, "ECHO OFF\nECHO\n").out, "ECHO is off\r\n"));
}

TEST(Environment, SetPathAndPromptTakeValuesAsWritten) {
  Scratch s;
  // The first PATH shows the inherited value; PATH ; clears it, so the second one says No Path.
  // SET turns the name into capitals (Door becomes DOOR) but keeps the value as typed. SET with a
  // word and no equals sign gives the syntax error.
  auto r = Session(s, "SET Door=a;b&&c|d`id`$(id)>x\nSET\nPATH\nPATH ;\nPATH\nSET NOEQUALS\n");
  // The > in a SET value is a redirection on DOS too: the value ends there.
  EXPECT_TRUE(Contains(r.out, "\r\nDOOR=a;b&&c|d`id`$(id)\r\n"));
  // The redirection cut from the SET line was really carried out.
  EXPECT_TRUE(s.Exists("x"));
  EXPECT_TRUE(Contains(r.out, "\r\nNo Path\r\n"));
  EXPECT_TRUE(Contains(r.out, "Syntax error\r\n"));
  EXPECT_FALSE(s.Exists("id"));
  EXPECT_EQ(Dos(s, "VER").out, "\r\nVYX doscmd Version 2.10\r\n\r\n");
}

TEST(Redirection, ToFilesAppendsAndReadsInput) {
  Scratch s;
  s.MakeDir("D");
  s.Write("D/F.TXT", "");
  s.Write("YES.TXT", "y\r\n");
  // Only the redirection itself is taken out of the line. Here no blank precedes it, so the text
  // is first; in the next line the blank before >> stays and is written after second.
  EXPECT_EQ(Dos(s, "ECHO first>OUT.TXT").out, "");
  EXPECT_EQ(Dos(s, "ECHO second >> OUT.TXT").out, "");
  EXPECT_EQ(s.Read("OUT.TXT"), "first\r\nsecond \r\n");
  // The answer comes from the file and is echoed just as a typed one would be.
  EXPECT_EQ(Dos(s, "DEL D\\*.* <YES.TXT").out, "All files in directory will be deleted!\r\nAre you sure (Y/N)?y\r\n");
  EXPECT_FALSE(s.Exists("D/F.TXT"));
  EXPECT_EQ(Dos(s, "ECHO gone >NUL").out, "");
  EXPECT_EQ(Dos(s, "ECHO shown >CON:").out, "shown \r\n");
  // COM0: leads to the local console. Two blanks remain, one from before each redirection.
  EXPECT_EQ(Dos(s, "ECHO local >COM0: <COM0:").out, "local  \r\n");
  // A missing input stops the line before it runs: status 1, and the output file named earlier in
  // the line does not exist afterwards.
  auto missing = Dos(s, "ECHO x >NEVER.TXT <MISSING.TXT");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "File not found\r\n");
  EXPECT_FALSE(s.Exists("NEVER.TXT"));
  // A redirection without a name also keeps the line from running.
  EXPECT_EQ(Dos(s, "ECHO x >").status, 1);
}

TEST(Redirection, OnlyTheLastOfEachDirectionIsEverOpened) {
  // The door appends ">COM1: <COM1:"-style redirection to a line whose text
  // may come from a caller; nothing before it may touch a file.
  Scratch s;
  s.Write("USERS.DAT", "precious");
  s.Write("ANSWER.TXT", "y\r\n");
  // The five blanks after x are the ones that stood before the five redirections. USERS.DAT is
  // neither emptied by the > nor extended by the >>, and NEW.DAT is not created.
  auto r = Dos(s, "ECHO x >USERS.DAT >>T:\\USERS.DAT >NEW.DAT >CON: <CON:");
  EXPECT_EQ(r.out, "x     \r\n");
  EXPECT_EQ(s.Read("USERS.DAT"), "precious");
  EXPECT_FALSE(s.Exists("NEW.DAT"));
  // An earlier input is never read, so a missing one does not matter.
  s.MakeDir("D");
  s.Write("D/F", "");
  // The last input supplies the yes, so the deletion goes ahead.
  Dos(s, "DEL D\\*.* <MISSING <ANSWER.TXT");
  EXPECT_FALSE(s.Exists("D/F"));
  Dos(s, "TYPE ANSWER.TXT >USERS.DAT >NUL");
  EXPECT_EQ(s.Read("USERS.DAT"), "precious");
}

TEST(CommandLine, OnlyInternalCommandsRun) {
  Scratch s;
  // Status 1 means that the line did not run. EXIT belongs here because it is no command under /c.
  // The file P would appear if a host shell had seen the second line.
  for (const char* line : {"ls", "sh -c 'echo pwned > P'", "/bin/true", "EXIT"}) {
    SCOPED_TRACE(line);
    auto r = Dos(s, line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Bad command or file name\r\n");
  }
  EXPECT_FALSE(s.Exists("P"));
  // A command that reports a failure has still run.
  EXPECT_EQ(Dos(s, "TYPE NONE").status, 0);
  EXPECT_EQ(Dos(s, "").status, 0);
  EXPECT_EQ(Dos(s, "REM > NOT.TXT anything").out, "");
}

TEST(Redirection, ComDeviceIsTheCallersLine) {
  // The caller's line as a door hands it over: an inherited descriptor
  // named by VYX_COM1.
  Scratch s;
  s.MakeDir("D");
  s.Write("D/F.TXT", "");
  int sv[2];
  // sv[1] is the end doscmd inherits as COM1:, sv[0] the caller's end, which the test keeps.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // Written before doscmd starts, the answer waits in the socket until DEL asks. A lone carriage
  // return is enough to end it.
  ASSERT_EQ(write(sv[0], "y\r", 2), 2);
  auto r = testsupport::Run(testsupport::BinaryPath("doscmd"), {"/c", "DEL D\\*.*  >COM1: <COM1:"}, s.path(), "",
               {"VYX_COM1=fd:" + std::to_string(sv[1])});
  // The test's own copy must be closed before the reading loop: while it is open, the read on
  // sv[0] would wait for more and never report the end.
  close(sv[1]);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");  // nothing on the local console
  std::string line;
  char buffer[256];
  ssize_t n;
  while ((n = read(sv[0], buffer, sizeof buffer)) > 0) line.append(buffer, n);
  close(sv[0]);
  EXPECT_EQ(line, "All files in directory will be deleted!\r\nAre you sure (Y/N)?y\r\n");
  EXPECT_FALSE(s.Exists("D/F.TXT"));

  // A COM port with nothing plugged in: the line does not run.
  auto none = Dos(s, "ECHO x >COM2:");
  // No variable names COM2 here, so opening it fails as creating a file would.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "File creation error\r\n");
}

namespace {

// A BBS directory mapped as drive T:, a host directory beside it, and the
// interpreter run in T:\SUB.
struct Confined {
  Scratch s;
  // Must stay below s, because members are initialized in the order of their declaration and this
  // one uses s.path().
  std::string root = s.path() + "/bbs";
  Confined() {
    s.MakeDir("bbs/SUB");
    s.MakeDir("outside");
    s.Write("outside/SECRET.TXT", "secret");
    s.Write("bbs/ROOT.TXT", "root");
  }
  // Starts one level below the drive's root, so a single .. is still on the drive, while ..\..
  // would lead to the host directory that holds bbs and outside if nothing stopped it.
  RunResult Dos(const std::string& line, const std::string& input = "") const {
    return testsupport::Run(testsupport::BinaryPath("doscmd"), {"/c", line}, root + "/SUB", input,
               {"VYX_DRIVE_T=" + root});
  }
};

}  // namespace

TEST(WildCards, EveryCommandReadsThemAsDos) {
  // Each line runs on a fresh directory of these names; what stays (or what
  // DIR lists) shows what the pattern matched.
  const std::vector<std::string> names = {"README", "A.TXT", "AB.DAT", "a.tar.gz", "LONGNAME.TEXT"};
  struct Case { const char* line; std::vector<std::string> matched; };
  // In A?.* the ? may also match nothing, so A.TXT fits, but a.tar.gz does not: the extension
  // begins at the last dot, which leaves the base a.tar. Extensions are not cut to three letters,
  // so *.TEX misses LONGNAME.TEXT.
  const Case cases[] = {
      {"DIR *. /B", {"README"}},
      {"DIR README /B", {"README"}},  // no dot: README.*
      {"DIR A?.* /B", {"A.TXT", "AB.DAT"}},
      {"DIR *.T?T /B", {"A.TXT"}},
      {"DIR *.GZ /B", {"a.tar.gz"}},
      {"DIR *.TEX /B", {}},
      {"DEL *.", {"README"}},
      {"DEL A?.*", {"A.TXT", "AB.DAT"}},
      {"DEL *.TEXT", {"LONGNAME.TEXT"}},
      {"REN *. *.OLD", {"README"}},
      {"COPY *. OUT", {"README"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Scratch s;
    for (const std::string& n : names) s.Write(n, n);
    s.MakeDir("OUT");
    auto r = Dos(s, c.line);
    std::string line = c.line;
    for (const std::string& n : names) {
      bool matched = std::find(c.matched.begin(), c.matched.end(), n) != c.matched.end();
      SCOPED_TRACE(n);
      if (line.rfind("DIR", 0) == 0) {
        // With /B each name ends its line, so the line end rules out a match on the mere beginning
        // of a longer name.
        EXPECT_EQ(Contains(r.out, n + "\r\n"), matched) << r.out;
      } else if (line.rfind("DEL", 0) == 0) {
        EXPECT_EQ(s.Exists(n), !matched);
      } else if (line.rfind("REN", 0) == 0) {
        EXPECT_EQ(s.Exists(n), !matched);
        // Appending .OLD to the full name gives the right target only because the one matched
        // name, README, has no extension to replace.
        EXPECT_EQ(s.Exists(n + ".OLD"), matched);
      } else {
        EXPECT_EQ(s.Exists("OUT/" + n), matched);
      }
    }
  }
}

TEST(Paths, NoCommandReachesAboveTheDrivesRoot) {
  struct Case { const char* line; const char* out; };
  // A .. at the drive's root stays there. From T:\SUB, ..\..\outside therefore means T:\outside,
  // which does not exist, while ..\..\..\ROOT.TXT is found as T:\ROOT.TXT.
  const Case cases[] = {
      {"TYPE T:\\..\\outside\\SECRET.TXT", "File not found\r\n"},
      {"TYPE ..\\..\\outside\\SECRET.TXT", "File not found\r\n"},
      {"TYPE \\..\\ROOT.TXT", "root"},
      {"TYPE ..\\..\\..\\ROOT.TXT", "root"},
      {"DEL ..\\..\\outside\\*.*", "All files in directory will be deleted!\r\nAre you sure (Y/N)?y\r\nFile not found\r\n"},
      {"COPY ..\\..\\outside\\SECRET.TXT", "File not found - ..\\..\\outside\\SECRET.TXT\r\n        0 file(s) copied\r\n"},
      {"COPY T:\\ROOT.TXT ..\\..\\outside\\COPIED.TXT", "File creation error\r\n        0 file(s) copied\r\n"},
      {"MD ..\\..\\outside\\MADE", "Unable to create directory\r\n"},
      {"ECHO x >..\\..\\outside\\ECHOED.TXT", "File creation error\r\n"},
      {"DIR ..\\..\\outside", " Volume"},
      {"CD ..\\..\\..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Confined t;
    auto r = t.Dos(c.line, "y\r\n");  // DEL's question answered yes
    // Only as much of the output as the case gives is compared, since DIR goes on with figures
    // that vary from host to host.
    EXPECT_EQ(r.out.substr(0, strlen(c.out)), c.out);
    EXPECT_EQ(t.s.Read("outside/SECRET.TXT"), "secret");
    EXPECT_FALSE(t.s.Exists("outside/COPIED.TXT"));
    EXPECT_FALSE(t.s.Exists("outside/MADE"));
    EXPECT_FALSE(t.s.Exists("outside/ECHOED.TXT"));
    EXPECT_FALSE(Contains(r.out, t.s.path())) << r.out;  // no host path in any header
  }
  Confined t;
  auto dir = t.Dos("DIR ..");
  EXPECT_TRUE(Contains(dir.out, " Directory of T:\\\r\n")) << dir.out;
  // The second .. has no effect, so this lists the root itself.
  EXPECT_TRUE(Contains(t.Dos("DIR ..\\.. /B").out, "ROOT.TXT\r\n"));
}

TEST(Paths, EachDriveHasItsOwnCurrentDirectory) {
  Scratch s;
  s.MakeDir("t/SUB");
  s.MakeDir("u/WORK");
  // CD U:\WORK sets the directory of U: without leaving T:, so the plain CD after it still answers
  // T:\. CD U: with no path only reports, and Q: is not mapped.
  auto r = testsupport::Run(testsupport::BinaryPath("doscmd"), {}, s.path() + "/t",
               "ECHO OFF\nCD U:\\WORK\nCD\nCD U:\nCD Q:\nCD SUB\nCD\n",
               {"VYX_DRIVE_T=" + s.path() + "/t", "VYX_DRIVE_U=" + s.path() + "/u"});
  EXPECT_TRUE(Contains(r.out, "CD\r\nT:\\\r\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "CD U:\r\nU:\\WORK\r\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "CD Q:\r\nInvalid drive specification\r\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "CD\r\nT:\\SUB\r\n")) << r.out;
}

TEST(ReadOnly, CopyAndRedirectionSayAccessDenied) {
  // Root included: the host's permissions would not stop it.
  struct Case { const char* line; const char* out; };
  // The small-letter name finds the same locked file. A join lists its source names before the
  // refusal appears, and appending is refused like overwriting.
  const Case cases[] = {
      {"COPY NEW.TXT LOCKED.TXT", "Access denied\r\n        0 file(s) copied\r\n"},
      {"COPY NEW.TXT locked.txt", "Access denied\r\n        0 file(s) copied\r\n"},
      {"COPY NEW.TXT+NEW.TXT LOCKED.TXT", "NEW.TXT\r\nAccess denied\r\n"},
      {"ECHO x >LOCKED.TXT", "Access denied\r\n"},
      {"ECHO x >>LOCKED.TXT", "Access denied\r\n"},
      {"TYPE NEW.TXT >LOCKED.TXT", "Access denied\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Scratch s;
    s.Write("NEW.TXT", "new");
    s.Write("LOCKED.TXT", "keep", 0444);
    EXPECT_EQ(Dos(s, c.line).out.substr(0, strlen(c.out)), c.out);
    EXPECT_EQ(s.Read("LOCKED.TXT"), "keep");
  }
}

TEST(Copy, JoinsAreTextUnlessBinary) {
  struct Case { const char* line; const char* joined; };
  // Text joins stop each source at its Ctrl-Z: one and two remain, zone and ztwo go. With /B both
  // files go in whole, Ctrl-Z included, whether the switch stands before or after the names.
  const Case cases[] = {
      {"COPY *.TXT ALL.DAT", "one\r\ntwo\r\n"},
      {"COPY A.TXT+B.TXT ALL.DAT", "one\r\ntwo\r\n"},
      {"COPY *.TXT ALL.DAT /B", "one\r\n\x1Azonetwo\r\n\x1Aztwo"},
      {"COPY /B A.TXT+B.TXT ALL.DAT", "one\r\n\x1Azonetwo\r\n\x1Aztwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Scratch s;
    s.Write("A.TXT", "one\r\n\x1Azone");
    s.Write("B.TXT", "two\r\n\x1Aztwo");
    auto r = Dos(s, c.line);
    EXPECT_TRUE(Contains(r.out, "        1 file(s) copied\r\n")) << r.out;
    EXPECT_EQ(s.Read("ALL.DAT"), c.joined);  // and no Ctrl-Z added at the end
  }
  // Joined into one of its sources: that one's text comes first, kept.
  Scratch s;
  s.Write("A.TXT", "one\r\n\x1Azone");
  s.Write("B.TXT", "two\r\n");
  // The target is among the sources here, which is allowed in a join, though a single file copied
  // onto itself is refused. The text of A.TXT must survive being the target; its tail after the
  // Ctrl-Z goes.
  EXPECT_EQ(Dos(s, "COPY *.TXT A.TXT").out, "A.TXT\r\nB.TXT\r\n        1 file(s) copied\r\n");
  EXPECT_EQ(s.Read("A.TXT"), "one\r\ntwo\r\n");
}

TEST(Dir, WideKeepsABlankBetweenLongNames) {
  Scratch s;
  s.Write("a-host-name-of-sixteen", "");
  s.Write("second-long-host-name", "");
  s.Write("SHORT.TXT", "");
  // SHORT.TXT is filled up to 16 characters, 9 of name and 7 blanks. The other names, 22 and 21
  // long, overrun that width and get a single blank.
  auto r = Dos(s, "DIR /W");
  EXPECT_TRUE(Contains(r.out, "a-host-name-of-sixteen second-long-host-name SHORT.TXT       ")) << r.out;
}

TEST(Type, OneFileOnly) {
  Scratch s;
  s.Write("A.TXT", "a");
  s.Write("B.TXT", "b");
  // The surplus name is found before any output, so nothing of A.TXT is shown.
  EXPECT_EQ(Dos(s, "TYPE A.TXT B.TXT").out, "Too many parameters - B.TXT\r\n");
}
