"""DOS doors under the real emulator, with the rig as the door's listener and
the caller: a door on the UART's registers, one on the FOSSIL driver, one
on the BIOS's serial services, and a program that tries each of the FOSSIL
driver's services. Each shows its text, echoes the caller's
bytes (FFh too), ends at a 'q' with errorlevel 0 (the FOSSIL door sends a
block at a 'b'), and ends by itself with
errorlevel 2 when the link closes (the driver's carrier is DCD and DSR)."""
import os
import sys
import tempfile
import time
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

    def test_each_door_ends_by_itself_when_the_link_closes_or_dsr_drops(self):
        # Closed, the emulator's link keeps DCD on and drops DSR; DSR alone
        # can also be dropped in the link's own band, the link left open.
        for name, banner in DOORS:
            for how in ("closed", "DSR dropped"):
                with self.subTest(name, how=how):
                    run = self.start(name)
                    run.read_until(banner)
                    if how == "closed":
                        run.hang_up()
                    else:
                        run.lines(cts=True, dsr=False)
                    self.assertEqual(run.finish(timeout=10), 2)

    def test_keys_typed_at_once_to_a_waiting_door_all_arrive(self):
        # The door has waited a while (the driver halts between its status
        # calls) when a line comes at once, then a burst of 600 bytes. The
        # emulator drops a byte left unread in the UART for 20 ms, with
        # those behind it: the BIOS door, which polls through the driver,
        # lost all but the last.
        burst = (b"acdefghijklmnop." * 40)[:600]
        for name, banner in DOORS:
            with self.subTest(name):
                run = self.start(name)
                run.read_until(banner)
                for keys in (b"hello\r", b"again\r", burst):
                    time.sleep(0.5)
                    run.send(keys)
                    self.assertEqual(run.read_count(len(keys), timeout=20), keys)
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


class Driver(unittest.TestCase):
    def test_each_service_answers_as_a_fossil_driver_does(self):
        # FOSCHECK reports what each service answered; where one needs the
        # caller, it asks, and the rig answers.
        with tempfile.TemporaryDirectory() as work:
            rig.drive_c(work, ["FOSCHECK.COM"])
            run = rig.DosRun({"C": work}, "C:\\DOORS\\FOSCHECK.COM", "C:\\DOORS", "3", port=3)
            self.addCleanup(run.close)
            run.handshake()
            self.assertEqual(run.read_until(b"SEND ABC\r\n"), (
                b"INIT=1954 051B\r\n"                 # signature, revision 5, 1Bh at most
                b"OTHER PORT FOSSIL=NO\r\n"           # another DX goes to the BIOS
                b"NO PORT FOSSIL=YES\r\n"             # 04h with DX FFh
                b"INFO=19 19 5 VYX FOSSIL driver 2047 2047 23\r\n"
                b"DIVISOR AFTER 300 BPS=0001\r\n"     # the speed is locked
                b"TIMER=121C 55\r\n"                  # INT 1Ch, 18 a second, 55 ms
                b"KEY=FFFF\r\n"                       # no local key; 14h and 17h returned
                b"CURSOR= 050A 050B 050C\r\n"         # 11h, then 15h and 13h wrote one each
                b"SEND ABC\r\n"))
            run.send(b"ABC")
            self.assertEqual(run.read_until(b"SEND XYZ\r\n"),     # 0Ch twice, then 18h
                             b"PEEK READ=0041 0041 3 ABC\r\nSEND XYZ\r\n")
            run.send(b"XYZ")
            self.assertEqual(run.read_until(b"SEND CTRL-C\r\n"),  # 0Ah, then 0Ch
                             b"AFTER PURGE=FFFF\r\nSEND CTRL-C\r\n")
            run.send(b"\x03")
            # 10h saw it once and then not again; the byte 04h named counted it
            self.assertEqual(run.read_until(b"SEND XOFF !\r\n"),
                             b"CTRL-C=1 0 1\r\nSEND XOFF !\r\n")
            run.send(b"\x13!")
            with self.assertRaises(AssertionError):              # held by the XOFF
                run.read_until(b"HELD", timeout=1)
            run.send(b"\x11")                                   # and 09h purged a line
            self.assertEqual(run.read_until(b"DTR\r\n"), b"HELD\r\nDTR\r\n")
            run.dtr.clear()
            self.assertEqual(run.read_until(b"DONE\r\n"), b"DONE\r\n")
            self.assertEqual(run.dtr, [False, True])            # 06h: down, then up
            self.assertEqual(run.finish(), 0)


    def test_a_door_asking_from_its_timer_hook_does_not_hang(self):
        # Two status calls in a row from inside INT 1Ch: the driver must not
        # halt there, where no interrupt can come to end it.
        with tempfile.TemporaryDirectory() as work:
            rig.drive_c(work, ["HOOKDOOR.COM"])
            run = rig.DosRun({"C": work}, "C:\\DOORS\\HOOKDOOR.COM", "C:\\DOORS", "1")
            self.addCleanup(run.close)
            run.handshake()
            self.assertEqual(run.read_until(b"\r\n"), b"TICKS SEEN\r\n")
            self.assertEqual(run.finish(), 0)


if __name__ == "__main__":
    unittest.main()
