"""DOS doors for a TELNET caller, end to end: the real vyx runs each of the
project's DOS test programs under the real emulator (dosbox) with the FOSSIL
driver and the launcher built beside it, and the caller is a real TELNET
client on loopback."""
import fcntl
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import BIN, Door, NodeDir  # noqa: E402

import pexpect  # noqa: E402
import pyte  # noqa: E402

PROGRAMS = os.path.join(BIN, "tests", "dosdoor")
HELPERS = ("VYXFOSSL.COM", "VYXLAUNC.COM")
READY = {"UARTDOOR.COM": "UART DOOR READY", "FOSDOOR.COM": "FOSSIL DOOR READY",
         "BIOSDOOR.COM": "BIOS DOOR READY"}


def missing():
    if not shutil.which("dosbox"):
        return "no dosbox"
    for name in HELPERS:
        if not os.path.exists(os.path.join(BIN, name)):
            return "no " + name
    for name in list(READY) + ["ERRLVL.COM", "DROPREAD.COM", "MZPROG.EXE", "DTRDROP.COM"]:
        if not os.path.exists(os.path.join(PROGRAMS, name)):
            return "no " + name
    return None


def emulators_of(tmp):
    out = subprocess.run(["pgrep", "-f", "dosbox -conf " + tmp], capture_output=True, text=True).stdout
    return out.split()


