"""What vyx-monitor reads from a run directory or a session (a description,
an end record, a refusal) is written by whoever owns that directory: it
reaches the sysop's terminal only as visible text."""
import fcntl
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import BIN  # noqa: E402

MONITOR = os.path.abspath(os.path.join(BIN, "vyx-monitor"))


class FakeSession:
    """A node's lock and socket as a live session holds them, answering
    every query with `info` and every attach with a refusal `why`."""

    def __init__(self, rundir, node, info, why):
        self.lock = open(os.path.join(rundir, "node-%d.lock" % node), "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.sock.bind(os.path.join(rundir, "node-%d.sock" % node))
        self.sock.listen(4)
        self.info, self.why = info, why
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                hello = conn.recv(16)
                conn.send((b"I" + self.info) if hello == b"Q" else (b"R" + self.why))

    def close(self):
        self.sock.close()
        self.lock.close()


class MonitorText(unittest.TestCase):
    def test_what_the_monitor_reads_is_shown_visibly(self):
        base = tempfile.mkdtemp(prefix="vyx-monitor-")
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        rundir = os.path.join(base, "run")
        os.mkdir(rundir, 0o700)
        hostile = b"\x1b]0;owned\x07\x1b[2J caf\x82 \x9b\x7f\xe9\r\n"
        shown = "\\x1B]0;owned\\x07\\x1B[2J caf\u00e9 \u00a2\\x7F\u0398\\x0D\\x0A"
        with open(os.path.join(rundir, "node-3.end"), "wb") as f:
            f.write(b"2027-01-01 00:00:00 status 0 " + hostile + b"x\n")
        fake = FakeSession(rundir, 2, b'"' + hostile + b'" GO', b"go away " + hostile)
        self.addCleanup(fake.close)
        env = dict(os.environ, VYX_RUNDIR=rundir, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        listed = subprocess.run([MONITOR], env=env, capture_output=True, timeout=20)
        self.assertEqual(listed.stdout.decode("utf-8").splitlines(),
                         ['node 2 "%s" GO' % shown,
                          "node 3 ended 2027-01-01 00:00:00 status 0 %sx" % shown])
        refused = subprocess.run([MONITOR, "2"], env=env, capture_output=True, timeout=20)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stderr.decode("utf-8"), "vyx-monitor: refused: go away %s\n" % shown)


if __name__ == "__main__":
    unittest.main()
