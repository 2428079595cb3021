"""A sysop's terminal that reports a size no screen has (65535 by 65535),
from the start or after a resize, under an address-space limit: the door
never crashes, the caller's session goes on, and the terminal is put back."""
import fcntl
import os
import struct
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import VYX, NodeDir, PtyConsole, TelnetCaller, free_port, wait_listening  # noqa: E402

HUGE = 65535
# AddressSanitizer maps terabytes of shadow memory at start-up, so its build
# of the door cannot start under an address-space limit: it goes without.
with open(VYX, "rb") as program:
    SANITIZED = b"__asan_init" in program.read()
LIMIT = [] if SANITIZED else ["--as=%d" % (1 << 30)]
ASK = '$MSG Hello\r\n$INP %1 "Name: "\r\n$MSG Bye %1\r\n'


class HugeTerminal(unittest.TestCase):
    def session(self, resize_after_start):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        node.write("NODES.BBS", "COM1\r\n")
        node.write("GO.YEX", ASK)
        port = free_port()
        env = {"VYX_COM1": "listen:127.0.0.1:%d" % port}
        if resize_after_start:
            words = ["prlimit", *LIMIT, "--", VYX, "1", "@GO"]
        else:
            words = ["sh", "-c", 'stty rows %d cols %d && exec prlimit %s -- "$0" 1 @GO' % (HUGE, HUGE, " ".join(LIMIT)), VYX]
        console = PtyConsole(node.path, words[1:], env, program="/usr/bin/" + words[0])
        self.addCleanup(console.close)
        wait_listening(port, console.proc)
        caller = TelnetCaller(port)
        self.addCleanup(caller.sock.close)
        caller.expect("Name: ")
        # The screen is drawn at any size (80 x 25 of it is all it needs).
        console.wait_shows("Version 2.00")
        if resize_after_start:
            fcntl.ioctl(console.master, termios.TIOCSWINSZ, struct.pack("HHHH", HUGE, HUGE, 0, 0))
        caller.send("A")
        caller.expect("A")
        caller.send("da\r")
        caller.expect("Bye Ada")
        self.assertEqual(console.proc.wait(timeout=20), 0)
        self.assertEqual(console.settings(), console.before)

    def test_resized_to_a_huge_size(self):
        self.session(resize_after_start=True)

    def test_huge_from_the_start(self):
        self.session(resize_after_start=False)


if __name__ == "__main__":
    unittest.main()
