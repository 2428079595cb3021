"""A caller's modem floods the door with lines at full speed under hardware
and under software flow control; the script reads each line with $INP and
appends it to a file. Every line must arrive whole and in order.

The caller is a scripted peer on a socket pair handed to vyx as fd:N (no
TELNET). Under HARD it simply writes: the door's RTS off leaves the bytes in
the socket. Under SOFT it behaves as a modem: it keeps only a few bytes on
the wire, reads the door's output between sends, stops on XOFF and goes on
at XON; now and then it also holds the door's output with XOFF of its own,
so the door's receive side fills and must stop the peer in turn."""
import fcntl
import os
import select
import sys
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import NodeDir, door_on_socket  # noqa: E402

XON, XOFF = 0x11, 0x13
COUNT = 600
READER = (
    "$MSG go\r\n"
    "$:NEXT\r\n"
    '$INP %1 ""\r\n'
    "$IF %1 = END DONE\r\n"
    "$WRITE OUT.TXT %1\r\n"
    "$GOTO NEXT\r\n"
    "$:DONE\r\n"
    "$MSG finished\r\n"
)
PORTS = {
    "HARD": "COM1 3F8 IRQ4 INTR HARD NO\r\n",
    "SOFT": "COM1 3F8 IRQ4 INTR SOFT NO\r\n",
}


def lines():
    return ["L%05d-%s" % (i, "abcdefghijklmnopqrstuvwxyz0123456789"[: 20 + i % 17] * 2) for i in range(COUNT)]


def start_reader_door(node, flow):
    node.write("S.YEX", READER)
    node.write("PORTS.BBS", PORTS[flow])
    screen = open(os.path.join(node.path, "screen.out"), "wb")
    proc, peer, door_end = door_on_socket(node, ["@S"], screen)
    screen.close()
    return proc, peer, door_end


def unread(sock):
    """Bytes that wait in the socket for the door's UART."""
    return int.from_bytes(fcntl.ioctl(sock.fileno(), termios.FIONREAD, b"\0\0\0\0"), "little")


class Flood(unittest.TestCase):
    def setUp(self):
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)

    def finish(self, proc, sent):
        self.assertEqual(proc.wait(timeout=30), 0, self.node.read("screen.out")[-300:])
        got = self.node.read("OUT.TXT").decode().split("\r\n")
        self.assertEqual(got[-1], "")
        missing = [line for line in sent if line not in set(got)]
        self.assertEqual(missing[:5], [], "%d of %d lines lost or broken" % (len(missing), len(sent)))
        self.assertEqual(got[:-1], sent)

    def test_hard_flow_back_pressure(self):
        proc, peer, door_end = start_reader_door(self.node, "HARD")
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        door_end.close()
        self.addCleanup(peer.close)
        sent = lines()
        data = ("\r".join(sent) + "\rEND\r").encode()
        echoed = bytearray()

        def read_echo():
            # Reads in bursts with pauses, so the door's output is held too.
            n = 0
            while True:
                r, _, _ = select.select([peer], [], [], 0.5)
                if r:
                    chunk = peer.recv(4096)
                    if not chunk:
                        return
                    echoed.extend(chunk)
                    n += 1
                    if n % 20 == 0:
                        time.sleep(0.2)
                elif proc.poll() is not None:
                    return

        reader = threading.Thread(target=read_echo, daemon=True)
        reader.start()
        start = time.time()
        while b"go" not in echoed and time.time() - start < 10:
            time.sleep(0.01)
        peer.sendall(data)
        self.finish(proc, sent)
        reader.join(5)
        self.assertIn(b"finished", echoed)

    def test_soft_flow_modem_peer(self):
        proc, peer, door_end = start_reader_door(self.node, "SOFT")
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(door_end.close)  # kept to see how much waits on the wire
        self.addCleanup(peer.close)
        peer.setblocking(False)
        sent = lines()
        data = ("\r".join(sent) + "\rEND\r").encode()
        pos = 0
        held = False          # the door sent XOFF
        holding_since = None  # our own XOFF to the door's output
        chunks = 0
        stops = 0
        echoed = bytearray()
        deadline = time.time() + 50
        while proc.poll() is None and time.time() < deadline:
            r, _, _ = select.select([peer], [], [], 0.001)
            if r:
                try:
                    chunk = peer.recv(4096)
                except BlockingIOError:
                    chunk = b""
                for b in chunk:
                    if b == XOFF:
                        held = True
                        stops += 1
                    elif b == XON:
                        held = False
                    else:
                        echoed.append(b)
            if b"go" not in echoed:
                continue
            if holding_since is not None and time.time() - holding_since > 0.3:
                peer.send(bytes([XON]))
                holding_since = None
            if held or pos >= len(data) or unread(door_end) >= 8:
                continue
            peer.send(data[pos:pos + 8])
            pos += 8
            chunks += 1
            if chunks % 250 == 0 and holding_since is None:
                peer.send(bytes([XOFF]))
                holding_since = time.time()
        if holding_since is not None:
            peer.send(bytes([XON]))
        self.assertEqual(pos >= len(data), True, "the door never took the whole flood")
        self.finish(proc, sent)
        # The door's receive side filled and stopped the peer.
        self.assertGreater(stops, 0)


if __name__ == "__main__":
    unittest.main()
