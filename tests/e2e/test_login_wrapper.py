"""The login wrapper of examples/ behind a real inetd-style TELNET server
(inetutils telnetd, started per connection by socat as inetd would, in the
README's form): each caller gets a free node, the door runs as the BBS's
user from the node's directory, and its last lines reach the caller; a
board set up wrongly is not available, never busy, and the system log
says why."""
import os
import re
import socket
import shutil
import subprocess
import sys
import tempfile
import shlex
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import free_port, programs_for_any_user  # noqa: E402
from fault_rig import wait_listening  # noqa: E402

import pexpect  # noqa: E402

SOURCE = os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
WRAPPER = os.path.join(SOURCE, "examples", "vyx-login")
README = os.path.join(SOURCE, "README.md")
TELNETD = "/usr/sbin/telnetd"
USER = "nobody"
UNAVAILABLE = b"\r\nThe board is not available now. Please call again later.\r\n"


def installed_wrapper(where, **settings):
    """A copy of the wrapper with its settings written at its top, as the
    README tells the sysop to."""
    with open(WRAPPER) as f:
        text = f.read()
    for name, value in settings.items():
        text, count = re.subn(r"(?m)^%s=.*$" % name, "%s=%s" % (name, value), text, count=1)
        assert count == 1, name
    path = os.path.join(where, "vyx-login")
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


def readme_socat_line(wrapper, port):
    """The README's socat line, for this port and this copy of the wrapper."""
    with open(README) as f:
        line = next(l.strip() for l in f if l.strip().startswith("socat TCP-LISTEN:2323"))
    line = line.replace("2323", "%d,bind=127.0.0.1" % port).replace("/usr/local/sbin/vyx-login", wrapper)
    return shlex.split(line)

MENU = (
    "$MSG Hello %USER on %DIR\r\n"
    "$WRITE CALLER.LOG called\r\n"
    "$INP %2 \"Name? \"\r\n"
    "$MSG\r\n"
    "$MSG Bye %2\r\n"
)


@unittest.skipUnless(os.geteuid() == 0 and os.path.exists(TELNETD) and shutil.which("socat"),
                     "needs root, telnetd and socat")
class LoginWrapper(unittest.TestCase):
    def setUp(self):
        self.bbs = tempfile.mkdtemp(prefix="vyx-bbs-")
        self.addCleanup(shutil.rmtree, self.bbs, ignore_errors=True)
        os.chmod(self.bbs, 0o755)
        with open(os.path.join(self.bbs, "NODES.BBS"), "w") as f:
            f.write("COM1\r\nCOM1\r\n")
        with open(os.path.join(self.bbs, "MENU.YEX"), "w") as f:
            f.write(MENU)
        for node in ("node1", "node2"):
            os.mkdir(os.path.join(self.bbs, node))
            shutil.chown(os.path.join(self.bbs, node), USER)
        self.serve(BBS_DIR=self.bbs, BBS_USER=USER, BBS_NODES=2,
                   VYX=os.path.join(programs_for_any_user(), "vyx"))

    def serve(self, **settings):
        """socat stands in for inetd: one telnetd per connection, on the
        connection itself."""
        where = tempfile.mkdtemp(prefix="vyx-sbin-")
        self.addCleanup(shutil.rmtree, where, ignore_errors=True)
        os.chmod(where, 0o755)
        self.port = free_port()
        self.inetd = subprocess.Popen(readme_socat_line(installed_wrapper(where, **settings), self.port),
                                      stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_inetd)
        wait_listening(self.port, self.inetd)

    def stop_inetd(self):
        if self.inetd.poll() is None:
            self.inetd.terminate()
        self.inetd.wait(timeout=10)

    def call(self):
        caller = pexpect.spawn("telnet", ["127.0.0.1", str(self.port)], timeout=15)
        self.addCleanup(caller.close, force=True)
        return caller

    def test_callers_get_free_nodes_and_the_door_runs_as_the_bbs_user(self):
        first, second = self.call(), self.call()
        first.expect(rb"Hello VYX USER on (C:\\node\d)\r\n")
        second.expect(rb"Hello VYX USER on (C:\\node\d)\r\n")
        self.assertEqual({first.match.group(1), second.match.group(1)}, {rb"C:\node1", rb"C:\node2"})
        third = self.call()
        third.expect(b"All nodes are busy. Please call again later.")
        third.expect(pexpect.EOF)

        for caller in (first, second):
            caller.expect(b"Name\\? ")
            caller.send(b"Bobx\x7f\r")  # Backspace as the client sends it
            caller.expect(b"Bye Bob\r\n")  # the last line is not lost
            caller.expect(pexpect.EOF)
        for node in ("node1", "node2"):
            log = os.path.join(self.bbs, node, "CALLER.LOG")
            self.assertEqual(os.stat(log).st_uid, int(subprocess.check_output(["id", "-u", USER])))

        # The node is free again once its door has gone.
        again = self.call()
        again.expect(rb"Hello VYX USER on C:\\node1\r\n")

    def test_a_board_set_up_wrongly_is_not_available_rather_than_busy(self):
        empty = os.path.join(self.bbs, "empty")
        os.mkdir(empty)
        for bbs_dir in (os.path.join(self.bbs, "missing"), empty):
            self.stop_inetd()
            self.serve(BBS_DIR=bbs_dir, BBS_USER=USER, BBS_NODES=2)
            caller = self.call()
            caller.expect(re.escape(UNAVAILABLE))
            caller.expect(pexpect.EOF)
            self.assertNotIn(b"busy", caller.before)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare") and shutil.which("logger"),
                     "needs root, unshare and logger")
