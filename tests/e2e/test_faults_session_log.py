"""The session log under attack and at its limits: a planted symbolic link,
a log that cannot be opened, the file-size limit and a full file system.
The session goes on in each case, one warning a session reaches the system
log, and every entry in the file stays whole."""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import VYX, NodeDir, free_port  # noqa: E402
from system_log import SystemLog  # noqa: E402

AS_ROOT = unittest.skipUnless(os.geteuid() == 0, "mounts and namespaces need root")
TALK = "$MSG Hello\r\n$MSG Bye\r\n"
ENTRY = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \d+ \S.*$")
SIGXFSZ_BIT = 1 << (25 - 1)  # in /proc's SigIgn mask


def whole_entries(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    assert text == "" or text.endswith("\n"), repr(text[-80:])
    return [line for line in text.split("\n")[:-1]]


def fill_to(path, size):
    """A log of whole entries, size bytes long."""
    line = "2027-01-01 00:00:00 node 9 chat begin\n"
    with open(path, "w") as f:
        f.write(line * (size // len(line) - 1))
        rest = size - len(line) * (size // len(line) - 1)
        f.write("2027-01-01 00:00:00 node 9 " + "#" * (rest - 28) + "\n")


@AS_ROOT
class SessionLog(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="vyx-log-")
        self.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)
        self.node.write("NODES.BBS", "COM1\r\n")
        self.syslog = SystemLog()
        self.addCleanup(self.syslog.close)

    def session(self, log, script=TALK, limits=(), on_line=False, node=None):
        """Node 1 with its caller on a socket pair; standard error a pipe of
        the test's unless on_line puts it on the caller's line. Gives the
        status, what the caller got and what standard error got."""
        node = node or self.node
        node.write("GO.YEX", script)
        peer, door_end = socket.socketpair()
        e = dict(os.environ)
        e.pop("YEX", None)
        e.update(self.syslog.env())
        e.update({"VYX_COM1": "fd:%d" % door_end.fileno(), "VYX_LOG": log,
                  "VYX_RUNDIR": os.path.join(self.base, "run")})
        argv = [VYX, "1", "@GO"]
        if limits:
            argv = ["prlimit"] + list(limits) + ["--"] + argv
        stderr = door_end.fileno() if on_line else subprocess.PIPE
        p = subprocess.Popen(self.syslog.wrap(argv), cwd=node.path, env=e, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=stderr, pass_fds=[door_end.fileno()])
        door_end.close()
        _, err = p.communicate(timeout=60)
        got = bytearray()
        peer.settimeout(5)
        while True:
            data = peer.recv(65536)
            if not data:
                break
            got += data
        peer.close()
        return p.returncode, bytes(got), err or b""

    def warnings(self):
        return [m for m in self.syslog.messages() if "session log" in m]

    def test_a_symbolic_link_is_not_followed(self):
        roots = os.path.join(self.base, "roots-file")
        with open(roots, "w") as f:
            f.write("root's own\n")
        planted = os.path.join(self.base, "session.log")
        os.symlink(roots, planted)
        status, got, err = self.session(planted)
        self.assertEqual(status, 0, err)
        self.assertIn(b"Bye", got)
        with open(roots) as f:
            self.assertEqual(f.read(), "root's own\n")
        self.assertEqual(len(self.warnings()), 1, self.syslog.messages())
        self.assertEqual(len(err.splitlines()), 1, err)

    def test_a_log_that_cannot_be_opened_warns_once_and_never_on_the_callers_line(self):
        missing = os.path.join(self.base, "no-such-dir", "session.log")
        status, got, err = self.session(missing)
        self.assertEqual(status, 0, err)
        self.assertIn(b"Bye", got)
        warned = self.warnings()
        self.assertEqual(len(warned), 1, self.syslog.messages())
        self.assertIn(missing, warned[0])
        self.assertEqual(err.decode().splitlines(), ["vyx: " + warned[0].split(" ", 2)[2]])
        # Standard error on the caller's line: the caller never sees it.
        status, got, _ = self.session(missing, on_line=True)
        self.assertEqual(status, 0)
        self.assertNotIn(b"session log", got)
        self.assertEqual(len(self.warnings()), 1)

    def on_terminal(self, log, line):
        """Node 1 with standard input, output and error one pseudo-terminal
        (the sysop's, or on a stdio line the caller's), the line `line`.
        Gives the status, what the terminal showed and what a listen: line's
        caller got."""
        self.node.write("GO.YEX", TALK)
        master, slave = os.openpty()
        e = dict(os.environ)
        e.pop("YEX", None)
        e.update(self.syslog.env())
        e.update({"VYX_COM1": line, "VYX_LOG": log, "TERM": "xterm",
                  "VYX_RUNDIR": os.path.join(self.base, "run")})
        p = subprocess.Popen(self.syslog.wrap([VYX, "1", "@GO"]), cwd=self.node.path, env=e,
                             stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        shown = bytearray()

        def drain():
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return
                if not data:
                    return
                shown.extend(data)
        reader = threading.Thread(target=drain)
        reader.start()
        got = bytearray()
        if line.startswith("listen:"):
            port = int(line.rsplit(":", 1)[1])
            end = time.time() + 10
            while True:
                try:
                    caller = socket.create_connection(("127.0.0.1", port), timeout=5)
                    break
                except OSError:
                    if time.time() > end:
                        raise
                    time.sleep(0.05)
            while True:
                data = caller.recv(65536)
                if not data:
                    break
                got += data
            caller.close()
        status = p.wait(timeout=60)
        reader.join(timeout=10)
        os.close(master)
        return status, bytes(shown), bytes(got)

    def test_the_warning_reaches_the_sysops_terminal_never_the_callers(self):
        missing = os.path.join(self.base, "no-such-dir", "session.log")
        warning = b"vyx: cannot write the session log " + missing.encode() + b": No such file or directory"
        # The caller on a socket, the sysop's terminal holding the local screen.
        status, shown, got = self.on_terminal(missing, "listen:127.0.0.1:%d" % free_port())
        self.assertEqual(status, 0, shown)
        self.assertIn(b"Bye", got)
        self.assertNotIn(b"session log", got)
        self.assertIn(warning, shown)
        self.assertEqual(shown.count(b"session log"), 1, shown)
        # The caller on the door's standard I/O, a terminal standard error
        # shares: the caller never sees it; the system log still does.
        status, shown, _ = self.on_terminal(missing, "stdio")
        self.assertEqual(status, 0, shown)
        self.assertIn(b"Bye", shown)
        self.assertNotIn(b"session log", shown)
        self.assertEqual(len(self.warnings()), 2, self.syslog.messages())

    def test_the_file_size_limit_is_a_full_disk(self):
        # The log and FULL.TXT are one page each, at the limit.
        log = os.path.join(self.base, "session.log")
        page = 4096
        fill_to(log, page)
        before = whole_entries(log)
        self.node.write("FULL.TXT", "x" * page)
        self.node.write("SIGS", "#!/bin/sh\ngrep SigIgn /proc/$$/status > SIGS.TXT\n")
        os.chmod(os.path.join(self.node.path, "SIGS"), 0o755)
        script = "$MSG Hello\r\nSIGS\r\nCOPY FULL.TXT+FULL.TXT TWO.TXT\r\n$WRITE FULL.TXT more\r\n$MSG not reached\r\n"
        status, got, err = self.session(log, script, limits=["--fsize=%d" % page])
        # A DOS line's COPY and $WRITE past the limit fail as on a full disk.
        full_status, full_got = self.full_disk_write(script)
        self.assertIn(b"Insufficient disk space", got)
        self.assertEqual((status, got.split(b" copied\r\n")[-1]), (full_status, full_got.split(b" copied\r\n")[-1]))
        # The door's own log: nothing written, nothing cut, the session on.
        self.assertEqual(whole_entries(log), before)
        self.assertEqual(len(self.warnings()), 1, self.syslog.messages())
        # The child starts with SIGXFSZ as the system sets it.
        mask = int(self.node.read("SIGS.TXT").split()[1], 16)
        self.assertEqual(mask & SIGXFSZ_BIT, 0)

    def full_disk_write(self, script):
        """What the same script does in a node directory with no room left."""
        node = NodeDir()
        os.rmdir(node.path)
        node.path = self.small_fs()
        for name in ("NODES.BBS", "FULL.TXT", "SIGS"):
            shutil.copy(os.path.join(self.node.path, name), os.path.join(node.path, name))
        node.write("GO.YEX", script)
        self.fill(node.path)
        status, got, _ = self.session(os.path.join(self.base, "other.log"), script, node=node)
        return status, got

    def small_fs(self):
        fs = os.path.join(self.base, "fs")
        os.mkdir(fs)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "vyx-test-fs", fs], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", fs])
        return fs

    def fill(self, fs):
        fd = os.open(os.path.join(fs, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 512) > 0:
                pass
        except OSError:
            pass
        os.close(fd)

    def test_a_full_disk_leaves_no_half_entry(self):
        fs = self.small_fs()
        log = os.path.join(fs, "session.log")
        # The log's last page has room for the first few bytes of an entry.
        fill_to(log, 4086)
        kept = whole_entries(log)
        self.fill(fs)
        status, got, err = self.session(log)
        self.assertEqual(status, 0, err)
        self.assertIn(b"Bye", got)
        self.assertEqual(whole_entries(log), kept)
        self.assertEqual(len(self.warnings()), 1, self.syslog.messages())
        os.unlink(os.path.join(fs, "filler"))
        self.assertEqual(self.session(log)[0], 0)
        added = whole_entries(log)[len(kept):]
        self.assertEqual(len(added), 2, added)
        for entry in added:
            self.assertRegex(entry, ENTRY)


if __name__ == "__main__":
    unittest.main()
