"""DOOR32.SYS doors as the BBSs of today start them: with only `vyx 1
@SCRIPT` in a node directory, the drop file says where the caller is (a
socket handle, or the door's own standard I/O), and nothing reaches the
caller before it has been read."""
import os
import shutil
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import VYX, NodeDir  # noqa: E402

import pexpect  # noqa: E402
import pexpect.fdpexpect  # noqa: E402

SAMPLES = os.path.join(os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..")),
                       "examples", "dropfiles", "DOOR32")

ASK = (
    "$MSG Hello %USER\r\n"
    "$INP %1 \"Name? \"\r\n"
    "$MSG\r\n"
    "$MSG Got %1\r\n"
)


def door32(comm, handle, name="John Smith", eol="\n"):
    lines = [str(comm), str(handle), "38400", "Example BBS", "1", name, "Johnny", "100", "45", "1", "1"]
    return eol.join(lines)


def environment(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("VYX_COM") and k != "YEX"}
    env.update(extra)
    return env


class Door32(unittest.TestCase):
    def setUp(self):
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)
        self.node.write("NODES.BBS", "COM1\r\n")
        self.node.write("ASK.YEX", ASK)

    def test_the_socket_handle_talks_to_a_telnet_client(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        caller = pexpect.spawn("telnet", ["127.0.0.1", str(listener.getsockname()[1])], timeout=15)
        self.addCleanup(caller.close, force=True)
        conn, _ = listener.accept()
        self.node.write("VYX.CFG", f"door32\r\n{self.node.path}\r\n60\r\n")
        self.node.write("DOOR32.SYS", door32(2, conn.fileno(), eol="\r\n"))
        door = subprocess.Popen([VYX, "1", "@ASK"], cwd=self.node.path, env=environment(),
                                pass_fds=(conn.fileno(),), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: door.poll() is None and door.kill())
        conn.close()  # the door holds the caller now, as after a BBS's exec
        caller.expect(b"Hello John Smith\r\n")
        caller.expect(b"Name\\? ")
        caller.send(b"Bobx\x7f\r")  # TELNET's DEL is Backspace
        caller.expect(b"Got Bob\r\n")
        out, err = door.communicate(timeout=30)
        self.assertEqual(door.returncode, 0, err)
        self.assertIn(b"Hello John Smith\r\n", out)  # the sysop watches on stdout

    def test_a_serial_handle_that_is_a_terminal(self):
        # Comm type 1: the caller on a terminal the BBS opened, handed down
        # as a descriptor; a raw fd: line passes DEL as it comes.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.node.write("VYX.CFG", f"DOOR32\n{self.node.path}\n60\n")
        self.node.write("DOOR32.SYS", door32(1, slave))
        door = subprocess.Popen([VYX, "1", "@ASK"], cwd=self.node.path, env=environment(),
                                pass_fds=(slave,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: door.poll() is None and door.kill())
        os.close(slave)
        caller = pexpect.fdpexpect.fdspawn(master, timeout=15)
        caller.expect(b"Name\\? ")
        self.assertEqual(caller.before + caller.after, b"Hello John Smith\r\nName? ")
        os.write(master, b"Bob\x7f\r")
        caller.expect(b"Got Bob\x7f\r\n")
        out, err = door.communicate(timeout=30)
        self.assertEqual(door.returncode, 0, err)

    def run_on_pty(self, handle, before="", env=None):
        """The door on a pseudo-terminal as a BBS's TELNET server gives it,
        with `before` run by the shell first (it opens descriptors, sets the
        erase character)."""
        command = f"{before} exec {os.path.abspath(VYX)} 1 @ASK"
        child = pexpect.spawn("sh", ["-c", command], cwd=self.node.path, timeout=15,
                              env=environment(**(env or {})))
        self.addCleanup(child.close, force=True)
        return child

    def test_a_handle_that_is_no_socket_means_standard_io(self):
        # Line 2 names a directory whose DOOR32.SYS is not this caller's:
        # VYX_DROPDIR wins over it.
        self.node.write("other/DOOR32.SYS", door32(2, 5, name="Wrong Caller"))
        self.node.write("VYX.CFG", f"DOOR32\n{self.node.path}/other\n60\n")
        # The shipped samples of doors on standard I/O (handles 0, -1 and 8,
        # LF only, one without its last line end and with a lower-case
        # name), then handles that name a file and /dev/null.
        cases = [("0", "", os.path.join(SAMPLES, "stdio-handle-0")),
                 ("-1", "", os.path.join(SAMPLES, "stdio-handle-minus1")),
                 ("8", "", os.path.join(SAMPLES, "stdio-handle-8")),
                 ("5", "exec 5</etc/hostname;", None),
                 ("6", "exec 6<&-; exec 6<>/dev/null;", None)]
        for handle, before, drop in cases:
            with self.subTest(handle=handle, before=before):
                # A copy in the node's directory: a drop-file path holds 79
                # characters, and the source tree may lie deeper.
                shutil.rmtree(os.path.join(self.node.path, "drop"), ignore_errors=True)
                if drop is None:
                    self.node.write("drop/door32.sys", door32(2, handle))
                else:
                    shutil.copytree(drop, os.path.join(self.node.path, "drop"))
                drop = os.path.join(self.node.path, "drop")
                # A warning (a bad VYX_WATCHDOG) waits for the line, and then
                # goes where the sysop's messages go, never to the caller.
                child = self.run_on_pty(handle, before, {"VYX_DROPDIR": drop, "VYX_WATCHDOG": "soon"})
                child.expect(b"Name\\? ")
                # Nothing before the script's first line: no screen, no
                # warning, no TELNET offers on the caller's terminal.
                self.assertEqual(child.before + child.after, b"Hello John Smith\r\nName? ")
                child.send(b"Bobx\x7f\r")  # the pty's erase character, DEL
                child.expect(b"Got Bob\r\n")
                child.expect(pexpect.EOF)
                child.close()
                self.assertEqual(child.exitstatus, 0)

    def test_backspace_is_the_terminals_erase_character(self):
        self.node.write("VYX.CFG", f"DOOR32\n{self.node.path}\n60\n")
        self.node.write("DOOR32.SYS", door32(2, -1))
        child = self.run_on_pty("-1", "stty erase ^X;")
        child.expect(b"Name\\? ")
        child.send(b"Bobx\x18y\x7f\r")  # ^X erases now; DEL is a character
        child.expect(b"Got Boby\x7f\r\n")
        child.expect(pexpect.EOF)

    def test_a_local_caller_and_a_missing_drop_file(self):
        self.node.write("VYX.CFG", f"DOOR32\n{self.node.path}\n60\n")
        shutil.copytree(os.path.join(SAMPLES, "local"), os.path.join(self.node.path, "local"))
        run = subprocess.run([VYX, "1", "$MSG", "Hi", "%USER"], cwd=self.node.path,
                             env=environment(VYX_DROPDIR=os.path.join(self.node.path, "local")),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual((run.returncode, run.stdout), (0, b"Hi John Smith\r\n"))

        # Reported where it always is, with its status.
        run = subprocess.run([VYX, "1", "@ASK"], cwd=self.node.path, env=environment(),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual((run.returncode, run.stdout), (255, b"Error - Can't read DOOR32.SYS\n\n"))


if __name__ == "__main__":
    unittest.main()
