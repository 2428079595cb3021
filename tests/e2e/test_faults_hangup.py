"""A door run on the pseudo-terminal of a BBS's TELNET server: the caller's
line is its controlling terminal, so SIGHUP is the caller's lost carrier
wherever the door is (a key wait, $DELAY, a running DOS line's program).
The session ends as a key wait ends it when carrier is lost: the message,
the 5-second pause, status 255, the line's settings put back and no process
left. A BBS that follows SIGHUP with SIGTERM and SIGKILL 5 seconds apart
finds the door gone before the SIGKILL."""
import concurrent.futures
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import (FAMILY, STUBBORN, NodeDir, PtyLine, left_behind,  # noqa: E402
                       wait_file)

NO_CARRIER = b"\r\n\r\nError - No carrier"
SCRIPTS = {
    "key wait": "$MSG ready\r\n$KEY #1\r\n$WRITE REACHED.TXT x\r\n",
    "delay": "$MSG ready\r\n$:AGAIN\r\n$DELAY 1\r\n$GOTO AGAIN\r\n",
    "program": "$MSG ready\r\nWORK\r\n$WRITE REACHED.TXT x\r\n",
}


def run(where, how, work=FAMILY):
    """how: "hang-up" (the server closes the pty) or "bbs" (SIGHUP, SIGTERM,
    SIGKILL 5 s apart, the pty left open). Gives (status, seconds from the
    SIGHUP to the end, problems)."""
    node = NodeDir()
    line = None
    try:
        node.write("S.YEX", SCRIPTS[where])
        os.chmod(node.write("WORK", work), 0o755)
        with open(os.path.join(node.path, "screen.out"), "wb") as screen:
            line = PtyLine(node, ["@S"], screen)
            line.expect("ready")
            if where == "program":
                wait_file(node, "STARTED.TXT")
            time.sleep(0.3)
            start = time.time()
            status = None
            if how == "hang-up":
                line.hang_up()
                try:
                    status = line.proc.wait(timeout=15)
                except Exception:
                    pass
            else:
                for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGKILL):
                    if line.proc.poll() is not None:
                        break
                    line.proc.send_signal(sig)
                    try:
                        status = line.proc.wait(timeout=5)
                        break
                    except Exception:
                        if sig == signal.SIGKILL:
                            status = "killed"
            took = time.time() - start
        problems = []
        # A hung-up terminal has no settings left to look at.
        if how == "bbs" and line.settings() != line.before:
            problems.append("line's settings left changed")
        problems += left_behind(node)
        if NO_CARRIER not in node.read("screen.out"):
            problems.append("no carrier message on the sysop's screen")
        return status, took, problems
    finally:
        if line:
            line.close()
        node.cleanup()


class HangUp(unittest.TestCase):
    def test_hang_up_is_a_lost_carrier_wherever_the_door_is(self):
        # (where, how, program): the 5-second pause, after a program's group
        # has had its 2 seconds when it is deaf to SIGHUP and SIGTERM.
        cases = [
            ("key wait", "hang-up", FAMILY, 5.0, 6.5),
            ("delay", "hang-up", FAMILY, 5.0, 6.5),
            ("program", "hang-up", FAMILY, 5.0, 6.5),
            ("program", "hang-up", STUBBORN, 7.0, 8.5),
            # The BBS's SIGTERM 5 s after the SIGHUP cuts the pause short.
            ("delay", "bbs", FAMILY, 5.0, 6.0),
            ("program", "bbs", STUBBORN, 5.0, 6.0),
        ]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            results = list(pool.map(lambda c: run(c[0], c[1], c[2]), cases))
        for (where, how, work, least, most), (status, took, problems) in zip(cases, results):
            with self.subTest(where=where, how=how, stubborn=work is STUBBORN):
                self.assertEqual(status, 255)
                self.assertGreaterEqual(took, least)
                self.assertLess(took, most)
                self.assertEqual(problems, [])


if __name__ == "__main__":
    unittest.main()
