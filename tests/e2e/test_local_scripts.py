"""Runs the real vyx in local mode through pipes, as a sysop would from a
shell, and checks the bytes it writes and the status it ends with."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ.get("VYX_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
SRC = os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
VYX = os.path.join(BIN, "vyx")


class LocalScripts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vyx-e2e-")
        self.env = dict(os.environ)
        self.env.pop("YEX", None)
        for k in list(self.env):
            if k.startswith("VYX_COM"):
                del self.env[k]

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def vyx(self, *words, cwd=None, env=None):
        p = subprocess.run([VYX, *words], cwd=cwd or self.dir, env=env or self.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
        return p.returncode, p.stdout

    def test_banner(self):
        rc, out = self.vyx()
        rule = b"=" * 28 + b"\r\n"
        self.assertEqual(rc, 0)
        self.assertEqual(out, b"\r\n" + rule + b"YEX - Extended Batch Language\r\n"
                         b"       Remote Version\r\n" + rule + b"        Version 2.10\r\n")

    def test_script_output_has_crlf_line_ends(self):
        self.write("HELLO.YEX", b"; greeting\r\n$SET #1 2\r\n$:AGAIN\r\n$MSG Hello %USER #1\r\n"
                                b"$LOOP #1 AGAIN\r\n$MSG 100% +\r\n$MSG done\r\n")
        rc, out = self.vyx("0", "@HELLO")
        self.assertEqual(rc, 0)
        self.assertEqual(out, b"Hello VYX USER 2\r\nHello VYX USER 1\r\n100%done\r\n")

    def test_lf_only_script_lines(self):
        self.write("UNIX.YEX", b"$MSG one\n$MSG two\n")
        rc, out = self.vyx("0", "@UNIX")
        self.assertEqual((rc, out), (0, b"one\r\ntwo\r\n"))

    def test_syntax_errors_are_listed_with_line_numbers_and_count(self):
        self.write("BAD.YEX", b"$MSG fine\r\n$SET X 5\r\n$BOGUS\r\n$IF 1 <> 2 L\r\n")
        rc, out = self.vyx("0", "@BAD")
        self.assertEqual(rc, 255)
        self.assertEqual(out,
                         b"\r\n*** YEX syntax error (2): Bad parameter\r\n  -> $SET X 5\r\n"
                         b"\r\n*** YEX syntax error (3): Unrecognized command\r\n  -> $BOGUS\r\n"
                         b"\r\n*** YEX syntax error (4): Unrecognized condition\r\n  -> $IF 1 <> 2 L\r\n"
                         b"\r\n*** YEX run error (0): 3 syntax errors found")

    def test_run_error_stops_the_script(self):
        self.write("RUN.YEX", b"$MSG before\r\n$RETURN\r\n$MSG after\r\n")
        rc, out = self.vyx("0", "@RUN")
        self.assertEqual(rc, 255)
        self.assertEqual(out, b"before\r\n\r\n*** YEX run error (2): Stack underflow\r\n  -> $RETURN\r\n")

    def test_missing_script(self):
        rc, out = self.vyx("0", "@NOSUCH")
        self.assertEqual((rc, out), (255, b"\r\n*** YEX run error (0): Can't open input file.\r\n"))
        self.write("MENU.YEX", b"$MSG x\r\n")
        rc, out = self.vyx("0", "@MENU.YEX")
        self.assertEqual((rc, out), (255, b"\r\n*** YEX run error (0): Can't open input file.\r\n"))

    def test_script_in_the_yex_directory(self):
        lib = os.path.join(self.dir, "lib")
        self.write("lib/MENU.YEX", b"$MSG from lib %2\r\n$GOSUB SUB\r\n$EXIT 0\r\n$:SUB\r\n$MSG sub\r\n$RETURN\r\n")
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        for yex in (lib, lib + "/"):
            env = dict(self.env, YEX=yex)
            rc, out = self.vyx("0", "@MENU", "arg", cwd=work, env=env)
            self.assertEqual((rc, out), (0, b"from lib arg\r\nsub\r\n"), yex)

    def test_direct_mode(self):
        rc, out = self.vyx("0", "$MSG", "%0", "words:", "%3")
        self.assertEqual((rc, out), (0, b"4 words: %0\r\n"))
        rc, out = self.vyx("0")
        self.assertEqual((rc, out), (0, b""))
        rc, out = self.vyx("0", "$SET")
        self.assertEqual(rc, 255)
        self.assertEqual(out, b"\r\n*** YEX syntax error (0): Not enough parameters\r\n  -> $SET "
                              b"\r\n*** YEX run error (0): 1 syntax errors found")

    def test_exit_status(self):
        for value, status in (("3", 3), ("-1", 255), ("256", 0), ("511", 255)):
            rc, out = self.vyx("0", "$EXIT", value)
            self.assertEqual((rc, out), (status, b""), value)
        self.write("E.YEX", b"$SET #1 40\r\n$ADD #1 2\r\n$EXIT #1\r\n")
        self.assertEqual(self.vyx("0", "@E"), (42, b""))

    def test_environment_names_match_exactly(self):
        # A name with "=" in it is no prefix of an entry: A=B is not A.
        env = dict(self.env, A="B=C", AB="whole")
        self.write("ENV.YEX", b"$ENV %1 A=B\r\n$ENV %2 A\r\n$ENV %3 AB\r\n$ENV %4 ab\r\n"
                              b"$MSG [ %1 ] [ %2 ] [ %3 ] [ %4 ]\r\n")
        rc, out = self.vyx("0", "@ENV", env=env)
        self.assertEqual((rc, out), (0, b"[  ] [ B=C ] [ whole ] [  ]\r\n"))

    def test_files_read_written_and_posted(self):
        self.write("IN.TXT", b"first\r\nsecond\r\n")
        self.write("F.YEX", b"$READ IN.TXT 1 %1\r\n$WRITE OUT.TXT got %1 +\r\n$WRITE OUT.TXT !\r\n"
                             b"$POST LOG.TXT %1\r\n$READ IN.TXT 9 %2\r\n$MSG %2\r\n")
        rc, out = self.vyx("0", "@F")
        self.assertEqual((rc, out), (0, b"*** EOF ***\r\n"))
        with open(os.path.join(self.dir, "OUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"got second!\r\n")
        with open(os.path.join(self.dir, "LOG.TXT"), "rb") as f:
            entry = f.read()
        self.assertTrue(entry.startswith(b"second" + b"." * 39), entry)
        self.assertTrue(entry.endswith(b"\r\n"))
        self.assertEqual(len(entry), 45 + 24 + 2)

    def test_welcome_example_runs(self):
        examples = os.path.join(self.dir, "examples")
        shutil.copytree(os.path.join(SRC, "examples"), examples)
        rc, out = self.vyx("0", "@WELCOME", cwd=examples)
        self.assertEqual(rc, 0, out)
        self.assertIn(b"\r\n", out)
        self.assertNotIn(b"error", out)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
