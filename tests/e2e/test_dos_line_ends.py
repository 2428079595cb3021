"""How a DOS line ends, end to end with real processes, terminals and
sockets: doscmd ends on a signal wherever it waits, with the terminal put
back; a caller's line (or a console) that is gone ends it at once with a
non-zero status, never a spin; and the directory a line leaves is where the
script goes on."""
import os
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import pexpect

sys.path.insert(0, os.path.dirname(__file__))
import door  # noqa: E402

DOSCMD = os.path.join(door.BIN, "doscmd")


def clean_env(**extra):
    env = dict(os.environ)
    for name in ("COMSPEC", "YEX", "VYX_COM1"):
        env.pop(name, None)
    env.update(extra)
    return env


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


class SignalsWhereDoscmdWaits(unittest.TestCase):
    # Each wait of the interpreter on its console, and what it shows first.
    WAITS = [
        ("PAUSE", b"Press any key"),
        ("DEL D\\*.*", b"Are you sure"),
        ("TYPE CON", None),
        ("COPY CON NOTE.TXT", None),
    ]

    def test_every_signal_ends_every_console_wait_with_the_terminal_restored(self):
        for line, shown in self.WAITS:
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(line=line, signal=sig.name), tempfile.TemporaryDirectory() as work:
                    os.mkdir(os.path.join(work, "D"))
                    open(os.path.join(work, "D", "F"), "w").close()
                    child = pexpect.spawn(DOSCMD, ["/c", line], cwd=work, env=clean_env(), timeout=10)
                    if shown:
                        child.expect(shown)
                    time.sleep(0.3)  # well inside the wait
                    self.assertTrue(child.isalive())
                    start = time.monotonic()
                    os.kill(child.pid, sig)
                    child.expect(pexpect.EOF, timeout=5)
                    modes = termios.tcgetattr(child.child_fd)
                    child.close()
                    took = time.monotonic() - start
                    self.assertLess(took, 1.0)
                    self.assertIsNone(child.signalstatus)
                    self.assertEqual(child.exitstatus, 255)
                    lflag = modes[3]
                    self.assertTrue(lflag & termios.ICANON and lflag & termios.ECHO, "terminal left raw")
                    self.assertTrue(os.path.exists(os.path.join(work, "D", "F")))

    def test_a_signal_ends_output_held_up_by_a_console_nobody_reads(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "BIG.TXT"), "wb") as f:
                f.write(b"x" * 4000000)
            proc = subprocess.Popen([DOSCMD, "/c", "TYPE BIG.TXT"], cwd=work, env=clean_env(),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
            time.sleep(0.5)  # the pipe is full by now
            start = time.monotonic()
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)
            self.assertLess(time.monotonic() - start, 1.0)
            self.assertEqual(proc.returncode, 255)
            proc.stdout.close()

    def test_a_signal_ends_a_wait_on_the_callers_line(self):
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "D"))
            open(os.path.join(work, "D", "F"), "w").close()
            ours, theirs = socket.socketpair()
            proc = subprocess.Popen([DOSCMD, "/c", "DEL D\\*.* >COM1: <COM1:"], cwd=work,
                                    env=clean_env(VYX_COM1="fd:%d" % theirs.fileno()),
                                    pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            theirs.close()
            got = b""
            ours.settimeout(5)
            while b"(Y/N)?" not in got:
                got += ours.recv(256)
            time.sleep(0.3)
            start = time.monotonic()
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=5)
            self.assertLess(time.monotonic() - start, 1.0)
            self.assertEqual(proc.returncode, 255)
            self.assertTrue(os.path.exists(os.path.join(work, "D", "F")))
            ours.close()


