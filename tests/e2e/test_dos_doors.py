"""DOS programs on DOS lines, run under the emulator with their COM port
wired to the caller. These run against a stand-in emulator
(standin_dosbox.py) that plays the launcher's side of the link, so they
check VYX's own side: the settings and files, the token, the relay, the
errorlevel, the warnings, the end however the door ends."""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import BIN, Door, NodeDir  # noqa: E402

import pexpect  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(HERE, "standin_dosbox.py")
VYX = os.path.join(BIN, "vyx")


def program(*steps):
    """A stand-in DOS program: MZ, then its steps."""
    return "MZ\n" + "".join(s + "\n" for s in steps)


def processes(pattern):
    out = subprocess.run(["pgrep", "-f", pattern], capture_output=True, text=True).stdout
    return [p for p in out.split() if p]


class DosDoorCase(unittest.TestCase):
    def setUp(self):
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)
        self.helpers = tempfile.mkdtemp(prefix="vyx-helpers-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.helpers]))
        for name in ("VYXFOSSL.COM", "VYXLAUNC.COM"):
            open(os.path.join(self.helpers, name), "wb").write(b"\xc3")
        self.log = os.path.join(self.node.path, "vyx.log")
        self.standin_log = os.path.join(self.node.path, "standin.log")
        # The door's temporary directory: its runs' private directories.
        self.tmp = tempfile.mkdtemp(prefix="vyx-tmp-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.tmp]))

    def env(self, **extra):
        e = {"VYX_DOSBOX": STANDIN, "VYX_DOSDOOR_DIR": self.helpers, "VYX_DRIVE_C": self.node.path,
             "VYX_LOG": self.log, "STANDIN_LOG": self.standin_log, "TMPDIR": self.tmp}
        e.update(extra)
        return e

    def log_text(self):
        return open(self.log).read() if os.path.exists(self.log) else ""

    def left(self):
        return os.listdir(self.tmp) + processes(STANDIN + " -conf " + self.tmp)

    def assertNothingLeft(self):
        self.assertEqual(self.left(), [])


class CallerOnTelnet(DosDoorCase):
    def test_program_talks_to_the_caller_and_leaves_its_errorlevel_and_file(self):
        self.node.write("DOORS/GAME.EXE", program(
            "send Hello from DOS\\r\\n", "expect yes\\r", "send \xb0 got it\\r\\n",
            "write C:\\DOORS\\SCORES.DAT 42", "exit 7"))
        self.node.write("RUN.YEX", "CD DOORS\r\nGAME -x  two\r\n$MSG level #ERROR\r\n")
        conf = self.node.write("SYSOP.CONF", "[cpu]\ncycles=5000\n[autoexec]\nmount D /\n")
        door = Door(self.node, ["@RUN"], env=self.env(VYX_DOSBOX_CONF=conf))
        self.addCleanup(door.kill)
        caller = door.telnet()
        caller.expect("Hello from DOS\r\n")
        caller.send("yes\r")
        # The program's CP437 byte reaches a TELNET caller as itself.
        caller.expect(b"\xb0 got it\r\n")
        caller.expect("level 7\r\n")
        caller.expect(pexpect.EOF)
        status, out, err = door.wait()
        self.assertEqual(status, 0, err)
        self.assertEqual(self.node.read("DOORS/SCORES.DAT"), b"42")
        run = open(self.standin_log).read()
        self.assertIn("program 'C:\\\\DOORS\\\\GAME.EXE'", run)
        self.assertIn("start 'C:\\\\DOORS'", run)
        self.assertIn("tail '-x two'", run)
        self.assertIn("port '1'", run)
        self.assertIn("sdl 'dummy'", run)
        # The sysop's settings come first, without their start-up commands.
        args = eval(run.split("\n")[0][5:])
        self.assertEqual([a for a in args if a != "-conf"][0].endswith("/sysop.conf"), True)
        self.assertTrue(args[-1].endswith("/dosbox.conf"))
        self.assertIn('dos 7 "GAME -x two"', self.log_text())
        # Snoop is on: the sysop saw the caller's bytes.
        self.assertIn(b"Hello from DOS\r\n", out)
        self.assertNothingLeft()

    def test_connection_without_the_token_is_refused(self):
        self.node.write("GAME.EXE", program("send linked\\r\\n", "exit 0"))
        self.node.write("RUN.YEX", "GAME\r\n$MSG level #ERROR\r\n")
        door = Door(self.node, ["@RUN"], env=self.env(STANDIN_INTRUDERS="1"))
        self.addCleanup(door.kill)
        caller = door.telnet()
        caller.expect("linked\r\n")
        caller.expect("level 0\r\n")
        caller.expect(pexpect.EOF)
        door.wait()
        run = open(self.standin_log).read()
        self.assertIn("wrong token: closed b''", run)
        self.assertIn("silent: closed b''", run)
        self.assertIn("after: refused", run)

    def test_caller_who_hangs_up_ends_the_program_and_the_door(self):
        self.node.write("GAME.EXE", program("send waiting\\r\\n", "hang"))
        self.node.write("RUN.YEX", "GAME\r\n$MSG level #ERROR\r\n$KEY #1\r\n")
        door = Door(self.node, ["@RUN"], env=self.env())
        self.addCleanup(door.kill)
        caller = door.telnet()
        caller.expect("waiting\r\n")
        start = time.time()
        caller.close(force=True)
        status, out, err = door.wait(timeout=60)
        took = time.time() - start
        self.assertEqual(status, 255, err)
        # 2 seconds for the program, 2 more once told: then it is killed.
        self.assertGreaterEqual(took, 4.0)
        self.assertLess(took, 20.0)
        self.assertIn('dos -1 "GAME"', self.log_text())
        self.assertNothingLeft()

    def test_door_ended_by_a_signal_leaves_no_emulator_and_no_directory(self):
        # A program that ignores SIGHUP and SIGTERM: only the kill ends it.
        self.node.write("GAME.EXE", program("send waiting\\r\\n", "hang"))
        self.node.write("RUN.YEX", "GAME\r\n")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                door = Door(self.node, ["@RUN"], env=self.env())
                caller = door.telnet()
                caller.expect("waiting\r\n")
                door.proc.send_signal(sig)
                status, _, err = door.wait(timeout=30)
                self.assertEqual(status, -9 if sig == signal.SIGKILL else 255, err)
                end = time.time() + 15
                while time.time() < end and self.left():
                    time.sleep(0.2)
                self.assertNothingLeft()
                caller.close(force=True)


class Refusals(DosDoorCase):
    """Each case gives -1 and one line naming why, on standard error and in
    the session log; all run at once, each a local session."""

    def test_runs_that_cannot_be_made(self):
        outside = tempfile.mkdtemp(prefix="vyx-outside-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", outside]))
        open(os.path.join(outside, "TOOL.COM"), "w").write(program("exit 1"))
        game = program("exit 3")
        # name: (the DOS line, the environment's changes, where the program
        # is below the case's directory, the current directory there, what
        # the one line says; None: nothing is said)
        cases = {
            "nodos": ("GAME", {"VYX_DOSBOX": "/nonexistent/dosbox"}, "GAME.EXE", ".",
                      "VYX_DOSBOX=/nonexistent/dosbox names no emulator that can be run"),
            "nodosbox": ("GAME", {"VYX_DOSBOX": None, "PATH": "/nonexistent"}, "GAME.EXE", ".",
                         "a DOS program, and no dosbox on PATH to run it (install dosbox, or name "
                         "the emulator in VYX_DOSBOX)"),
            "long": ("LONGNAME1", {}, "LONGNAME1.EXE", ".", "\"LONGNAME1.EXE\" in "),
            "cwd": ("..\\GAME", {}, "GAME.EXE", "A LONG DIR",
                    "\"A LONG DIR\" in the current directory"),
            "outside": ("TOOL", {"PATH": outside + ":/usr/bin:/bin"}, None, ".",
                        "is on no drive that VYX maps (C: or a VYX_DRIVE_x)"),
            "z": ("GAME", {"VYX_DRIVE_Z": "/tmp"}, "GAME.EXE", ".",
                  "VYX_DRIVE_Z is set, but Z: is dosbox's own drive"),
            "quote": ("GAME", {"VYX_DRIVE_D": "/tmp/a\"b"}, "GAME.EXE", ".",
                      "VYX_DRIVE_D=/tmp/a\"b holds a \", which dosbox's mount line cannot take"),
            "tail": ("GAME " + "x" * 127, {}, "GAME.EXE", ".", None),
            "off": ("GAME", {"VYX_DOSBOX": ""}, "GAME.EXE", ".", None),
        }
        procs = {}
        for name, (line, changes, place, cwd, _) in cases.items():
            work = os.path.join(self.node.path, name)
            os.makedirs(os.path.join(work, cwd), exist_ok=True)
            if place:
                os.makedirs(os.path.dirname(os.path.join(work, place)), exist_ok=True)
                open(os.path.join(work, place), "w").write(game)
            open(os.path.join(work, cwd, "RUN.YEX"), "w").write(line + "\r\n$MSG level #ERROR\r\n")
            e = {k: v for k, v in os.environ.items()
                 if not k.startswith("VYX_COM") and not k.startswith("VYX_DRIVE") and k != "YEX"}
            e.update(self.env(VYX_LOG=os.path.join(work, "vyx.log")))
            for k, v in changes.items():
                if v is None:
                    e.pop(k, None)
                else:
                    e[k] = v
            procs[name] = (work, subprocess.Popen(
                [VYX, "0", "@RUN"], cwd=os.path.join(work, cwd), env=e,
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        for name, (work, p) in procs.items():
            out, err = p.communicate(timeout=60)
            out, err = out.decode("latin-1"), err.decode("latin-1")
            log_path = os.path.join(work, "vyx.log")
            log = open(log_path).read() if os.path.exists(log_path) else ""
            said = cases[name][4]
            with self.subTest(case=name):
                self.assertIn("level -1\r\n", out)
                if said is None:
                    self.assertEqual(err, "")
                    self.assertNotIn("emulator", log)
                else:
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn(said, err)
                    self.assertIn("emulator \"", log)
                    self.assertIn(said.replace('"', " ").strip(), log)
        self.assertNothingLeft()

if __name__ == "__main__":
    unittest.main()
