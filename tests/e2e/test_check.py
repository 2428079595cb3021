"""vyx-check against the door itself: the same check output byte for byte,
the file's own line numbers on standard error, and a warning exactly where
the door would stop with a run error."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ.get("VYX_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
SRC = os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
VYX = os.path.join(BIN, "vyx")
CHECK = os.path.join(BIN, "vyx-check")

LONG = b"$MSG " + b"x" * 140  # split by the door after 128 characters

# Scripts whose check output the door and vyx-check must agree on. A clean
# one ends at once when it runs, so the door shows nothing but its check.
SCRIPTS = {
    "CLEAN": b"; nothing wrong\r\n$EXIT 0\r\n$:L\r\n$GOTO L\r\n",
    "FAULTS": b"$MSG fine\r\n$SET X 5\r\n\r\n$BOGUS\r\n$IF 1 <> 2 L\r\n$:L\r\n$:l\r\n$:TOOLONGNAME\r\n",
    "TWICE": b"$BOGUS" + b" w" * 33 + b"\r\n",
    "SPLIT": b"$MSG a\r\n" + b"$MSG " + b"y" * 123 + b"$NOPE z\r\n$BAD\r\n",
    "LFONLY": b"$MSG a\n$FOO\n;c\n$SET %1\n",
    "CTRLZ": b"$FOO\r\n\x1a$BAR\r\n$BAZ\r\n",
    "PERCENT": b"$MSG 100% sure\r\n$READ F.TXT 0\r\n",
}


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vyx-check-")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("VYX_") and k != "YEX"}

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def check(self, *paths):
        p = subprocess.run([CHECK, *paths], cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        return p.returncode, p.stdout, p.stderr.decode()

    def door(self, name):
        p = subprocess.Popen([VYX, "0", "@" + name], cwd=self.dir, env=self.env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, p)
        return p

    @staticmethod
    def end(p):
        if p.poll() is None:
            p.kill()
        p.communicate()

    def test_standard_output_is_the_doors_check(self):
        for name, text in SCRIPTS.items():
            self.write(name + ".YEX", text)
        doors = {name: self.door(name) for name in SCRIPTS}
        for name, door in doors.items():
            shown, _ = door.communicate(timeout=60)
            rc, out, _ = self.check(name + ".YEX")
            self.assertEqual(out, shown, name)
            self.assertEqual(rc, 0 if door.returncode == 0 else 2, name)
        # Several scripts: each one's check in turn.
        rc, out, _ = self.check("FAULTS.YEX", "CLEAN.YEX", "SPLIT.YEX")
        self.assertEqual(rc, 2)
        self.assertEqual(out.count(b"syntax errors found"), 2)

    def test_faults_on_standard_error_with_the_files_line_numbers(self):
        for name in ("FAULTS", "TWICE", "SPLIT", "CTRLZ"):
            self.write(name + ".YEX", SCRIPTS[name])
        rc, out, err = self.check("FAULTS.YEX", "TWICE.YEX", "SPLIT.YEX", "CTRLZ.YEX")
        self.assertEqual(rc, 2)
        # The door numbers the split line's rest as line 3; the file has it on 2.
        self.assertIn(b"syntax error (3): Unrecognized command\r\n  -> $NOPE z", out)
        self.assertIn(b"syntax error (4): Unrecognized command\r\n  -> $BAD", out)
        self.assertEqual(err.splitlines(), [
            "FAULTS.YEX:2: Bad parameter",
            "FAULTS.YEX:4: Unrecognized command",
            "FAULTS.YEX:5: Unrecognized condition",
            "FAULTS.YEX:7: Duplicate label",
            "FAULTS.YEX:8: Illegal label",
            "TWICE.YEX:1: Too many words on line",
            "TWICE.YEX:1: Unrecognized command",
            "SPLIT.YEX:2: Unrecognized command",
            "SPLIT.YEX:2: warning: line split after 128 characters; its rest runs as a line of its own: $NOPE z",
            "SPLIT.YEX:3: Unrecognized command",
            "CTRLZ.YEX:1: Unrecognized command",
        ])

    def test_warnings(self):
        self.write("W.YEX", b"; a door\r\n$MSG Hello %USER, welcome\r\n$GOTO nowhere\r\n"
                            b"echo %USER %1 #ERROR\r\n" + LONG + b"\r\n" + b";" + b"c" * 130 + b"\r\n"
                            b"$MSG " + b"z" * 123 + b";more\r\n$GOSUB THERE\r\n$:THERE\r\n")
        rc, out, err = self.check("W.YEX")
        self.assertEqual((rc, out), (1, b""))
        self.assertEqual(err.splitlines(), [
            "W.YEX:2: warning: %USER, is never a variable here: a run error when the line runs"
            " (Not a string variable)",
            "W.YEX:3: warning: no label nowhere: a run error when the jump is taken (Undefined label)",
            "W.YEX:4: warning: %USER is never a variable on a DOS line: a run error when the line runs"
            " (Not a string variable)",
            "W.YEX:5: warning: line split after 128 characters; its rest runs as a DOS line: " + "x" * 17,
            "W.YEX:6: warning: line split after 128 characters; its rest runs as a DOS line: " + "c" * 3,
            "W.YEX:7: warning: line split after 128 characters; its rest is skipped as a comment: ;more",
        ])

    def test_a_warning_where_the_door_stops_with_a_run_error(self):
        # (line, warned): each line runs at once, or stops before a wait.
        cases = [
            (b"$MSG Hello %USER,", True),
            (b"$MSG Hello %USER %DT %DIR %QUOTE #ERROR", False),
            (b"$MSG #[40] x", True),
            (b"$MSG %[#1] #[%2] %[3x", False),
            (b"$SET %[50] x", True),
            (b"$SET #1 #1x", True),
            (b"$INC #1 %2", True),
            (b"$ADD #1 #2 #[#3]", False),
            (b"$CAT %1 %USER , %QUOTE", False),
            (b"$READ F.TXT %1 %2", True),
            (b"$READ F.TXT 0 %DT", True),
            (b"$READ F.TXT #1 %[1]", False),
            (b"$INP %1 %PROMPT", True),
            (b"$TINP %1 #x prompt", True),
            (b"$IF 1 = 1 nowhere", True),
            (b"$IF %USER, = x L", True),
            (b"$IF !NULL %1 L", False),
            (b"$IF EXISTS %USER. L", True),
            (b"$LOOP #1 nowhere", False),  # counts down from 0: no jump, but warned below
            (b"echo %DT", True),
            (b"echo #ERROR %1 %[2]", False),
            (b"$STR %1 0 2 a %USER,", True),
            (b"$HEX %1 #[45]", True),
            (b"$LEN #1 a b %USER,", True),
            (b"$ENV %1 %PATH%", True),
            (b"$WRITE OUT.TXT %10%", True),
            (b"$POST %DT.LOG entry", True),
            (b"$TINP %1 5 prompt #[45]", True),
            (b"$DELAY #[40]", True),
            (b"$EXIT #2", False),
        ]
        self.write("F.TXT", b"line\r\n")
        doors = {}
        for i, (line, _) in enumerate(cases):
            name = "C%d" % i
            self.write(name + ".YEX", line + b"\r\n$EXIT 0\r\n$:L\r\n")
            doors[name] = self.door(name)
        for i, (line, warned) in enumerate(cases):
            name = "C%d" % i
            shown, _ = doors[name].communicate(timeout=60)
            rc, out, err = self.check(name + ".YEX")
            stopped = b"run error (1)" in shown
            self.assertEqual(stopped, warned, (line, shown))
            if line.startswith(b"$LOOP"):
                self.assertIn("no label nowhere", err)
                continue
            self.assertEqual(rc, 1 if warned else 0, (line, err))
            self.assertEqual(len(err.splitlines()), 1 if warned else 0, (line, err))

    def test_the_shipped_doors_are_clean(self):
        examples = os.path.abspath(os.path.join(SRC, "examples"))
        scripts = sorted(os.path.join(examples, n) for n in os.listdir(examples) if n.endswith(".YEX"))
        self.assertTrue(scripts)
        self.assertEqual(self.check(*scripts), (0, b"", ""))

    def test_files_that_cannot_be_read(self):
        os.mkdir(os.path.join(self.dir, "DIR.YEX"))
        self.write("OK.YEX", b"$MSG ok\r\n")
        rc, out, err = self.check("NOSUCH.YEX", "DIR.YEX", "OK.YEX")
        self.assertEqual(rc, 2)
        self.assertEqual(out, b"\r\n*** YEX run error (0): Can't open input file.\r\n" * 2)
        self.assertEqual(err.splitlines(), ["NOSUCH.YEX: Can't open input file.",
                                            "DIR.YEX: Can't open input file."])
        # The path is taken as given: no .YEX added.
        rc, out, err = self.check("OK")
        self.assertEqual(rc, 2)
        rc, out, err = self.check()
        self.assertEqual((rc, out, err), (2, b"", "usage: vyx-check SCRIPT...\n"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