class ALostLineEndsDoscmd(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.dir = self.work.name
        with open(os.path.join(self.dir, "BIG.TXT"), "wb") as f:
            f.write(b"caller's text\r\n" * 400000)
        os.mkdir(os.path.join(self.dir, "D"))
        open(os.path.join(self.dir, "D", "F"), "w").close()

    def tearDown(self):
        self.work.cleanup()

    def caller_on_tcp(self):
        """A loopback TCP connection: the door's end and the caller's."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        caller = socket.create_connection(listener.getsockname())
        line, _ = listener.accept()
        listener.close()
        return line, caller

    def run_on_line(self, command, line, stdin=subprocess.DEVNULL):
        cpu = children_cpu()
        start = time.monotonic()
        proc = subprocess.Popen([DOSCMD, "/c", command + " >COM1: <COM1:"], cwd=self.dir,
                                env=clean_env(VYX_COM1="fd:%d" % line.fileno()),
                                pass_fds=[line.fileno()], stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line.close()
        return proc, start, cpu

    def assert_ended_at_once(self, proc, start, cpu, limit=3.0, lost=True):
        proc.communicate(timeout=15)
        self.assertLess(time.monotonic() - start, limit)
        self.assertLess(children_cpu() - cpu, limit)
        self.assertGreaterEqual(proc.returncode, 0)  # a status, never a signal
        if lost:
            self.assertEqual(proc.returncode, 1)

    def test_a_caller_who_hangs_up_while_a_file_is_typed(self):
        # The caller reads a little, then is gone: the rest of the file (or
        # of an endless console) has nobody to go to.
        for command in ("TYPE BIG.TXT", "TYPE CON"):
            with self.subTest(command=command), open("/dev/zero", "rb") as endless:
                line, caller = self.caller_on_tcp()
                proc, start, cpu = self.run_on_line(command, line, stdin=endless)
                caller.recv(4096)
                caller.close()
                self.assert_ended_at_once(proc, start, cpu)

    def test_a_caller_already_gone_when_the_line_starts(self):
        # A device is no DOS file: its refusal may still fit in the socket
        # before the hang-up is seen, so only its prompt end is asserted.
        for command, lost in (("TYPE BIG.TXT", True), ("TYPE C:\\DEV\\ZERO", False),
                              ("TYPE /dev/zero", False), ("DEL D\\*.*", True)):
            with self.subTest(command=command):
                line, caller = self.caller_on_tcp()
                caller.close()
                proc, start, cpu = self.run_on_line(command, line)
                self.assert_ended_at_once(proc, start, cpu, lost=lost)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "D", "F")))

    def test_a_caller_who_stops_sending_never_answers(self):
        # Half-closed: the question reaches the caller, no answer ever
        # comes; that is a lost line, not a No.
        line, caller = self.caller_on_tcp()
        caller.shutdown(socket.SHUT_WR)
        proc, start, cpu = self.run_on_line("DEL D\\*.*", line)
        caller.settimeout(5)
        got = b""
        while True:
            piece = caller.recv(256)
            if not piece:
                break
            got += piece
        self.assert_ended_at_once(proc, start, cpu)
        self.assertIn(b"Are you sure (Y/N)?", got)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "D", "F")))
        caller.close()

    def test_a_console_whose_reader_is_gone(self):
        cpu = children_cpu()
        start = time.monotonic()
        proc = subprocess.Popen([DOSCMD, "/c", "TYPE BIG.TXT"], cwd=self.dir, env=clean_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        proc.stdout.read(100)
        proc.stdout.close()
        proc.wait(timeout=15)
        self.assertLess(time.monotonic() - start, 3.0)
        self.assertLess(children_cpu() - cpu, 3.0)
        self.assertEqual(proc.returncode, 1)


class TheDirectoryALineLeaves(unittest.TestCase):
    def test_cd_lasts_for_the_script_and_no_path_leaves_the_drive(self):
        # Drive C: is the BBS's directory; the script lies at its root and
        # is found again after the CD. Each DOS line ends with its 5-second
        # pause.
        with tempfile.TemporaryDirectory() as top:
            bbs = os.path.join(top, "bbs")
            os.makedirs(os.path.join(bbs, "SUB"))
            os.mkdir(os.path.join(top, "outside"))
            with open(os.path.join(top, "outside", "SECRET.TXT"), "w") as f:
                f.write("secret")
            os.makedirs(os.path.join(bbs, "SUB", "JUNK"))
            with open(os.path.join(bbs, "SUB", "JUNK", "OLD.TMP"), "w") as f:
                f.write("old")
            with open(os.path.join(bbs, "RUN.YEX"), "w") as f:
                f.write("cd sub\r\n$MSG here: %DIR\r\n$WRITE NOTE.TXT written\r\n"
                        "purgedir JUNK\r\n$MSG purged: #ERROR\r\n"
                        "$READ ..\\..\\outside\\SECRET.TXT 0 %3\r\n$MSG read: %3\r\n")
            # purgedir is found on PATH, a host directory, though C: is the
            # BBS's; it runs in the directory the CD left.
            result = subprocess.run(
                [door.VYX, "0", "@RUN"], cwd=bbs,
                env=clean_env(VYX_DRIVE_C=bbs, PATH=door.BIN + ":/usr/bin:/bin"),
                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            out = result.stdout.decode("latin-1")
            self.assertIn("here: C:\\SUB\r\n", out)
            self.assertIn("purged: 0\r\n", out)
            self.assertEqual(os.listdir(os.path.join(bbs, "SUB", "JUNK")), [])
            with open(os.path.join(bbs, "SUB", "NOTE.TXT"), "rb") as f:
                self.assertEqual(f.read(), b"written\r\n")
            # The file outside the drive is never read: $READ cannot open it.
            self.assertIn("Can't locate output file", out)
            self.assertNotIn("secret", out)
            self.assertEqual(result.returncode, 255)


if __name__ == "__main__":
    unittest.main()
