"""The login wrapper of examples/ behind a real inetd-style TELNET server
(inetutils telnetd, started per connection by socat as inetd would): each
caller gets a free node, the door runs as the BBS's user from the node's
directory, and its last lines reach the caller."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import free_port, programs_for_any_user  # noqa: E402
from fault_rig import wait_listening  # noqa: E402

import pexpect  # noqa: E402

SOURCE = os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
WRAPPER = os.path.join(SOURCE, "examples", "vyx-login")
TELNETD = "/usr/sbin/telnetd"
USER = "nobody"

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
        # socat stands in for inetd: one telnetd per connection, on the
        # connection itself.
        launcher = os.path.join(self.bbs, "telnetd.sh")
        with open(launcher, "w") as f:
            f.write(f'#!/bin/sh\nexec {TELNETD} -h -E "{WRAPPER} BBS_DIR={self.bbs} BBS_USER={USER} '
                    f'BBS_NODES=2 VYX={os.path.join(programs_for_any_user(), "vyx")}"\n')
        os.chmod(launcher, 0o755)
        self.port = free_port()
        self.inetd = subprocess.Popen(["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr,fork",
                                       f"EXEC:{launcher},nofork"], stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_inetd)
        wait_listening(self.port, self.inetd)

    def stop_inetd(self):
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


if __name__ == "__main__":
    unittest.main()