class WrapperReasons(unittest.TestCase):
    """What the wrapper tells the system log, read from a /dev/log of the
    test's own in a private mount namespace, so the host's log is left
    alone."""

    LISTENER = """
import os, socket, subprocess, sys
log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
log.bind("/dev/log")
log.settimeout(10)
caller = subprocess.run([sys.argv[1]], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=30)
sys.stdout.buffer.write(caller.stdout + b"\\0" + log.recv(4096))
"""

    def reason(self, **settings):
        where = tempfile.mkdtemp(prefix="vyx-sbin-")
        self.addCleanup(shutil.rmtree, where, ignore_errors=True)
        settings.setdefault("VYX", os.path.join(programs_for_any_user(), "vyx"))
        wrapper = installed_wrapper(where, **settings)
        script = ("mount --make-rprivate / && mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 && "
                  'exec "$0" -c "$1" "$2"')
        p = subprocess.run(["unshare", "--mount", "sh", "-c", script, sys.executable, self.LISTENER, wrapper],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        said, logged = p.stdout.split(b"\0", 1)
        self.assertEqual(said, UNAVAILABLE)
        self.assertIn(b"vyx-login", logged)
        return logged.decode(errors="replace")

    def test_each_misconfiguration_is_named(self):
        bbs = tempfile.mkdtemp(prefix="vyx-bbs-")
        self.addCleanup(shutil.rmtree, bbs, ignore_errors=True)
        os.mkdir(os.path.join(bbs, "node1"))
        missing = os.path.join(bbs, "missing")
        cases = [
            (dict(BBS_DIR=missing), "BBS_DIR %s is not a directory" % missing),
            (dict(BBS_DIR=bbs, BBS_NODES=0), "BBS_DIR %s has no node directory (node1 to node0)" % bbs),
            (dict(BBS_DIR=bbs, BBS_NODES="four"), "BBS_NODES four is not a number of nodes"),
            (dict(BBS_DIR=bbs, BBS_USER="no-such-user-here"), "BBS_USER no-such-user-here is not a user"),
        ]
        for settings, why in cases:
            with self.subTest(**settings):
                self.assertIn(why, self.reason(**settings))


if __name__ == "__main__":
    unittest.main()
