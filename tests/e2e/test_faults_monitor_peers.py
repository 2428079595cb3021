"""The monitor socket against peers that connect and never speak, many
monitors at once, the door's descriptor limit, another user's connection,
and a sysop who pastes a long line in chat."""
import os
import resource
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import BIN, Door, NodeDir  # noqa: E402
from fault_rig import PtyConsole, TelnetCaller, cpu_seconds  # noqa: E402

MONITOR = os.path.abspath(os.path.join(BIN, "vyx-monitor"))
NOBODY = 65534
AS_ROOT = unittest.skipUnless(os.geteuid() == 0, "another user's connection needs root")
F10 = "\x1b[21~"
# The key wait, a DOS line (doscmd, a child with descriptors of its own) and
# the script read again after it: the door's own work that must go on.
WORK = '$INP %1 "Name: "\r\nECHO dos line %1\r\n$MSG Bye %1\r\n'
UNSENT_AT_MOST = 16


def wait_closed(sock, timeout):
    """What the session sent before closing sock, or None if it stays open."""
    sock.settimeout(timeout)
    got = b""
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return got
            got += data[:1]  # the kind of each message
    except socket.timeout:
        return None


class Session:
    def __init__(self, test, script=WORK, preexec_fn=None):
        self.base = tempfile.mkdtemp(prefix="vyx-peers-")
        test.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        self.rundir = os.path.join(self.base, "run")
        self.node = NodeDir()
        test.addCleanup(self.node.cleanup)
        self.node.write("GO.YEX", script)
        self.env = {"VYX_RUNDIR": self.rundir, "VYX_LOG": os.path.join(self.base, "log")}
        self.door = Door(self.node, ["@GO"], env=self.env, preexec_fn=preexec_fn)
        test.addCleanup(self.door.kill)
        self.caller = TelnetCaller(self.door.port)
        test.addCleanup(self.caller.sock.close)
        self.caller.expect("Name: ")
        self.socket_path = os.path.join(self.rundir, "node-1.sock")
        self.test = test

    def peer(self):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        s.connect(self.socket_path)
        self.test.addCleanup(s.close)
        return s

    def finish(self):
        self.caller.send("Ada\r")
        self.caller.expect("dos line Ada")
        self.caller.expect("Bye Ada")
        status, _, err = self.door.wait()
        self.test.assertEqual((status, err), (0, b""))

    def listed(self):
        e = dict(os.environ, **self.env)
        return subprocess.run([MONITOR], env=e, capture_output=True, text=True, timeout=20).stdout


class SilentPeers(unittest.TestCase):
    def test_silent_peers_are_bounded_refused_and_timed_out(self):
        s = Session(self)
        start = cpu_seconds(s.door.proc.pid)
        peers = [s.peer() for _ in range(40)]
        time.sleep(0.5)
        answered, _, _ = select.select(peers, [], [], 0)
        kept = [p for p in peers if p not in answered]
        self.assertEqual(len(kept), UNSENT_AT_MOST)
        self.assertEqual([wait_closed(p, 1) for p in answered], [b"R"] * len(answered))
        # Those kept are closed once they have said nothing for 5 seconds.
        self.assertTrue(all(wait_closed(p, 6) is not None for p in kept))
        self.assertLess(cpu_seconds(s.door.proc.pid) - start, 0.5)
        # Room again: a monitor is served.
        self.assertIn('node 1 "VYX USER"', s.listed())
        s.finish()

    def test_at_the_descriptor_limit_the_door_neither_spins_nor_fails(self):
        s = Session(self)
        pid = s.door.proc.pid
        # The limit where the door stands now: no descriptor is left for an
        # accept.
        held = len(os.listdir("/proc/%d/fd" % pid))
        limits = resource.prlimit(pid, resource.RLIMIT_NOFILE)
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (held, limits[1]))
        start = cpu_seconds(pid)
        peers = [s.peer() for _ in range(8)]
        time.sleep(3)
        self.assertLess(cpu_seconds(pid) - start, 0.3)
        resource.prlimit(pid, resource.RLIMIT_NOFILE, limits)
        self.assertTrue(all(wait_closed(p, 10) is not None for p in peers))
        s.finish()

    def test_many_monitors_within_the_reserve(self):
        # 50 monitors watch at once; under a limit of 64 descriptors, 60 of
        # them would leave the door too few for its own work: it keeps a
        # reserve and refuses the monitors past it.
        for limit, count in ((None, 50), (64, 60)):
            preexec = None
            if limit:
                def preexec():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
            s = Session(self, preexec_fn=preexec)
            attached = refused = 0
            for _ in range(count):
                m = s.peer()
                try:
                    m.send(b"A")
                except BrokenPipeError:
                    pass  # refused at once: the refusal waits to be read
                m.settimeout(10)
                kind = m.recv(8192)[:1]
                attached += kind == b"S"
                refused += kind == b"R"
                if kind == b"R":
                    self.assertEqual(m.recv(8192), b"")
            self.assertEqual(attached + refused, count)
            if not limit:
                self.assertEqual(attached, count)
            else:
                self.assertGreater(attached, 0)
                self.assertGreater(refused, 0)
            s.finish()


class Keys(unittest.TestCase):
    def test_a_pasted_line_in_chat_reaches_the_caller_whole(self):
        s = Session(self)
        m = PtyConsole(s.base, ["1"], s.env, program=MONITOR)
        self.addCleanup(m.close)
        m.wait_shows("Name: ")
        m.key(F10)
        s.caller.expect("Sorry to break in and chat")
        time.sleep(0.5)
        line = "".join(chr(ord("a") + i % 26) for i in range(200))
        m.key(line)

        def typed():
            text = bytes(s.caller.text).decode("latin-1")
            chat = text[text.index("chat...") + len("chat..."):].replace("\x1b[1m", "")
            return "".join(c for c in chat if c.isalpha())
        end = time.time() + 20
        while len(typed()) < len(line) and time.time() < end:
            s.caller.pump()
        self.assertEqual(typed(), line)

    @AS_ROOT
    def test_another_users_connection_is_refused_at_once(self):
        s = Session(self)
        os.chmod(s.base, 0o711)
        os.chmod(s.rundir, 0o711)
        os.chmod(s.socket_path, 0o666)
        pid = os.fork()
        if pid == 0:
            try:
                os.setgid(NOBODY)
                os.setuid(NOBODY)
                p = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                p.connect(s.socket_path)
                # Nothing sent: the refusal comes anyway, then the close.
                os._exit(0 if wait_closed(p, 2) == b"R" else 1)
            except Exception:  # noqa: BLE001
                os._exit(2)
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        s.finish()


if __name__ == "__main__":
    unittest.main()
