"""A caller whose terminal stops reading for good in the middle of a long
listing: after 60 seconds without a byte taken the door counts the caller as
gone, and the session ends at its next key wait with the no-carrier end."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import NodeDir, door_on_socket, processes_in, read_until  # noqa: E402

LISTING = (
    "$SET #5 3000\r\n"
    "$:MORE\r\n"
    "$MSG Line #5 of a listing that the caller's terminal never reads to its end\r\n"
    "$LOOP #5 MORE\r\n"
    "$MSG End of listing\r\n"
    "$KEY #1\r\n"
    "$WRITE REACHED.TXT past the key wait\r\n"
)


class GoneReader(unittest.TestCase):
    def test_frozen_caller_is_dropped_after_a_minute(self):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        node.write("S.YEX", LISTING)
        screen = open(os.path.join(node.path, "screen.out"), "wb")
        self.addCleanup(screen.close)
        door, peer, door_end = door_on_socket(node, ["@S"], screen)
        door_end.close()
        self.addCleanup(peer.close)
        self.addCleanup(lambda: door.poll() is None and door.kill())
        read_until(peer, b"Line 2990 of", bytearray())
        frozen = time.time()
        # The connection stays up: only the reading stops.
        status = door.wait(timeout=100)
        took = time.time() - frozen
        self.assertEqual(status, 255)
        self.assertGreaterEqual(took, 60)
        out = node.read("screen.out")
        self.assertTrue(b"End of listing" in out, "the listing did not run on")
        self.assertTrue(out.endswith(b"\r\n\r\nError - No carrier\r\n"), out[-100:])
        self.assertFalse(os.path.exists(os.path.join(node.path, "REACHED.TXT")))
        self.assertEqual(processes_in(node.path), [])
        # The minute was waited out, not spun through: the door's whole run
        # (it has been reaped) cost a few per cent of a core, where a spin
        # would cost all of it.
        t = os.times()
        self.assertLess(t.children_user + t.children_system, 6.0)


if __name__ == "__main__":
    unittest.main()
