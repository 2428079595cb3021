"""DOS doors under the real emulator, with the rig as the door's listener and
the caller: a door on the UART's registers, one on the FOSSIL driver, one
on the BIOS's serial services. Each shows its text, echoes the caller's
bytes (FFh too), ends at a 'q' with errorlevel 0 (the FOSSIL door sends a
block at a 'b'), and ends by itself with
errorlevel 2 when the link closes (the driver's carrier is DCD and DSR)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import dosbox_rig as rig  # noqa: E402

DOORS = [("UARTDOOR.COM", b"UART DOOR READY\r\n"),
         ("BIOSDOOR.COM", b"BIOS DOOR READY\r\n"),
         ("FOSDOOR.COM", b"FOSSIL DOOR READY\r\n")]


class Doors(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        rig.drive_c(self.work.name, [name for name, _ in DOORS])

    def start(self, name, port=1):
        run = rig.DosRun({"C": self.work.name}, "C:\\DOORS\\" + name, "C:\\DOORS", str(port),
                         port=port)
        self.addCleanup(run.close)
        run.handshake()
        return run

    def test_each_door_shows_its_text_echoes_and_ends_at_q(self):
        for (name, banner), port in zip(DOORS, (1, 2, 4)):
            with self.subTest(name, port=port):
                run = self.start(name, port)
                self.assertEqual(run.read_until(banner), banner)
                keys = bytes(c for c in range(32, 127) if c not in b"bq") + b"\xff\x00\x1b\r\n"
                run.send(keys)
                self.assertEqual(run.read_count(len(keys)), keys)
                run.send(b"q")
                self.assertEqual(run.read_rest(), b"\r\nBYE\r\n")
                self.assertEqual(run.finish(), 0)
                self.assertEqual(run.errorlevel_text, b"0\r\n")

    def test_each_door_ends_by_itself_when_the_link_closes(self):
        for name, banner in DOORS:
            with self.subTest(name):
                run = self.start(name)
                run.read_until(banner)
                run.hang_up()
                self.assertEqual(run.finish(timeout=10), 2)

    def test_keys_typed_ahead_in_a_burst_all_arrive(self):
        # 600 bytes at once: the BIOS door polls through the driver, which
        # must not halt while a burst is coming in.
        burst = (b"acdefghijklmnop." * 40)[:600]
        for name, banner in DOORS:
            with self.subTest(name):
                run = self.start(name)
                run.read_until(banner)
                run.send(burst)
                self.assertEqual(run.read_count(len(burst), timeout=20), burst)
                run.send(b"q")
                run.read_until(b"BYE\r\n")
                self.assertEqual(run.finish(), 0)

    def test_a_block_written_just_before_the_end_all_reaches_the_caller(self):
        # The FOSSIL door queues 4000 bytes and ends without flushing: the
        # driver's deinitialisation and the launcher must see them out.
        run = self.start("FOSDOOR.COM")
        run.read_until(b"READY\r\n")
        run.send(b"b")
        expected = bytes(ord("0") + (i & 0xFF & 0x3F) for i in range(4000)) + b"\r\nEND\r\n"
        self.assertEqual(run.read_rest(timeout=20), expected)
        self.assertEqual(run.finish(), 0)


if __name__ == "__main__":
    unittest.main()
