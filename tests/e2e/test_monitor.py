"""The sysop's console for a headless door: vyx serves node 1 to a TELNET
caller on loopback with no terminal of its own, and vyx-monitor watches it
from a pseudo-terminal read through pyte. Also the session list, the run
directory's checks and the session log."""
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import BIN, Door, NodeDir, free_port, programs_for_any_user  # noqa: E402
from fault_rig import PtyConsole, TelnetCaller, processes_in, wait_listening  # noqa: E402

MONITOR = os.path.abspath(os.path.join(BIN, "vyx-monitor"))
F9, F10, ALT_F1, ESC, DETACH = "\x1b[20~", "\x1b[21~", "\x1b[1;3P", "\x1b", "\x1d"
NOBODY = 65534
AS_ROOT = unittest.skipUnless(os.geteuid() == 0, "another user's processes need root")

ASK = (
    "$MSG Hello %USER\r\n"
    '$INP %1 "Name: "\r\n'
    "$MSG You typed %1\r\n"
    '$INP %2 "More: "\r\n'
    "$MSG Bye %2\r\n"
)


def log_events(path):
    """The events of a session log, each line checked for its stamp."""
    events = []
    with open(path) as f:
        for line in f:
            date, clock, node, number, event = line.rstrip("\n").split(" ", 4)
            time.strptime(date + " " + clock, "%Y-%m-%d %H:%M:%S")
            events.append("%s %s %s" % (node, number, event))
    return events


