"""The carrier watchdog: a caller who hung up without a signal to the door
(a TELNET server that just closes the connection) cannot hold the node with
a script that never waits for a key, nor with a DOS line's program that
never ends. VYX_WATCHDOG seconds after carrier dropped the session ends as a
key wait ends it when carrier is lost: the message, the 5-second pause,
status 255, no process left. VYX_WATCHDOG=0 turns it off; a local session
and a line that never had carrier are never ended by it."""
import concurrent.futures
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import (FAMILY, VYX, NodeDir, TelnetCaller, free_port, left_behind,  # noqa: E402
                       start_door, wait_file, wait_listening)

NO_CARRIER = b"\r\n\r\nError - No carrier"
DELAY_LOOP = "$MSG ready\r\n$:AGAIN\r\n$MSG tick\r\n$DELAY 1\r\n$GOTO AGAIN\r\n"
PROGRAM = "$MSG ready\r\nWORK\r\n$WRITE REACHED.TXT x\r\n"


def caller_hangs_up(script, watchdog, wait=15):
    """Gives (status or None while still running, seconds from the hang-up,
    problems)."""
    node = NodeDir()
    proc = None
    try:
        node.write("S.YEX", script)
        os.chmod(node.write("WORK", FAMILY), 0o755)
        port = free_port()
        with open(os.path.join(node.path, "screen.out"), "wb") as screen:
            proc = start_door(node, ["@S"], port, {"VYX_WATCHDOG": watchdog}, stdout=screen)
            wait_listening(port, proc)
            caller = TelnetCaller(port)
            caller.expect("ready")
            if script == PROGRAM:
                wait_file(node, "STARTED.TXT")
            caller.hang_up()
            start = time.time()
            try:
                status = proc.wait(timeout=wait)
            except subprocess.TimeoutExpired:
                status = None
            took = time.time() - start
        problems = []
        if status is not None:
            if NO_CARRIER not in node.read("screen.out"):
                problems.append("no carrier message on the sysop's screen")
            problems += left_behind(node, port)
        elif os.path.exists(os.path.join(node.path, "REACHED.TXT")):
            problems.append("the script went on")
        return status, took, problems
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        node.cleanup()


def local_session(watchdog):
    node = NodeDir()
    try:
        node.write("S.YEX", "$DELAY 3\r\n$WRITE DONE.TXT done\r\n")
        e = dict(os.environ, VYX_WATCHDOG=watchdog)
        e.pop("YEX", None)
        status = subprocess.run([VYX, "0", "@S"], cwd=node.path, env=e, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, timeout=20).returncode
        return status, node.read("DONE.TXT")
    finally:
        node.cleanup()


def never_had_carrier(watchdog):
    """A listening line whose caller never comes: still waiting later."""
    node = NodeDir()
    proc = None
    try:
        node.write("S.YEX", DELAY_LOOP)
        port = free_port()
        proc = start_door(node, ["@S"], port, {"VYX_WATCHDOG": watchdog}, stdout=subprocess.DEVNULL)
        wait_listening(port, proc)
        time.sleep(3)
        return proc.poll()
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        node.cleanup()


class Watchdog(unittest.TestCase):
    def test_watchdog(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            delay = pool.submit(caller_hangs_up, DELAY_LOOP, "3")
            program = pool.submit(caller_hangs_up, PROGRAM, "3")
            off = pool.submit(caller_hangs_up, DELAY_LOOP, "0", 6)
            local = pool.submit(local_session, "1")
            waiting = pool.submit(never_had_carrier, "1")
            # The watchdog's 3 seconds from the drop of carrier (a quarter
            # second after the hang-up), looked at once a second, then the
            # 5-second pause.
            for name, job in (("$DELAY loop", delay), ("DOS program", program)):
                with self.subTest(name):
                    status, took, problems = job.result()
                    self.assertEqual(status, 255)
                    self.assertGreaterEqual(took, 8.0)
                    self.assertLess(took, 10.5)
                    self.assertEqual(problems, [])
            with self.subTest("VYX_WATCHDOG=0"):
                status, took, problems = off.result()
                self.assertIsNone(status, "the session ended with the watchdog off")
                self.assertEqual(problems, [])
            with self.subTest("local session"):
                self.assertEqual(local.result(), (0, b"done\r\n"))
            with self.subTest("a line that never had carrier"):
                self.assertIsNone(waiting.result())


if __name__ == "__main__":
    unittest.main()
