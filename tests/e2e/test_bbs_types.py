"""Every BBS type hands vyx its caller: node 1 on a loopback caller, VYX.CFG
naming the type and the drop-file directory, a script that shows %USER."""
import os
import shutil
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import Door, NodeDir, free_port  # noqa: E402
from fault_rig import PtyConsole, wait_listening  # noqa: E402

SAMPLES = os.path.join(os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../..")),
                       "examples", "dropfiles")

# Type word, the caller's name in the shipped sample, whether the sample
# says the caller sits at the BBS's console (then nothing goes to the line).
TYPES = [
    ("SPITFIRE", "John Smith", False),
    ("SPITFIREK", "John Smith", False),
    ("SPITFIREM", "John Smith", False),
    ("SPITFIREF", "John Smith", False),
    ("GAP", "John Smith", False),
    ("WWIV", "John Smith", False),
    ("WILDCAT", "JOHN SMITH", False),
    ("PCBOARD", "JOHN SMITH", False),
    ("PCBOARD14", "MARY ANN LEE", True),
    ("QBBS", "JOHN SMITH", False),
    ("RBBS", "JOHN SMITH", False),
    ("DOOR32", "John Smith", False),
]


def copy_sample(word, drop):
    """The sample of one type; the older PCBOARD.SYS layout gives its session's
    start as seconds of the day, so the copy is made to start now (the shipped
    11:00 would have the time used up later in the day)."""
    shutil.copytree(os.path.join(SAMPLES, word), drop)
    if word == "PCBOARD":
        now = time.localtime()
        start = max(0, now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec - 60)
        with open(os.path.join(drop, "PCBOARD.SYS"), "r+b") as f:
            f.seek(72)
            f.write(struct.pack("<i", start))


def read_all(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    data = b""
    while True:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    s.close()
    return data


class BbsTypes(unittest.TestCase):
    def test_every_type_imports_its_caller(self):
        for word, name, local in TYPES:
            with self.subTest(type=word):
                node = NodeDir()
                self.addCleanup(node.cleanup)
                drop = os.path.join(node.path, "drop")
                copy_sample(word, drop)
                # The type word in lower case: it is matched without regard to case.
                node.write("VYX.CFG", f"{word.lower()}\r\n{drop}\r\n60\r\n")
                node.write("USER.YEX", "$MSG User %USER\r\n")
                door = Door(node, ["@USER"])
                self.addCleanup(door.kill)
                caller = read_all(door.port)
                status, out, err = door.wait()
                self.assertEqual(status, 0, err)
                line = f"User {name}\r\n".encode()
                self.assertIn(line, out)
                if local:
                    self.assertNotIn(line, caller)
                else:
                    self.assertIn(line, caller)

    def test_the_status_line_shows_the_callers_name(self):
        for word, name, local in TYPES:
            with self.subTest(type=word):
                node = NodeDir()
                self.addCleanup(node.cleanup)
                drop = os.path.join(node.path, "drop")
                copy_sample(word, drop)
                node.write("VYX.CFG", f"{word}\r\n{drop}\r\n60\r\n")
                node.write("NODES.BBS", "COM1\r\n")
                node.write("KEY.YEX", "$MSG ready\r\n$KEY #1\r\n")
                port = free_port()
                console = PtyConsole(node.path, ["1", "@KEY"],
                                     {"VYX_COM1": "listen:127.0.0.1:%d" % port})
                self.addCleanup(console.close)
                wait_listening(port, console.proc)
                caller = socket.create_connection(("127.0.0.1", port), timeout=10)
                self.addCleanup(caller.close)
                console.wait_shows("ready")
                with console.lock:
                    status = console.screen.display[24]
                self.assertEqual(status[:18].rstrip(), name[:18])
                self.assertEqual(status[32:39], "VYX:KEY")
                self.assertEqual(status[68:80], "Version 2.00")
                console.key("x")  # a local key is input too
                self.assertEqual(console.proc.wait(timeout=15), 0)

    def test_unknown_type_and_missing_drop_file(self):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        node.write("USER.YEX", "$MSG User %USER\r\n")
        for cfg, message in [("MAXIMUS\r\n\r\n60\r\n", b"Error - Unrecognized BB type."),
                             (f"GAP\r\n{node.path}/none\r\n60\r\n", b"Error - Can't read DOOR.SYS\n\n")]:
            with self.subTest(cfg=cfg):
                node.write("VYX.CFG", cfg)
                door = Door(node, ["@USER"])
                self.addCleanup(door.kill)
                caller = read_all(door.port)
                status, out, err = door.wait()
                self.assertEqual(status, 255)
                self.assertIn(message, caller)
                self.assertNotIn(b"User", out)


if __name__ == "__main__":
    unittest.main()
