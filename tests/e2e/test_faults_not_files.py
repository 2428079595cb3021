"""What a DOS file is: a FIFO, a socket or a host device where the door
expects a file (NODES.BBS, PORTS.BBS, VYX.CFG, the drop file, the script, a
name given to $READ, $WRITE or TYPE) is refused as access denied, so each
gives the message of a file that cannot be opened, at once: no open blocks,
and no endless device is read for ever."""
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import VYX, NodeDir, cpu_seconds, door_on_socket  # noqa: E402

NODE_FILE = b"Error - Can't open node id file\n\n"
RUN_ERROR = b"\r\n*** YEX run error (1): Can't locate output file\r\n  -> "


def fifo(node, name):
    os.mkfifo(os.path.join(node.path, name))


def zero(node, name):
    os.symlink("/dev/zero", os.path.join(node.path, name))


def unix_socket(node, name):
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(node.path, name))
    return s


def finish(proc, limit):
    """Waits for the door for at most limit seconds; gives its status and
    the time it took, killing it (status None) when it would not end."""
    start = time.time()
    try:
        status = proc.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        spent = cpu_seconds(proc.pid)
        proc.kill()
        proc.wait()
        raise AssertionError("the door did not end in %d s (%.1f s of CPU)" % (limit, spent))
    return status, time.time() - start


class NotFiles(unittest.TestCase):
    def node(self):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        return node

    def test_configuration_and_drop_files_on_a_node(self):
        # (what is not a file, how it is made, status, what the sysop sees,
        # what the caller sees)
        cases = [
            ("NODES.BBS", fifo, 255, NODE_FILE, b""),  # no port to tell the caller on
            ("NODES.BBS", zero, 255, NODE_FILE, b""),
            ("PORTS.BBS", fifo, 0, b"", b"hi VYX USER\r\n"),   # built-in settings
            ("PORTS.BBS", zero, 0, b"", b"hi VYX USER\r\n"),
            ("VYX.CFG", fifo, 0, b"", b"hi VYX USER\r\n"),     # default caller
            ("VYX.CFG", unix_socket, 0, b"", b"hi VYX USER\r\n"),
            ("DOOR.SYS", fifo, 255, b"Error - Can't read DOOR.SYS\n\n", b"Error - Can't read DOOR.SYS"),
            ("DOOR.SYS", zero, 255, b"Error - Can't read DOOR.SYS\n\n", b"Error - Can't read DOOR.SYS"),
        ]
        for name, make, want_status, want_screen, want_caller in cases:
            with self.subTest(name=name, made=make.__name__):
                node = self.node()
                node.write("S.YEX", "$MSG hi %USER\r\n")
                if name != "NODES.BBS":
                    node.write("NODES.BBS", "COM1\r\n")
                if name == "DOOR.SYS":
                    node.write("VYX.CFG", "GAP\r\n%s\r\n60\r\n" % node.path)
                kept = make(node, name)
                screen_path = os.path.join(node.path, "screen.out")
                with open(screen_path, "wb") as screen:
                    proc, peer, door_end = door_on_socket(node, ["@S"], screen)
                door_end.close()
                self.addCleanup(peer.close)
                # A failure to open the node file has its 5-second pause.
                status, spent = finish(proc, 10)
                self.assertEqual(status, want_status)
                self.assertLess(spent, 7)
                peer.settimeout(1)
                got = bytearray()
                try:
                    while chunk := peer.recv(4096):
                        got += chunk
                except OSError:
                    pass
                self.assertIn(want_caller, bytes(got))
                with open(screen_path, "rb") as f:
                    self.assertIn(want_screen, f.read())
                if kept:
                    kept.close()

    def test_script_and_names_a_script_gives(self):
        # (script file, script, status, output)
        cases = [
            ("S.YEX", None, 255, b"\r\n*** YEX run error (0): Can't open input file.\r\n"),
            ("F", "$READ F 0 %1\r\n", 255, RUN_ERROR + b"$READ F 0 %1\r\n"),
            ("F", "$WRITE F entry\r\n", 255, RUN_ERROR + b"$WRITE F entry\r\n"),
            ("F", "$POST F entry\r\n", 255, RUN_ERROR + b"$POST F entry\r\n"),
            (None, "$READ C:\\DEV\\ZERO 0 %1\r\n", 255, RUN_ERROR + b"$READ C:\\DEV\\ZERO 0 %1\r\n"),
            (None, "$READ /dev/urandom 0 %1\r\n", 255, RUN_ERROR + b"$READ /dev/urandom 0 %1\r\n"),
            ("F", "TYPE F\r\n$MSG #ERROR\r\nTYPE C:\\DEV\\ZERO\r\n$MSG #ERROR\r\n", 0,
             b"Access denied\r\n0\r\nAccess denied\r\n0\r\n"),
            # The DOS devices stay the devices.
            (None, "$WRITE NUL entry\r\n$READ NUL 0 %1\r\n$MSG %1\r\n", 0, b"*** EOF ***\r\n"),
        ]
        for fifo_name, script, want_status, want_out in cases:
            with self.subTest(script=script or fifo_name):
                node = self.node()
                if fifo_name:
                    fifo(node, fifo_name)
                if script:
                    node.write("S.YEX", script)
                env = dict(os.environ)
                env.pop("YEX", None)
                proc = subprocess.Popen([VYX, "0", "@S"], cwd=node.path, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                try:
                    out, _ = proc.communicate(timeout=30)  # each DOS line has its pause after it
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.communicate()
                    self.fail("the door did not end")
                self.assertEqual((proc.returncode, out), (want_status, want_out))
                self.assertEqual(sorted(os.listdir(node.path)), sorted({"S.YEX", fifo_name} - {None}),
                                 "a DOS device is not a file to create")


if __name__ == "__main__":
    unittest.main()
