"""A caller who types a name and then half-closes the connection (shuts
down sending, keeps reading) still receives every byte the door sent before
carrier dropped, 0.25 s after the end of its input; what the door sends
after that is not sent, and the session ends as a lost carrier does. The
runs go side by side, as a loaded machine would have them."""
import concurrent.futures
import os
import select
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import NodeDir, TelnetCaller, free_port, processes_in, start_door, wait_listening  # noqa: E402

ANSWER = "Hello %1 this is a line of the answer that the caller must see whole"
SCRIPT = (
    '$INP %1 "Name: "\r\n'
    "$MSG\r\n" +
    "".join("$MSG %s %d\r\n" % (ANSWER, n) for n in range(1, 6)) +
    "$DELAY 1\r\n"
    "$MSG sent after carrier dropped\r\n"
    "$KEY #1\r\n"
    "$WRITE REACHED.TXT past the key wait\r\n"
)
RUNS = 8


def one_run(_):
    """Gives (status, seconds from the half-close to the door's end, what the
    caller received, what the sysop saw, processes left)."""
    node = NodeDir()
    try:
        node.write("S.YEX", SCRIPT)
        port = free_port()
        with open(os.path.join(node.path, "screen.out"), "wb") as screen:
            proc = start_door(node, ["@S"], port, stdout=screen)
        try:
            wait_listening(port, proc)
            caller = TelnetCaller(port)
        except BaseException:
            proc.kill()
            proc.wait()
            raise
        try:
            caller.expect("Name: ")
            caller.send("bob\r")
            caller.sock.shutdown(socket.SHUT_WR)
            closed = time.time()
            while caller.pump(0.5) and time.time() - closed < 20:
                pass
            status = proc.wait(timeout=30)
            took = time.time() - closed
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            caller.sock.close()
        return status, took, bytes(caller.text), node.read("screen.out"), processes_in(node.path), \
            os.path.exists(os.path.join(node.path, "REACHED.TXT"))
    finally:
        node.cleanup()


class HalfClose(unittest.TestCase):
    def test_output_before_carrier_drops_reaches_a_caller_who_stopped_sending(self):
        answer = b"".join(b"%s %d\r\n" % (ANSWER.replace("%1", "bob").encode(), n) for n in range(1, 6))
        with concurrent.futures.ThreadPoolExecutor(RUNS) as pool:
            runs = list(pool.map(one_run, range(RUNS)))
        for status, took, received, screen, left, reached in runs:
            self.assertIn(b"Name: bob\r\n" + answer, received)
            self.assertNotIn(b"sent after carrier dropped", received)
            self.assertEqual(status, 255)
            self.assertTrue(screen.endswith(b"\r\n\r\nError - No carrier\r\n"), screen[-100:])
            self.assertFalse(reached)
            self.assertEqual(left, [])
            # The second of $DELAY, then the message's 5-second pause.
            self.assertLess(took, 10)


if __name__ == "__main__":
    unittest.main()
