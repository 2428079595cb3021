"""A TELNET caller on loopback served by vyx as a door on node 1."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import Door, NodeDir  # noqa: E402

import pexpect  # noqa: E402

ASK = (
    "$MSG Hello %USER\r\n"
    "$INP %1 \"Name: \"\r\n"
    "$MSG\r\n"
    "$MSG You typed %1\r\n"
)

PORTS = {
    "INTR": "COM1 3F8 IRQ4 INTR HARD NO\r\n",
    "PORT": "COM1 3F8 IRQ4 PORT NONE NO\r\n",
    "BIOS": "COM1 3F8 IRQ4 BIOS NONE NO\r\n",
}


class TelnetDoor(unittest.TestCase):
    def setUp(self):
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)

    def test_caller_answers_a_prompt_in_every_access_mode(self):
        for access, line in PORTS.items():
            with self.subTest(access=access):
                self.node.write("ASK.YEX", ASK)
                self.node.write("PORTS.BBS", line)
                door = Door(self.node, ["@ASK"])
                self.addCleanup(door.kill)
                caller = door.telnet()
                # No VYX.CFG: the default caller.
                caller.expect("Hello VYX USER\r\n")
                caller.expect("Name: ")
                caller.send("ad\x08x\r")
                caller.expect("You typed ax\r\n")
                caller.expect(pexpect.EOF)
                status, out, err = door.wait()
                self.assertEqual(status, 0, err)
                # Snoop is on: the sysop saw the session, the erase included.
                self.assertIn(b"Name: ad\x08 \x08x", out)

    def test_caller_who_hangs_up_during_a_key_wait(self):
        self.node.write("WAIT.YEX", "$MSG Press a key\r\n$KEY #1\r\n$MSG never\r\n")
        door = Door(self.node, ["@WAIT"])
        self.addCleanup(door.kill)
        caller = door.telnet()
        caller.expect("Press a key\r\n")
        start = time.time()
        caller.close(force=True)
        status, out, err = door.wait(timeout=30)
        took = time.time() - start
        self.assertEqual(status, 255)
        # The sysop's screen shows the message; its bell sounds only at the
        # caller's end, as every bell of a remote session does.
        self.assertIn(b"\r\n\r\nError - No carrier\r\n", out)
        self.assertNotIn(b"never", out)
        self.assertGreaterEqual(took, 5.0)


if __name__ == "__main__":
    unittest.main()