def wait_for(console, predicate, what, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        with console.lock:
            rows = list(console.screen.display)
        if predicate(rows):
            return
        time.sleep(0.02)
    raise AssertionError("monitor never showed %s:\n%s" % (what, "\n".join(rows)))


def no_session(node, where):
    return ("no session on node %d in %s (another user's doors: vyx-monitor --user NAME %d; "
            "another run directory: VYX_RUNDIR=DIR vyx-monitor %d)" % (node, where, node, node))


def as_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class Node:
    """Node N of a BBS with its own run directory and log; vyx waits for
    a TELNET caller on loopback, its standard output a file (headless)."""

    def __init__(self, test, script=ASK, node=1, rundir=None, base=None, log="session.log", user=None,
                 default_rundir=False):
        self.test = test
        self.base = base or tempfile.mkdtemp(prefix="vyx-monitor-")
        test.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        self.rundir = rundir or os.path.join(self.base, "run")
        self.log = os.path.join(self.base, log)
        self.env = {"VYX_RUNDIR": self.rundir, "VYX_LOG": self.log}
        if default_rundir:
            # The door makes its run directory where it does when nothing
            # names one: vyx-UID in the temporary directory.
            self.rundir = os.path.join(self.base, "vyx-%d" % (NOBODY if user is not None else os.geteuid()))
            self.env.update(VYX_RUNDIR=None, XDG_RUNTIME_DIR=None, TMPDIR=self.base)
        self.dir = NodeDir()
        test.addCleanup(self.dir.cleanup)
        self.dir.write("GO.YEX", script)
        preexec = None
        program = os.path.join(BIN, "vyx")
        if user is not None:
            # The door runs as that user, in directories it may use.
            for path in (self.base, self.dir.path):
                os.chmod(path, 0o777)
            for name in os.listdir(self.dir.path):
                os.chmod(os.path.join(self.dir.path, name), 0o644)
            preexec = as_nobody
            program = os.path.join(programs_for_any_user(), "vyx")
        self.door = Door(self.dir, ["@GO"], env=self.env, node=node, preexec_fn=preexec, program=program)
        test.addCleanup(self.door.kill)
        self.node = node

    def call(self):
        self.caller = TelnetCaller(self.door.port)
        self.test.addCleanup(self.caller.sock.close)
        return self.caller

    def monitor(self, *args):
        m = PtyConsole(self.base, list(args) or [str(self.node)], self.env, program=MONITOR)
        self.test.addCleanup(m.close)
        return m

    def run_monitor(self, *args, **kw):
        e = {k: v for k, v in dict(os.environ, **self.env).items() if v is not None}
        # Run as another user, the monitor comes from where that user reaches it.
        monitor = os.path.join(programs_for_any_user(), "vyx-monitor") if kw.get("preexec_fn") else MONITOR
        return subprocess.run([monitor] + list(args), env=e, capture_output=True, text=True, timeout=20, **kw)

    def events(self):
        return log_events(self.log)

    def wait_event(self, wanted, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(self.log) and any(wanted in e for e in self.events()):
                return
            time.sleep(0.05)
        raise AssertionError("log never had %r: %r" % (wanted, self.events() if os.path.exists(self.log) else None))


class Watching(unittest.TestCase):
    def test_screen_status_line_chat_and_a_monitor_killed_in_chat(self):
        n = Node(self)
        caller = n.call()
        caller.expect("Name: ")
        m = n.monitor()
        m.wait_shows("Hello VYX USER")
        m.wait_shows("Name: ")
        self.assertTrue(m.screen.display[24].startswith("VYX USER"), m.screen.display[24])
        self.assertIn("VYX:GO", m.screen.display[24])
        self.assertEqual(m.screen.display[24][68:80], "Version 2.00")
        # A second monitor watches the same session at once.
        second = n.monitor()
        second.wait_shows("Name: ")

        m.key(F10)
        caller.expect("Sorry to break in and chat")
        m.key("hi there")
        caller.expect("hi there")
        caller.send("hello sysop")
        m.wait_shows("hello sysop")
        second.wait_shows("hello sysop")
        n.wait_event("chat begin")
        # Both monitors go: the node has no keyboard, so the chat ends as if
        # Esc was pressed, and the script goes on.
        second.proc.kill()
        m.proc.kill()
        caller.expect("Returning to program...")
        caller.send("Ada\r")
        caller.expect("More: ")
        caller.send("x\r")
        caller.expect("Bye x")
        status, _, err = n.door.wait()
        self.assertEqual((status, err), (0, b""))
        events = [e.split(" ", 2)[2] for e in n.events()]
        self.assertEqual(events[0], 'start "VYX USER" GO 10 listen:127.0.0.1:%d' % n.door.port)
        uid = str(os.getuid())
        self.assertEqual(events.count("monitor attach " + uid), 2)
        self.assertEqual(events.count("monitor detach " + uid), 2)
        self.assertIn("chat begin", events)
        self.assertTrue(any(e.startswith("chat end ") for e in events), events)
        self.assertEqual(events[-1], "end status 0 normal")
        self.assertFalse(os.path.exists(os.path.join(n.rundir, "node-1.sock")))

    def test_alt_f1_ends_the_callers_time(self):
        n = Node(self)
        caller = n.call()
        caller.expect("Name: ")
        m = n.monitor()
        m.wait_shows("Name: ")
        # F9 from the monitor: snoop off blanks the node's screen, so the
        # monitor's; on again, the status line is back.
        m.key(F9)
        wait_for(m, lambda rows: not any(r.strip() for r in rows), "a blank screen")
        m.key(F9)
        m.wait_shows("SysOp snoop enabled...")
        wait_for(m, lambda rows: rows[24].startswith("VYX USER"), "the status line")
        m.key(ALT_F1)
        m.wait_shows("User aborted...")
        caller.expect("Timelimit exceeded")
        status, _, _ = n.door.wait()
        self.assertEqual(status, 255)
        events = [e.split(" ", 2)[2] for e in n.events()]
        self.assertIn("time 0", events)
        # The monitor still watching at the end is detached before it.
        self.assertEqual(events[-2:], ["monitor detach %d" % os.getuid(), "end status 255 time-limit"])
        # The session has gone: the monitor says so and ends.
        m.proc.wait(timeout=10)
        self.assertEqual(m.proc.returncode, 0)

    def test_detach_reattach_and_a_killed_monitor_leave_the_session_alone(self):
        n = Node(self)
        caller = n.call()
        caller.expect("Name: ")
        m = n.monitor()
        m.wait_shows("Name: ")
        m.key(DETACH)
        self.assertEqual(m.proc.wait(timeout=10), 0)
        caller.send("Ada\r")
        caller.expect("More: ")
        again = n.monitor()
        again.wait_shows("You typed Ada")
        # A monitor whose terminal hangs up ends by itself.
        gone = n.monitor()
        gone.wait_shows("You typed Ada")
        gone.hang_up()
        gone.proc.wait(timeout=10)
        # A monitor that freezes, then is killed, never holds the caller up.
        os.kill(again.proc.pid, signal.SIGSTOP)
        caller.send("x\r")
        caller.expect("Bye x")
        again.proc.kill()
        status, _, _ = n.door.wait()
        self.assertEqual(status, 0)

    def test_a_dos_line_shows_what_the_local_screen_shows(self):
        # A door with a local screen: a program's output reaches it, and the
        # monitor shows the same, whatever line runs, during a later DOS line
        # too (the door's status line stays; no command is shown over it).
        n = Node(self, script="$MSG before\r\nuname -s\r\nsleep 4\r\n$MSG after\r\n")
        n.door.kill()
        port = free_port()
        local = PtyConsole(n.dir.path, ["1", "@GO"], dict(n.env, VYX_COM1="listen:127.0.0.1:%d" % port))
        self.addCleanup(local.close)
        wait_listening(port, local.proc)
        caller = TelnetCaller(port)
        self.addCleanup(caller.sock.close)
        caller.expect("before")
        local.wait_shows("Linux")
        m = n.monitor()
        n.wait_event('dos 0 "uname -s"')
        end = time.time() + 20
        while not self.sleep_runs_in(n.dir.path):  # after the line's pause
            self.assertLess(time.time(), end, "sleep never ran")
            time.sleep(0.05)
        time.sleep(0.5)  # both screens have settled
        with local.lock:
            shown = list(local.screen.display)
        with m.lock:
            watched = list(m.screen.display)
        self.assertEqual(watched, shown)
        self.assertTrue(shown[24].startswith("VYX USER"), shown[24])
        self.assertNotIn("sleep 4", "\n".join(shown))
        caller.expect("after")
        self.assertEqual(local.proc.wait(timeout=30), 0)
        self.assertIn('node 1 dos 0 "sleep 4"', n.events())

    @staticmethod
    def sleep_runs_in(path):
        for pid in processes_in(path):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    if f.read() == b"sleep\x004\x00":
                        return True
            except OSError:
                pass
        return False

    def test_sigterm_removes_the_socket_and_is_logged(self):
        n = Node(self)
        n.call().expect("Name: ")
        sock = os.path.join(n.rundir, "node-1.sock")
        self.assertTrue(os.path.exists(sock))
        n.door.proc.terminate()
        self.assertEqual(n.door.wait()[0], 255)
        self.assertFalse(os.path.exists(sock))
        self.assertEqual(n.events()[-1], "node 1 end status 255 signal")
        r = n.run_monitor()
        self.assertRegex(r.stdout, r"^node 1 ended \S+ \S+ status 255 signal\n$")

    @AS_ROOT
    def test_refusals(self):
        n = Node(self)
        caller = n.call()
        caller.expect("Name: ")
        # A node with no session, and another user's monitor.
        r = n.run_monitor("7")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, "vyx-monitor: %s\n" % no_session(7, n.rundir))
        r = n.run_monitor("1", preexec_fn=as_nobody)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertTrue(r.stderr.startswith("vyx-monitor: "), r.stderr)
        # Even where the directory lets another user reach the socket, the
        # session refuses the connection by its peer's credentials.
        os.chmod(n.base, 0o711)
        os.chmod(n.rundir, 0o711)
        os.chmod(os.path.join(n.rundir, "node-1.sock"), 0o666)
        pid = os.fork()
        if pid == 0:
            try:
                as_nobody()
                s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                s.settimeout(5)
                s.connect(os.path.join(n.rundir, "node-1.sock"))
                # The session may have refused and closed before this
                # send, and the close of a socket with this packet unread
                # may be reported once before the refusal is read.
                try:
                    s.send(b"A")
                except (BrokenPipeError, ConnectionResetError):
                    pass

                def receive():
                    try:
                        return s.recv(8192)
                    except ConnectionResetError:
                        return s.recv(8192)
                answer = receive()
                os._exit(0 if answer.startswith(b"R") and not receive() else 1)
            except Exception as e:
                print("peer check:", repr(e), file=sys.stderr)
                os._exit(2)
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        caller.send("Ada\rx\r")
        caller.expect("Bye x")
        self.assertEqual(n.door.wait()[0], 0)
        self.assertNotIn("monitor attach %d" % NOBODY, "\n".join(n.events()))


    @AS_ROOT
    def test_root_watches_another_users_session(self):
        n = Node(self, user=NOBODY)
        caller = n.call()
        caller.expect("Name: ")
        self.assertEqual(os.lstat(n.rundir).st_uid, NOBODY)
        m = n.monitor()
        m.wait_shows("Name: ")
        m.key(DETACH)
        self.assertEqual(m.proc.wait(timeout=10), 0)
        caller.send("Ada\rx\r")
        caller.expect("Bye x")
        self.assertEqual(n.door.wait()[0], 0)
        self.assertIn("node 1 monitor attach 0", n.events())

    @AS_ROOT
    def test_root_finds_a_users_doors_by_the_users_name(self):
        n = Node(self, user=NOBODY, default_rundir=True)
        caller = n.call()
        caller.expect("Name: ")
        r = n.run_monitor("--user", "nobody")
        self.assertRegex(r.stdout, r'^node 1 "VYX USER" GO, ')
        r = n.run_monitor("--user", "nobody", "3")
        self.assertEqual((r.returncode, r.stderr), (1, "vyx-monitor: %s\n" % no_session(3, n.rundir)))
        m = n.monitor("--user", "nobody", "1")
        m.wait_shows("Name: ")
        m.key(DETACH)
        self.assertEqual(m.proc.wait(timeout=10), 0)
        caller.send("Ada\rx\r")
        caller.expect("Bye x")
        self.assertEqual(n.door.wait()[0], 0)

        # The user's directory only when it is theirs, private and no link.
        elsewhere = tempfile.mkdtemp(prefix="vyx-monitor-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        place = os.path.join(elsewhere, "vyx-%d" % NOBODY)
        env = dict(os.environ, TMPDIR=elsewhere)
        env.pop("VYX_RUNDIR", None)

        def make_link():
            os.symlink(n.rundir, place)

        def make_roots():
            os.mkdir(place, 0o700)

        def make_open():
            os.mkdir(place)
            os.chmod(place, 0o755)
            os.chown(place, NOBODY, NOBODY)

        for make, why in [(make_link, "is a symbolic link"), (make_roots, "is owned by another user (uid 0)"),
                          (make_open, "is open to group or others")]:
            with self.subTest(why=why):
                make()
                r = subprocess.run([MONITOR, "--user", "nobody", "1"], env=env, capture_output=True, text=True,
                                   timeout=20)
                self.assertEqual((r.returncode, r.stderr), (1, "vyx-monitor: %s %s\n" % (place, why)))
                (os.unlink if os.path.islink(place) else os.rmdir)(place)

    def test_command_line(self):
        for args in (["--user"], ["--user", ""], ["1", "2"], ["--user", "root", "x"], ["x"]):
            with self.subTest(args=args):
                r = subprocess.run([MONITOR] + args, capture_output=True, text=True, timeout=20)
                self.assertEqual((r.returncode, r.stderr), (2, "usage: vyx-monitor [--user NAME] [NODE]\n"))
        r = subprocess.run([MONITOR, "--user", "no-such-user-here", "1"], capture_output=True, text=True, timeout=20)
        self.assertEqual((r.returncode, r.stderr), (1, "vyx-monitor: no user named no-such-user-here\n"))


class RunDirectory(unittest.TestCase):
    def check_refused(self, rundir, why, base):
        n = Node(self, rundir=rundir, base=base, log=os.path.basename(rundir) + ".log")
        caller = n.call()
        caller.expect("Name: ")
        n.wait_event("monitor off")
        caller.send("Ada\rx\r")
        caller.expect("Bye x")
        self.assertEqual(n.door.wait()[0], 0)
        events = [e.split(" ", 2)[2] for e in n.events()]
        self.assertEqual(events[0], 'monitor off "%s"' % why)
        self.assertEqual(events[-1], "end status 0 normal")
        self.assertFalse(os.path.exists(os.path.join(rundir, "node-1.sock")))

    @AS_ROOT
    def test_a_directory_of_another_user_or_a_symbolic_link_is_refused(self):
        base = tempfile.mkdtemp(prefix="vyx-monitor-")
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        foreign = os.path.join(base, "foreign")
        os.mkdir(foreign, 0o700)
        os.chown(foreign, NOBODY, NOBODY)
        self.check_refused(foreign, "%s is owned by another user (uid %d)" % (foreign, NOBODY), base)
        real = os.path.join(base, "real")
        os.mkdir(real, 0o700)
        link = os.path.join(base, "link")
        os.symlink(real, link)
        self.check_refused(link, "%s is a symbolic link" % link, base)
        opened = os.path.join(base, "opened")
        os.mkdir(opened)
        os.chmod(opened, 0o755)
        self.check_refused(opened, "%s is open to group or others" % opened, base)

    def test_created_private_and_a_killed_sessions_socket_replaced(self):
        n = Node(self)
        caller = n.call()
        caller.expect("Name: ")
        st = os.lstat(n.rundir)
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o700)
        sock = os.lstat(os.path.join(n.rundir, "node-1.sock"))
        self.assertTrue(stat.S_ISSOCK(sock.st_mode))
        self.assertEqual(stat.S_IMODE(sock.st_mode), 0o600)
        # A second live session on the node serves no monitor.
        twin = Node(self, node=1, base=n.base)
        twin.call().expect("Name: ")
        twin.wait_event('monitor off "node 1 is served by another session"')
        m = n.monitor()
        m.wait_shows("Name: ")
        m.proc.kill()
        twin.door.kill()
        # Killed outright: the socket stays, and the next session replaces it.
        n.door.kill()
        self.assertTrue(os.path.exists(os.path.join(n.rundir, "node-1.sock")))
        r = n.run_monitor("1")
        self.assertEqual((r.returncode, r.stderr), (1, "vyx-monitor: %s\n" % no_session(1, n.rundir)))
        after = Node(self, base=n.base)
        after.call().expect("Name: ")
        m = after.monitor()
        m.wait_shows("Name: ")


class ListAndLog(unittest.TestCase):
    def test_the_list_the_last_ends_and_the_log_of_a_lost_carrier(self):
        one = Node(self, node=1)
        two = Node(self, node=2, base=one.base)
        c1, c2 = one.call(), two.call()
        c1.expect("Name: ")
        c2.expect("Name: ")
        r = one.run_monitor()
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 2, r.stdout)
        for line, n in zip(lines, (one, two)):
            self.assertRegex(line, r'^node %d "VYX USER" GO, (9|10) min left, idle \d+ s, listen:127\.0\.0\.1:%d$'
                             % (n.node, n.door.port))
        c1.send("Ada\rx\r")
        c1.expect("Bye x")
        self.assertEqual(one.door.wait()[0], 0)
        c2.hang_up()
        self.assertEqual(two.door.wait()[0], 255)
        r = one.run_monitor()
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 2, r.stdout)
        self.assertRegex(lines[0], r"^node 1 ended \d{4}-\d\d-\d\d \d\d:\d\d:\d\d status 0 normal$")
        self.assertRegex(lines[1], r"^node 2 ended \d{4}-\d\d-\d\d \d\d:\d\d:\d\d status 255 no-carrier$")
        events = one.events()
        self.assertIn("node 1 end status 0 normal", events)
        self.assertIn("node 2 end status 255 no-carrier", events)

    def test_log_of_a_dos_line_and_of_a_failed_start(self):
        n = Node(self, script="ECHO hello there\r\n$MSG done\r\n")
        caller = n.call()
        caller.expect("done")
        self.assertEqual(n.door.wait(timeout=30)[0], 0)
        events = [e.split(" ", 2)[2] for e in n.events()]
        self.assertIn('dos 0 "ECHO hello there"', events)
        # No NODES.BBS: the message that ended the session is in the log.
        base = tempfile.mkdtemp(prefix="vyx-monitor-")
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        log = os.path.join(base, "log")
        e = dict(os.environ, VYX_RUNDIR=os.path.join(base, "run"), VYX_LOG=log)
        e.pop("YEX", None)
        e.pop("VYX_COM1", None)
        p = subprocess.run([os.path.join(BIN, "vyx"), "3", "@GO"], cwd=base, env=e, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30)
        self.assertEqual((p.returncode, p.stderr), (255, b""))
        self.assertEqual([e.split(" ", 2)[2] for e in log_events(log)],
                         ['end status 255 error "Error - Can\'t open node id file"'])


if __name__ == "__main__":
    unittest.main()
