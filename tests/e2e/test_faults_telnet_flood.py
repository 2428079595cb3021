"""A hostile TELNET caller: it floods the door with option requests (IAC DO
x, IAC WILL x, every option, over and over) while it reads a byte of the
door's output now and then, then sends a subnegotiation far longer than any
the door keeps. The door answers each option once, so its memory stays flat
while the flood lasts, and the subnegotiation is discarded whole: the keys
after it arrive as typed, and nothing of it."""
import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import (IAC, SB, SE, NodeDir, TelnetCaller, free_port, resident_kb, start_door,  # noqa: E402
                       wait_listening)

DO, WILL = 253, 251
SCRIPT = '$MSG ready\r\n$INP %1 ""\r\n$MSG got %1\r\n'
FLOOD_SECONDS = 4


class TelnetFlood(unittest.TestCase):
    def test_a_negotiation_flood_costs_no_memory_and_a_long_subnegotiation_no_keys(self):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        node.write("S.YEX", SCRIPT)
        port = free_port()
        screen = open(os.path.join(node.path, "screen.out"), "wb")
        self.addCleanup(screen.close)
        proc = start_door(node, ["@S"], port, stdout=screen)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        wait_listening(port, proc)
        caller = TelnetCaller(port, rcvbuf=4096)
        self.addCleanup(caller.sock.close)
        caller.expect("ready")
        requests = bytes(b for x in range(256) for b in (IAC, DO, x, IAC, WILL, x)) * 16
        stop = threading.Event()

        def flood():
            sender = caller.sock.dup()
            sender.settimeout(None)
            while not stop.is_set():
                try:
                    sender.sendall(requests)
                except OSError:
                    return
            sender.close()

        flooder = threading.Thread(target=flood, daemon=True)
        time.sleep(0.3)
        before = resident_kb(proc.pid)
        flooder.start()
        end = time.time() + FLOOD_SECONDS
        taken = 0
        while time.time() < end:
            # A byte now and then: the door's output stays backed up.
            try:
                taken += len(caller.sock.recv(1))
            except socket.timeout:
                pass
            time.sleep(0.05)
        grown = resident_kb(proc.pid) - before
        stop.set()
        flooder.join(10)
        print("VmRSS grew by %d kB in %d s of flood" % (grown, FLOOD_SECONDS), file=sys.stderr)
        self.assertLess(grown, 1024, "the door kept what the flood asked for")

        long_sb = bytes([IAC, SB, 24]) + b"evil\r" * 20000 + bytes([IAC, IAC]) + b"x\r" + bytes([IAC, SE])
        caller.send(long_sb + b"ok\r")
        caller.expect("got ok\r\n", timeout=30)
        status = proc.wait(timeout=20)
        self.assertEqual(status, 0)
        self.assertNotIn(b"evil", bytes(caller.text))
        self.assertNotIn(b"evil", node.read("screen.out"))


if __name__ == "__main__":
    unittest.main()
