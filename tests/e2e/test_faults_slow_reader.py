"""A caller whose terminal stops reading for 30 seconds in the middle of a
long listing, then reads again: every line arrives, in order, and the door
does not spin while it waits for the caller."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import NodeDir, cpu_seconds, door_on_socket, read_until  # noqa: E402

LINES = 3000
LISTING = (
    "$SET #5 %d\r\n" % LINES +
    "$:MORE\r\n"
    "$MSG Line #5 of a listing that the caller's terminal stops reading for a while\r\n"
    "$LOOP #5 MORE\r\n"
    "$MSG End of listing\r\n"
    "$KEY #1\r\n"
    "$WRITE DONE.TXT #1\r\n"
)
STALL = 30


class SlowReader(unittest.TestCase):
    def test_stalled_caller_loses_nothing_and_costs_no_cpu(self):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        node.write("S.YEX", LISTING)
        screen = open(os.path.join(node.path, "screen.out"), "wb")
        self.addCleanup(screen.close)
        door, peer, door_end = door_on_socket(node, ["@S"], screen)
        door_end.close()
        self.addCleanup(peer.close)
        self.addCleanup(lambda: door.poll() is None and door.kill())
        got = bytearray()
        read_until(peer, b"Line %d of" % (LINES - 10), got)
        # The caller stops reading; the socket fills and the door is held
        # with most of the listing still to send.
        time.sleep(2)
        cpu_before = cpu_seconds(door.pid)
        time.sleep(STALL - 2)
        spent = cpu_seconds(door.pid) - cpu_before
        self.assertIsNone(door.poll(), "the door ended while the caller was stalled")
        self.assertFalse(b"End of listing" in node.read("screen.out"), "the stall held nothing back")
        # A door that spins takes the whole stall; a held one wakes about once
        # a millisecond to count its poll passes, a few per cent of a core.
        self.assertLess(spent, 3.0, "the door spun while held")
        read_until(peer, b"End of listing\r\n", got, timeout=60)
        numbers = [int(n) for n in re.findall(rb"Line (\d+) of", got)]
        self.assertTrue(numbers == list(range(LINES, 0, -1)), "lines lost or out of order")
        peer.sendall(b"y")
        self.assertEqual(door.wait(timeout=20), 0)
        self.assertEqual(node.read("DONE.TXT"), b"121\r\n")


if __name__ == "__main__":
    unittest.main()
