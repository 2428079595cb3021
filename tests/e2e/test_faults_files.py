"""Files that fail under a running script: the script itself deleted or
replaced while it runs, and a full disk under "$WRITE" and "$POST" (made
with a file-size limit), which leaves the log as it was, never half an
entry for the next one to continue."""
import os
import resource
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import VYX, NodeDir  # noqa: E402

# The script waits for an answer on line 2; the test changes the file then.
HEAD = '$MSG started\r\n$INP %1 "go? "\r\n'
ORIGINAL = HEAD + "$MSG old third line\r\n$MSG old fourth line\r\n"


def file_size_limit(size):
    """A full disk for the process: writes past size bytes are cut short
    (SIGXFSZ ignored, as a door would see ENOSPC, not a signal)."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, resource.RLIM_INFINITY))
    return limit


def run_local(node, words, change=None, answer="x\n", limit=None):
    """vyx 0 with the keyboard on a pipe; change runs while line 2 waits."""
    env = dict(os.environ)
    env.pop("YEX", None)
    proc = subprocess.Popen([VYX, "0"] + words, cwd=node.path, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit)
    if change:
        # Wait for the prompt: the output is a pipe, written as it comes.
        got = b""
        end = time.time() + 10
        while b"go? " not in got and time.time() < end:
            got += os.read(proc.stdout.fileno(), 4096)
        change()
    else:
        got = b""
    out, err = proc.communicate(answer.encode(), timeout=30)
    return proc.returncode, got + out


class ScriptChanges(unittest.TestCase):
    def setUp(self):
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)
        self.node.write("S.YEX", ORIGINAL)

    def test_deleted_while_running(self):
        status, out = run_local(self.node, ["@S"], lambda: os.remove(os.path.join(self.node.path, "S.YEX")))
        self.assertEqual(status, 255)
        self.assertEqual(out, b"started\r\ngo? x\r\n*** YEX run error (0): Can't open input file.\r\n")

    def test_replaced_while_running(self):
        # What pass 2 reads at the next line's place in the new file.
        cases = [
            ("$MSG new third line\r\n", 0, b"new third line\r\n"),
            ("$SET #99 1\r\n", 255, b"\r\n*** YEX run error (3): Not a numeric variable\r\n  -> $SET #99 1\r\n"),
            ("$GOTO NOWHERE\r\n", 255, b"\r\n*** YEX run error (3): Undefined label\r\n  -> $GOTO NOWHERE\r\n"),
            ("$RETURN\r\n", 255, b"\r\n*** YEX run error (3): Stack underflow\r\n  -> $RETURN\r\n"),
            ("$MSG" + " w" * 40 + "\r\n", 255,
             b"\r\n*** YEX run error (3): Too many words on line\r\n  -> $MSG" + b" w" * 40 + b"\r\n"),
            ("", 0, b""),  # shorter: the script has ended
            ("\x1a$MSG never\r\n", 0, b""),
        ]
        for third, want_status, want_tail in cases:
            with self.subTest(third=third):
                self.node.write("S.YEX", ORIGINAL)
                status, out = run_local(self.node, ["@S"], lambda: self.node.write("S.YEX", HEAD + third))
                self.assertEqual(status, want_status, out)
                self.assertEqual(out, b"started\r\ngo? x" + want_tail)

    def test_replaced_by_other_bytes(self):
        # The next position lands inside a line, in binary bytes, past a
        # line of 300 characters: whatever runs, it runs or fails cleanly.
        for new in (b"$MSG a much longer first line than before\r\n$MSG b\r\n$MSG c\r\n",
                    bytes(range(256)) * 4,
                    b"x" * 300 + b"\r\n$MSG after\r\n"):
            with self.subTest(new=new[:20]):
                self.node.write("S.YEX", ORIGINAL)
                status, out = run_local(self.node, ["@S"], lambda: self.node.write("S.YEX", new))
                self.assertIn(status, (0, 255), out[-200:])
                if status == 255:
                    self.assertIn(b"\r\n*** YEX run error (", out)


class DiskFull(unittest.TestCase):
    def test_write_and_post_to_a_full_disk_fail_with_the_line_and_leave_no_half_entry(self):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        earlier = b"an earlier entry\r\n" * 300  # past a 4096-byte boundary
        for line in ("$WRITE LOG.TXT entry of a caller", "$POST LOG.TXT entry of a caller"):
            for room in (0, 5):  # the disk is full, or has room for part of the entry
                with self.subTest(line=line, room=room):
                    node.write("LOG.TXT", earlier)
                    node.write("FULL.YEX", "$MSG before\r\n%s\r\n$MSG after\r\n" % line)
                    status, out = run_local(node, ["@FULL"], answer="", limit=file_size_limit(len(earlier) + room))
                    self.assertEqual(status, 255)
                    self.assertEqual(out, ("before\r\n\r\n*** YEX run error (2): Can't locate output file"
                                           "\r\n  -> %s\r\n" % line).encode())
                    self.assertEqual(node.read("LOG.TXT"), earlier)
                    # With room again, the next entry is a line of its own.
                    status, out = run_local(node, ["@FULL"], answer="")
                    self.assertEqual(status, 0, out)
                    self.assertRegex(node.read("LOG.TXT")[len(earlier):].decode(),
                                     r"^entry of a caller(\.+\w{3} \w{3} \d\d \d\d:\d\d:\d\d \d{4})?\r\n$")


if __name__ == "__main__":
    unittest.main()
