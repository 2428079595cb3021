"""The sysop's screen: vyx 0 @SCRIPT on a real pseudo-terminal, read back
through a terminal emulator (pyte). The session window scrolls on row 23, the
status line sits on row 24, a typed answer is stored, and the terminal is put
back as found with the last screen left on it."""
import fcntl
import os
import pty
import select
import shutil
import struct
import sys
import tempfile
import termios
import time
import unittest

import pyte

BIN = os.environ.get("VYX_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
VYX = os.path.abspath(os.path.join(BIN, "vyx"))

SCRIPT = (
    "; local screen test\r\n"
    "$MSG Hello from the script\r\n"
    '$INP %1 "Name: "\r\n'
    "$MSG\r\n"
    "$MSG You typed %1\r\n"
    "$WRITE ANSWER.TXT %1\r\n"
    '$INP %2 "Done? "\r\n'
)


class Terminal:
    """vyx under a shell on a pseudo-terminal of 80 x 25, with what the
    terminal shows kept by pyte."""

    def __init__(self, cwd, rows=25):
        self.screen = pyte.Screen(80, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.cwd = cwd
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            os.environ["TERM"] = "xterm"
            os.environ.pop("YEX", None)
            # The shell records the terminal's settings before and after vyx.
            os.execv("/bin/sh", ["sh", "-c",
                                 'stty -g > before.txt; "$0" 0 @SCREEN; echo "rc=$?"; '
                                 'stty -g > after.txt; sleep 30', VYX])
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))

    def pump(self, timeout=0.05):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if r:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            self.raw += data
            self.stream.feed(data)

    def wait_for(self, predicate, what, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            self.pump()
            if predicate():
                return
        self.fail_with(what)

    def fail_with(self, what):
        shown = "\n".join("%2d|%s|" % (i, line) for i, line in enumerate(self.screen.display))
        raise AssertionError("%s; the terminal shows:\n%s\nlast bytes: %r" % (what, shown, self.raw[-300:]))

    def row(self, n):
        return self.screen.display[n]

    def type(self, text):
        os.write(self.fd, text.encode())

    def close(self):
        try:
            os.killpg(self.pid, 9)  # the shell and the vyx it started
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


class LocalScreenTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vyx-screen-")
        with open(os.path.join(self.dir, "SCREEN.YEX"), "w", newline="") as f:
            f.write(SCRIPT)
        self.term = None

    def tearDown(self):
        if self.term:
            self.term.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_a_short_terminal_shows_the_bottom_rows(self):
        t = self.term = Terminal(self.dir, rows=20)
        t.wait_for(lambda: t.row(18).startswith("Name: "), "the prompt on the next-to-last row")
        self.assertTrue(t.row(19).startswith("VYX USER"), t.row(19))
        self.assertTrue(t.row(17).startswith("Hello from the script"), t.row(17))

    def test_window_status_line_answer_and_restore(self):
        t = self.term = Terminal(self.dir)
        t.wait_for(lambda: t.row(23).startswith("Name: "), "the prompt on row 23")
        self.assertTrue(t.row(22).startswith("Hello from the script"), t.row(22))
        status = t.row(24)
        self.assertTrue(status.startswith("VYX USER"), status)
        self.assertEqual(status[68:80], "Version 2.00")
        cell = t.screen.buffer[24][0]
        self.assertEqual(cell.bg, "green", "status line 0x2F")
        self.assertTrue(cell.fg == "brightwhite" or (cell.fg == "white" and cell.bold), cell)

        t.type("abc\x7fd\r")  # Backspace as terminals send it
        t.wait_for(lambda: any(line.startswith("You typed abd") for line in t.screen.display),
                   "the answer echoed back")
        t.wait_for(lambda: t.row(23).startswith("Done? "), "the second prompt")
        self.assertTrue(t.row(24).startswith("VYX USER"), "the status line never scrolls")
        with open(os.path.join(self.dir, "ANSWER.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"abd\r\n")

        t.type("y\r")
        t.wait_for(lambda: b"rc=0" in t.raw, "vyx's end")
        t.wait_for(lambda: os.path.exists(os.path.join(self.dir, "after.txt")) and
                   os.path.getsize(os.path.join(self.dir, "after.txt")) > 0, "the shell's stty")
        with open(os.path.join(self.dir, "before.txt")) as b, \
                open(os.path.join(self.dir, "after.txt")) as a:
            self.assertEqual(b.read(), a.read(), "terminal settings as found")
        # The last screen stays readable after the program, with the shell below it.
        after_end = t.raw[t.raw.rfind(b"\x1b[?1049l"):] if b"\x1b[?1049l" in t.raw else t.raw
        self.assertIn(b"You typed abd", after_end)
        rc_row = next(i for i, line in enumerate(t.screen.display) if line.startswith("rc=0"))
        self.assertTrue(any("Done? y" in line for line in t.screen.display[:rc_row]),
                        "the cursor below the last screen")


if __name__ == "__main__":
    unittest.main()
