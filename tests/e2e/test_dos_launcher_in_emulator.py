"""The launcher and the emulator's configuration, under the real emulator:
the program starts only after the door's ACK, with its command tail and in
its starting directory; its errorlevel is recorded; what cannot be run
records none; mounting is locked once the door's drives are mounted."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import dosbox_rig as rig  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Launcher(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.c = rig.drive_c(self.work.name, ["ERRLVL.COM", "DROPREAD.COM", "MZPROG.EXE"],
                             folder="BIN")
        os.mkdir(os.path.join(self.c, "WORK"))
        self.out = os.path.join(self.c, "DOSOUT.TXT")

    def run_errlvl(self, tail, directory="C:\\WORK", ack=True, connects=True, **options):
        run = rig.DosRun({"C": self.c}, "C:\\BIN\\ERRLVL.COM", directory, tail, **options)
        self.addCleanup(run.close)
        if connects and options.get("port", 1):
            run.handshake(ack=ack)
        return run.finish(timeout=30)

    def test_errorlevel_tail_and_directory(self):
        longest = "9 " + "x" * 123                     # 126 with DOS's blank
        for tail, level in [("7 A  B", b"7\r\n"), ("0", b"0\r\n"), ("10", b"10\r\n"),
                            ("255 /Q", b"255\r\n"), (longest, b"9\r\n")]:
            with self.subTest(tail=tail):
                self.assertEqual(self.run_errlvl(tail), int(level))
                self.assertEqual(read(self.out),
                                 b"TAIL= " + tail.encode() + b"\r\nDIR=C:\\WORK\r\n")
                os.unlink(self.out)

    def test_nothing_runs_or_is_recorded_when_it_cannot_be(self):
        # Each case: no errorlevel, and the program (which always writes
        # DOSOUT.TXT) did not run. A tail too long is refused before the
        # launcher connects.
        cases = [
            ("a tail longer than DOS holds", dict(tail="1 " + "x" * 124, connects=False)),
            ("a starting directory that is not there", dict(tail="1", directory="C:\\NOWHERE")),
            ("a starting drive that is not mounted", dict(tail="1", directory="D:\\")),
            ("no ACK from the door", dict(tail="1", ack=False)),
        ]
        for what, case in cases:
            with self.subTest(what):
                started = time.monotonic()
                self.assertIsNone(self.run_errlvl(**case))
                self.assertFalse(os.path.exists(self.out))
                self.assertLess(time.monotonic() - started, 25)

    def test_an_exe_runs_as_a_com_does(self):
        run = rig.DosRun({"C": self.c}, "C:\\BIN\\MZPROG.EXE", "C:\\WORK", "42")
        self.addCleanup(run.close)
        run.handshake()
        self.assertEqual(run.finish(), 42)

    def test_a_program_that_is_not_there_records_nothing(self):
        run = rig.DosRun({"C": self.c}, "C:\\BIN\\GONE.COM", "C:\\WORK", "")
        self.addCleanup(run.close)
        run.handshake()
        self.assertIsNone(run.finish())

    def test_without_a_line_the_program_runs_at_once(self):
        # Port 0: no serial port, no token, no driver.
        self.assertEqual(self.run_errlvl("3", port=0), 3)
        self.assertIn(b"TAIL= 3\r\n", read(self.out))

    def test_the_drop_file_is_read_at_its_dos_path(self):
        os.mkdir(os.path.join(self.c, "BBS"))
        with open(os.path.join(self.c, "BBS", "DOOR.SYS"), "wb") as f:
            f.write(b"COM1:\r\n38400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nSPRINGFIELD\r\n"
                    b"JOHN DOE\r\n")
        run = rig.DosRun({"C": self.c}, "C:\\BIN\\DROPREAD.COM", "C:\\WORK",
                         "1 C:\\BBS\\DOOR.SYS 10")
        self.addCleanup(run.close)
        run.handshake()
        self.assertEqual(run.read_rest(), b"LINE 10: JOHN DOE\r\n")
        self.assertEqual(run.finish(), 0)

    def test_mounting_is_locked_once_the_door_has_mounted(self):
        # The program is the emulator's own MOUNT, asked to mount a host
        # folder; after the launcher, the configuration looks for it.
        with tempfile.TemporaryDirectory() as host:
            with open(os.path.join(host, "SECRET.TXT"), "w") as f:
                f.write("x")
            run = rig.DosRun({"C": self.c}, "Z:\\MOUNT.COM", "C:\\WORK", "E " + host,
                             after=["if exist E:\\SECRET.TXT echo MOUNTED> C:\\LOCK.TXT",
                                    "if not exist E:\\SECRET.TXT echo LOCKED> C:\\LOCK.TXT"])
            self.addCleanup(run.close)
            run.handshake()
            self.assertIsNotNone(run.finish())
            self.assertEqual(read(os.path.join(self.c, "LOCK.TXT")), b"LOCKED\r\n")


if __name__ == "__main__":
    unittest.main()
