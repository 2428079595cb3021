"""A hostile TELNET caller: it floods the door with option requests (IAC DO
x, IAC WILL x, every option, over and over) while it reads a byte of the
door's output now and then, or sends a subnegotiation far longer than any
buffer of a decoder. The door answers each option once, so its memory stays
flat while the flood lasts, and reads the commands at the line's pace, so
its CPU stays low; the subnegotiation is discarded whole: the keys after it
arrive as typed, and nothing of it."""
import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import (IAC, SB, SE, NodeDir, TelnetCaller, cpu_seconds, free_port, resident_kb,  # noqa: E402
                       start_door, wait_listening)

DO, WILL = 253, 251
SCRIPT = '$MSG ready\r\n$INP %1 ""\r\n$MSG got %1\r\n'
FLOOD_SECONDS = 4


def door_for_caller(test):
    node = NodeDir()
    test.addCleanup(node.cleanup)
    node.write("S.YEX", SCRIPT)
    port = free_port()
    screen = open(os.path.join(node.path, "screen.out"), "wb")
    test.addCleanup(screen.close)
    proc = start_door(node, ["@S"], port, stdout=screen)
    test.addCleanup(lambda: proc.poll() is None and proc.kill())
    wait_listening(port, proc)
    caller = TelnetCaller(port, rcvbuf=4096)
    test.addCleanup(caller.sock.close)
    caller.expect("ready")
    return node, proc, caller


class TelnetFlood(unittest.TestCase):
    def test_a_negotiation_flood_costs_no_memory_and_little_cpu(self):
        node, proc, caller = door_for_caller(self)
        requests = bytes(b for x in range(256) for b in (IAC, DO, x, IAC, WILL, x)) * 16
        stop = threading.Event()

        def flood():
            sender = caller.sock.dup()
            sender.setblocking(False)
            while not stop.is_set():
                try:
                    sender.send(requests)
                except BlockingIOError:
                    time.sleep(0.001)
                except OSError:
                    break
            sender.close()

        flooder = threading.Thread(target=flood, daemon=True)
        time.sleep(0.3)
        before, cpu_before = resident_kb(proc.pid), cpu_seconds(proc.pid)
        flooder.start()
        end = time.time() + FLOOD_SECONDS
        while time.time() < end:
            # A byte now and then: the door's output stays backed up.
            try:
                caller.sock.recv(1)
            except socket.timeout:
                pass
            time.sleep(0.05)
        grown = resident_kb(proc.pid) - before
        cpu = cpu_seconds(proc.pid) - cpu_before
        print("in %d s of flood: VmRSS grew by %d kB, %.2f s of CPU" % (FLOOD_SECONDS, grown, cpu),
              file=sys.stderr)
        self.assertLess(grown, 256, "the door kept what the flood asked for")
        # The commands are read at the line's pace, as a modem brings them.
        self.assertLess(cpu, 0.25 * FLOOD_SECONDS)
        stop.set()
        flooder.join(10)
        caller.hang_up()
        self.assertEqual(proc.wait(timeout=60), 255)
        self.assertTrue(node.read("screen.out").endswith(b"\r\n\r\nError - No carrier\r\n"))

    def test_a_long_subnegotiation_is_discarded_whole(self):
        node, proc, caller = door_for_caller(self)
        # Longer than any buffer a TELNET decoder keeps.
        long_sb = bytes([IAC, SB, 24]) + b"evil\r" * 4000 + bytes([IAC, IAC]) + b"x\r" + bytes([IAC, SE])
        caller.send(long_sb + b"ok\r")
        caller.expect("got ok\r\n", timeout=30)
        self.assertEqual(proc.wait(timeout=20), 0)
        self.assertNotIn(b"evil", bytes(caller.text))
        self.assertNotIn(b"evil", node.read("screen.out"))


if __name__ == "__main__":
    unittest.main()