@unittest.skipIf(missing(), missing())
class DosDoorsForACaller(unittest.TestCase):
    def setUp(self):
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)
        self.tmp = tempfile.mkdtemp(prefix="vyx-tmp-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        for name in list(READY) + ["ERRLVL.COM", "DROPREAD.COM", "MZPROG.EXE", "DTRDROP.COM"]:
            with open(os.path.join(PROGRAMS, name), "rb") as f:
                self.node.write("DOORS/" + name, f.read())
        self.log = os.path.join(self.node.path, "vyx.log")

    def door(self, script, **env):
        self.node.write("RUN.YEX", script)
        e = {"VYX_DRIVE_C": self.node.path, "VYX_LOG": self.log, "TMPDIR": self.tmp}
        e.update(env)
        door = Door(self.node, ["@RUN"], env=e)
        self.addCleanup(door.kill)
        caller = door.telnet()
        self.addCleanup(caller.close, True)
        return door, caller

    def assertNothingLeft(self):
        self.assertEqual((os.listdir(self.tmp), emulators_of(self.tmp)), ([], []))

    def test_doors_on_the_uart_fossil_and_bios_talk_with_the_caller(self):
        script = "CD DOORS\r\n"
        for name in READY:
            script += name[:-4] + " 1\r\n$MSG %s gave #ERROR\r\n" % name
        door, caller = self.door(script)
        for name, ready in READY.items():
            caller.expect(ready + "\r\n", timeout=30)
            # The caller's keys reach the program, and its echo the caller:
            # typed as a caller types them, a key at a time.
            for key in "hello\r":
                caller.send(key)
                caller.expect(key)
            caller.send("q")
            caller.expect("BYE\r\n")
            caller.expect("%s gave 0\r\n" % name, timeout=30)
        caller.expect(pexpect.EOF)
        status, out, err = door.wait()
        self.assertEqual(status, 0, err)
        self.assertIn(b"FOSSIL DOOR READY\r\n", out)  # the sysop snoops
        self.assertIn('dos 0 "FOSDOOR 1"', open(self.log).read())
        self.assertNothingLeft()

    def test_keys_typed_at_once_all_reach_each_door(self):
        script = "CD DOORS\r\n"
        for name in READY:
            script += name[:-4] + " 1\r\n$MSG %s gave #ERROR\r\n" % name
        door, caller = self.door(script)
        burst = "hello again, all of it at once\r"
        for name, ready in READY.items():
            caller.expect(ready + "\r\n", timeout=30)
            time.sleep(0.5)  # the door is waiting for its first key
            caller.send(burst)
            caller.expect_exact(burst)
            caller.send("q")
            caller.expect("%s gave 0\r\n" % name, timeout=30)
        caller.expect(pexpect.EOF)
        self.assertEqual(door.wait()[0], 0)

    def test_a_door_that_drops_dtr_ends_its_link_and_the_caller_stays(self):
        door, caller = self.door("DOORS\\DTRDROP 1\r\n$MSG level #ERROR\r\n$KEY #1\r\n$MSG key #1\r\n")
        caller.expect("DTR DROP READY\r\n", timeout=30)
        caller.send("d")
        # The program saw its carrier go, went on without the line and
        # ended; the caller is still there for the script's next lines.
        caller.expect("level 5\r\n", timeout=30)
        caller.send("k")
        caller.expect("key 107\r\n")
        caller.expect(pexpect.EOF)
        status, _, err = door.wait()
        self.assertEqual(status, 0, err)
        self.assertEqual(self.node.read("DTRDROP.TXT"), b"CARRIER LOST\r\n")
        self.assertIn('dos 5 "DOORS\\DTRDROP 1"', open(self.log).read())
        self.assertNothingLeft()

    def test_byte_ffh_crosses_the_link_as_itself_both_ways(self):
        # A raw caller: nothing between the caller's bytes and the program's.
        self.node.write("NODES.BBS", "COM1\r\n")
        self.node.write("RUN.YEX", "DOORS\\FOSDOOR 1\r\n$MSG level #ERROR\r\n")
        ours, theirs = socket.socketpair()
        self.addCleanup(ours.close)
        env = {k: v for k, v in os.environ.items() if not k.startswith("VYX_COM")}
        env.update(VYX_DRIVE_C=self.node.path, TMPDIR=self.tmp, VYX_COM1="fd:%d" % theirs.fileno())
        p = subprocess.Popen([os.path.join(BIN, "vyx"), "1", "@RUN"], cwd=self.node.path, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, pass_fds=(theirs.fileno(),))
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        theirs.close()
        ours.settimeout(30)
        got = b""

        def until(want):
            nonlocal got
            while want not in got:
                chunk = ours.recv(4096)
                self.assertTrue(chunk, got)
                got += chunk
            taken, got = got[:got.index(want) + len(want)], got[got.index(want) + len(want):]
            return taken

        until(b"FOSSIL DOOR READY\r\n")
        for typed in (b"\xff", b"a\xff\xff\xffz\xff\x03\xff"):
            ours.sendall(typed + b".")
            self.assertEqual(until(b"."), typed + b".")
        ours.sendall(b"q")
        self.assertEqual(until(b"level 0\r\n"), b"\r\nBYE\r\nlevel 0\r\n")
        _, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 0, err)
        self.assertNothingLeft()

    def test_errorlevel_file_on_c_and_the_directory_a_cd_reached(self):
        door, caller = self.door("CD DOORS\r\nERRLVL 42 a  b\r\n$MSG level #ERROR\r\n"
                                 "MZPROG 255\r\n$MSG exe #ERROR\r\n")
        caller.expect("level 42\r\n", timeout=40)
        # An MZ executable is found as .EXE and run as DOS runs it.
        caller.expect("exe 255\r\n", timeout=40)
        caller.expect(pexpect.EOF)
        self.assertEqual(door.wait()[0], 0)
        self.assertEqual(self.node.read("DOSOUT.TXT"), b"TAIL= 42 a b\r\nDIR=C:\\DOORS\r\n")
        self.assertIn('dos 42 "ERRLVL 42 a b"', open(self.log).read())

    def test_door_reads_the_nodes_drop_file_at_its_dos_path(self):
        self.node.write("DORINFO1.DEF", "MY BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n")
        door, caller = self.door("DOORS\\DROPREAD 1 C:\\DORINFO1.DEF 2\r\n")
        caller.expect("LINE 2: SYSOP", timeout=40)
        caller.expect(pexpect.EOF)
        door.wait()

    def test_caller_who_hangs_up_ends_the_door_and_leaves_nothing(self):
        door, caller = self.door("DOORS\\FOSDOOR 1\r\n$MSG level #ERROR\r\n$KEY #1\r\n")
        caller.expect("FOSSIL DOOR READY\r\n", timeout=30)
        caller.close(force=True)
        status, out, err = door.wait(timeout=60)
        # The door saw its carrier go and ended by itself (errorlevel 2), but
        # the line gives -1, and the session ends as a lost carrier does.
        self.assertEqual(status, 255, err)
        self.assertIn('dos -1 "DOORS\\FOSDOOR 1"', open(self.log).read())
        self.assertNothingLeft()

    def test_local_session_shows_the_door_and_takes_the_local_keys(self):
        self.node.write("LOCAL.YEX", "DOORS\\FOSDOOR 1\r\n$MSG level #ERROR\r\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("VYX_COM")}
        env.update(VYX_DRIVE_C=self.node.path, TMPDIR=self.tmp)
        r, w = os.pipe()
        p = subprocess.Popen([os.path.join(BIN, "vyx"), "0", "@LOCAL"], cwd=self.node.path, env=env,
                             stdin=r, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(r)
        out = b""
        os.set_blocking(p.stdout.fileno(), False)
        end = time.time() + 30
        while b"READY\r\n" not in out and time.time() < end:
            time.sleep(0.1)
            out += p.stdout.read() or b""
        os.write(w, b"xyq")
        os.close(w)
        os.set_blocking(p.stdout.fileno(), True)
        rest, err = p.communicate(timeout=30)
        out += rest
        self.assertEqual(p.returncode, 0, err)
        self.assertIn(b"FOSSIL DOOR READY\r\n", out)
        self.assertIn(b"xy\r\nBYE\r\nlevel 0\r\n", out)
        self.assertNothingLeft()

    def test_local_screen_shows_the_door(self):
        self.node.write("LOCAL.YEX", "DOORS\\FOSDOOR 1\r\n$MSG level #ERROR\r\n$KEY #1\r\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("VYX_COM")}
        env.update(VYX_DRIVE_C=self.node.path, TMPDIR=self.tmp, TERM="xterm")
        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.node.path)
            os.execve(os.path.join(BIN, "vyx"), ["vyx", "0", "@LOCAL"], env)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

        def shown(text, timeout=30):
            end = time.time() + timeout
            while time.time() < end:
                if any(text in line for line in screen.display):
                    return True
                r, _, _ = select.select([fd], [], [], 0.1)
                if r:
                    try:
                        stream.feed(os.read(fd, 65536))
                    except OSError:
                        break
            return False

        try:
            self.assertTrue(shown("FOSSIL DOOR READY"), "\n".join(screen.display))
            os.write(fd, b"xy")
            self.assertTrue(shown("xy"), "\n".join(screen.display))
            os.write(fd, b"q")
            self.assertTrue(shown("BYE"), "\n".join(screen.display))
            self.assertTrue(shown("level 0"), "\n".join(screen.display))
            os.write(fd, b" ")
            end = time.time() + 15
            while os.waitpid(pid, os.WNOHANG) == (0, 0) and time.time() < end:
                shown("never", 0.2)
        finally:
            try:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
            os.close(fd)
        self.assertNothingLeft()

    def test_a_monitor_sees_the_callers_bytes(self):
        from fault_rig import PtyConsole, TelnetCaller
        run = tempfile.mkdtemp(prefix="vyx-run-")
        self.addCleanup(shutil.rmtree, run, True)
        self.node.write("RUN.YEX", "DOORS\\FOSDOOR 1\r\n$MSG level #ERROR\r\n")
        env = {"VYX_DRIVE_C": self.node.path, "TMPDIR": self.tmp, "VYX_RUNDIR": run}
        door = Door(self.node, ["@RUN"], env=env)
        self.addCleanup(door.kill)
        caller = TelnetCaller(door.port)
        self.addCleanup(caller.sock.close)
        caller.expect("FOSSIL DOOR READY\r\n", timeout=30)
        m = PtyConsole(self.tmp, ["1"], {"VYX_RUNDIR": run}, program=os.path.join(BIN, "vyx-monitor"))
        self.addCleanup(m.close)
        m.wait_shows("FOSSIL DOOR READY")
        for key in "xyz":
            caller.send(key)
            caller.expect(key)
        m.wait_shows("xyz")
        caller.send("q")
        caller.expect("level 0\r\n", timeout=30)
        m.wait_shows("BYE")

if __name__ == "__main__":
    unittest.main()
