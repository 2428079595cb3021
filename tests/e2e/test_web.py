"""vyx-web, the sysop's console in a browser, spoken to as a page does by a
client of our own: who gets in (token, cookie, password, Host, Origin), the
limits of what a browser may send or hold, and a live session with a
TELNET caller watched, typed into and chatted with. vyx-web refuses root,
so it runs here as nobody, with doors of nobody's."""
import crypt
import os
import pty
import re
import select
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
from door import programs_for_any_user  # noqa: E402
from test_monitor import NOBODY, Node, as_nobody  # noqa: E402
from web_client import BINARY, TEXT, WebClient, next_frame, read_response  # noqa: E402

AS_ROOT = unittest.skipUnless(os.geteuid() == 0, "vyx-web and its doors run as another user")
SECURITY_HEADERS = {
    "content-security-policy": "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                               "img-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'",
    "referrer-policy": "no-referrer",
    "cache-control": "no-store",
}


def web_program():
    return os.path.join(programs_for_any_user(), "vyx-web")


class Web:
    """vyx-web as nobody on loopback, a port the host picks, in a run
    directory of nobody's; its log in a file."""

    def __init__(self, test, rundir, args=(), user=True):
        self.test = test
        self.rundir = rundir
        self.err_path = rundir + ".web.err"
        err = open(self.err_path, "wb")
        e = dict(os.environ, VYX_RUNDIR=rundir)
        self.proc = subprocess.Popen([web_program(), "--listen", "127.0.0.1:0"] + list(args), env=e,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                                     preexec_fn=as_nobody if user else None, cwd="/")
        err.close()
        test.addCleanup(self.kill)
        token_file = os.path.join(rundir, "web.token")
        end = time.time() + 10
        while not os.path.exists(token_file):
            if self.proc.poll() is not None or time.time() > end:
                raise AssertionError("vyx-web never served: %r" % self.log())
            time.sleep(0.02)
        with open(token_file) as f:
            self.url = f.read().strip()
        m = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})", self.url)
        test.assertIsNotNone(m, self.url)
        self.port, self.token = int(m.group(1)), m.group(2)

    def client(self, logged_in=True):
        c = WebClient(self.port)
        if logged_in:
            self.test.assertEqual(c.login(self.token).status, 303)
        return c

    def log(self):
        with open(self.err_path) as f:
            return f.read()

    def wait_log(self, wanted, count=1, timeout=10):
        end = time.time() + timeout
        while self.log().count(wanted) < count:
            if time.time() > end:
                raise AssertionError("vyx-web never logged %r %d times:\n%s" % (wanted, count, self.log()))
            time.sleep(0.05)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        out, _ = self.proc.communicate(timeout=10)
        return self.proc.returncode, out

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def nobodys_base(test):
    base = tempfile.mkdtemp(prefix="vyx-web-")
    os.chmod(base, 0o777)
    test.addCleanup(shutil.rmtree, base, ignore_errors=True)
    return base


def start_refusal(test, args, user=True, rundir=None, env=None):
    """vyx-web's exit status and standard error when it will not start."""
    e = dict(os.environ, VYX_RUNDIR=rundir or os.path.join(nobodys_base(test), "run"))
    e.update(env or {})
    p = subprocess.run([web_program()] + args, env=e, capture_output=True, text=True, timeout=10,
                       preexec_fn=as_nobody if user else None, stdin=subprocess.DEVNULL)
    return p.returncode, p.stderr


@AS_ROOT
class Access(unittest.TestCase):
    def setUp(self):
        self.base = nobodys_base(self)
        self.web = Web(self, os.path.join(self.base, "run"))

    def assert_secured(self, r, what):
        for name, value in SECURITY_HEADERS.items():
            self.assertEqual(r.header(name), value, "%s: %s" % (what, name))

    def test_the_token_gives_a_cookie_and_nothing_else_gets_in(self):
        token_file = os.path.join(self.web.rundir, "web.token")
        self.assertEqual(stat.S_IMODE(os.lstat(token_file).st_mode), 0o600)
        anonymous = self.web.client(logged_in=False)
        port = self.web.port
        # Without the cookie: the login page and its script and style, and
        # nothing else.
        for path, status in [("/login", 200), ("/login.js", 200), ("/login.css", 200), ("/", 401),
                             ("/?token=" + "0" * 64, 401), ("/?token=", 401), ("/node/1", 401),
                             ("/font", 401), ("/list.js", 401), ("/node.js", 401), ("/app.css", 401),
                             ("/index.html", 401)]:
            r = anonymous.request(path)
            self.assertEqual(r.status, status, path)
            self.assert_secured(r, path)
        r = anonymous.request("/", headers={"Cookie": "vyx-web=" + "1" * 64})
        self.assertEqual(r.status, 401)
        # A wrong Host, whatever else the request carries: a name rebound to
        # loopback by a page elsewhere is not this server.
        for host in ["evil.example:%d" % port, "127.0.0.1:%d" % (port + 1), "127.0.0.1", ""]:
            r = anonymous.request("/?token=" + self.web.token, host=host)
            self.assertEqual(r.status, 421, host)
            self.assertIsNone(r.header("set-cookie"), host)
            self.assert_secured(r, host)
        # The token: a cookie for the session, and the token gone from the URL.
        r = anonymous.request("/?token=" + self.web.token, host="localhost:%d" % port)
        self.assertEqual(r.status, 303)
        self.assertEqual(r.header("location"), "/")
        cookie = r.header("set-cookie")
        self.assertRegex(cookie, r"^vyx-web=[0-9a-f]{64}; Path=/; HttpOnly; SameSite=Strict$")
        self.assertNotIn(self.web.token, cookie)
        c = WebClient(port)
        c.cookie = cookie.split(";")[0]
        for path, kind in [("/", "text/html"), ("/node/3", "text/html"), ("/node.js", "text/javascript"),
                           ("/app.css", "text/css"), ("/font", "application/octet-stream")]:
            r = c.request(path)
            self.assertEqual(r.status, 200, path)
            self.assertTrue(r.header("content-type").startswith(kind), path)
            self.assert_secured(r, path)
        self.assertEqual(len(c.request("/font").body), 4096)
        for path in ["/node/0", "/node/65536", "/node/x", "/../etc/passwd", "/web.token"]:
            self.assertEqual(c.request(path).status, 404, path)
        # WebSockets: a cookie and an Origin of this server's own names.
        # Offered per-message compression, the server takes none.
        ws = c.websocket("/ws/list", headers={"Sec-WebSocket-Extensions": "permessage-deflate"})
        self.assertEqual(ws.handshake.split()[1], "101")
        self.assertNotIn("sec-websocket-extensions", ws.handshake.lower())
        self.assertIn("Content-Security-Policy: default-src 'none';", ws.handshake)
        self.assertEqual(c.websocket("/ws/list", origin="http://localhost:%d" % port).handshake.split()[1], "101")
        for origin in ["http://evil.example:%d" % port, "http://127.0.0.1:%d" % (port + 1), "null", None]:
            self.assertEqual(c.websocket("/ws/node/1", origin=origin).status, 403, origin)
        self.assertEqual(anonymous.websocket("/ws/list").status, 401)
        self.assertEqual(c.websocket("/ws/nodes").status, 404)
        # One thread, around one event loop, with connections open.
        self.assertEqual(os.listdir("/proc/%d/task" % self.web.proc.pid), [str(self.web.proc.pid)])
        # Standard output is no terminal here: the URL is in the file only.
        self.assertEqual(self.web.stop(), (0, b""))
        self.assertFalse(os.path.exists(token_file))
        self.assertIn("stopping on SIGTERM", self.web.log())

    def test_limits_of_requests_messages_and_connections(self):
        c = self.web.client()
        r = c.request("/", headers={"X-Filler": "x" * 9000})
        self.assertEqual(r.status, 431)
        r = c.request("/login", "POST", body=b"token=" + b"x" * 5000)
        self.assertEqual(r.status, 413)
        ws = c.websocket("/ws/node/1")
        ws.send("text " + "x" * 1100)
        with self.assertRaises(ConnectionError):
            while True:
                ws.recv(5)
        self.assertEqual(ws.closed, 1009)
        # 64 connections at most: the next is closed unanswered, and one is
        # taken again once a place is free.
        held = [socket.create_connection(("127.0.0.1", self.web.port)) for _ in range(64)]
        time.sleep(0.3)
        extra = socket.create_connection(("127.0.0.1", self.web.port))
        extra.settimeout(5)
        extra.sendall(b"GET /login HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.web.port)
        try:
            self.assertEqual(extra.recv(100), b"")
        except ConnectionResetError:
            pass
        for s in held:
            s.close()
        time.sleep(0.3)
        self.assertEqual(c.request("/login").status, 200)
        # A request's header must come whole within 10 s.
        slow = socket.create_connection(("127.0.0.1", self.web.port))
        slow.sendall(b"GET / HTTP/1.1\r\n")
        started = time.monotonic()
        slow.settimeout(20)
        for _ in range(12):
            try:
                slow.sendall(b"X-Slow: 1\r\n")
            except OSError:
                break
            time.sleep(1)
        try:
            while slow.recv(4096):
                pass
        except OSError:
            pass
        self.assertLess(time.monotonic() - started, 13)
        self.assertGreater(time.monotonic() - started, 9)


@AS_ROOT
class Starting(unittest.TestCase):
    def write_password(self, base, line, mode=0o600, name="password"):
        path = os.path.join(base, name)
        with open(path, "w") as f:
            f.write(line + "\n")
        os.chown(path, NOBODY, NOBODY)
        os.chmod(path, mode)
        return path

    def test_refused_starts(self):
        base = nobodys_base(self)
        good = crypt.crypt("sesame", crypt.mksalt(crypt.METHOD_SHA512))
        open_file = self.write_password(base, good, 0o640, "open")
        md5 = self.write_password(base, "$1$abc$defghijklmnopq", name="md5")
        not_a_file = os.path.join(base, "folder")
        os.mkdir(not_a_file)
        for args, user, status, why in [
            (["--listen", "127.0.0.1:0"], False, 1, "vyx-web: will not run as root; run it as the user of the doors\n"),
            (["--listen", "0.0.0.0:0"], True, 1, "vyx-web: serving on 0.0.0.0 needs --password-file\n"),
            (["--listen", "localhost:0"], True, 1, "vyx-web: localhost is not an IP address\n"),
            (["--listen", "127.0.0.1"], True, 2, None),
            (["--port", "1"], True, 2, None),
            (["--password-file", open_file], True, 1, "vyx-web: %s is open to group or others\n" % open_file),
            (["--password-file", md5], True, 1, "vyx-web: %s holds no yescrypt or SHA-512 password line\n" % md5),
            (["--password-file", not_a_file], True, 1, None),
        ]:
            code, err = start_refusal(self, args, user=user)
            self.assertEqual(code, status, (args, err))
            if why:
                self.assertEqual(err, why, args)
            else:
                self.assertTrue(err.startswith("vyx-web: "), (args, err))
        code, err = start_refusal(self, [], env={"VYX_RUNDIR": ""})
        self.assertEqual((code, err), (1, "vyx-web: the monitor is off (VYX_RUNDIR is empty)\n"))

    def test_the_url_is_shown_on_a_terminal(self):
        rundir = os.path.join(nobodys_base(self), "run")
        master, slave = pty.openpty()
        proc = subprocess.Popen([web_program()], env=dict(os.environ, VYX_RUNDIR=rundir), stdin=subprocess.DEVNULL,
                                stdout=slave, stderr=subprocess.DEVNULL, preexec_fn=as_nobody)
        os.close(slave)
        self.addCleanup(lambda: (proc.kill(), proc.wait(), os.close(master)))
        shown = b""
        end = time.time() + 10
        while b"\n" not in shown:
            self.assertLess(time.time(), end, shown)
            r, _, _ = select.select([master], [], [], 0.5)
            if r:
                shown += os.read(master, 1024)
        with open(os.path.join(rundir, "web.token")) as f:
            self.assertEqual(shown.decode(), "Open %s\r\n" % f.read().strip())
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=10), 0)
        self.assertFalse(os.path.exists(os.path.join(rundir, "web.token")))

    def test_a_password_is_asked_for_and_failures_are_paced(self):
        base = nobodys_base(self)
        for method in (crypt.METHOD_SHA512, getattr(crypt, "METHOD_YESCRYPT", None)):
            if method is None:
                continue
            path = self.write_password(base, crypt.crypt("open sesame", crypt.mksalt(method)))
            web = Web(self, os.path.join(base, "run-%s" % method.name), ["--password-file", path])
            c = web.client(logged_in=False)
            r = c.request("/?token=" + web.token)
            self.assertEqual(r.status, 200)
            self.assertIsNone(r.header("set-cookie"))
            self.assertIn(b'data-password="yes"', r.body)
            self.assertEqual(c.login(web.token, "").status, 401)
            # Each failure waits a second; so does a guess sent beside it.
            started = time.monotonic()
            self.assertEqual(c.login(web.token, "sesame").status, 401)
            self.assertEqual(c.login("0" * 64, "open+sesame").status, 401)
            self.assertGreater(time.monotonic() - started, 1.9)
            self.assertIsNone(c.cookie)
            self.assertEqual(c.login(web.token, "open+sesame").status, 303)
            self.assertEqual(c.request("/").status, 200)
            self.assertIn("failed login from 127.0.0.1", web.log())
            self.assertEqual(web.stop()[0], 0)


# A session of our own on node 5: it holds the node's lock and answers a
# query with a description and every attach with a refusal, and notes
# when each connection said what it wanted.
FAKE_SESSION = r"""
import fcntl, os, socket, sys, time
rundir, log = sys.argv[1], sys.argv[2]
os.makedirs(rundir, mode=0o700, exist_ok=True)
lock = open(os.path.join(rundir, "node-5.lock"), "w")
fcntl.flock(lock, fcntl.LOCK_EX)
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.bind(os.path.join(rundir, "node-5.sock"))
s.listen(8)
while True:
    c, _ = s.accept()
    c.settimeout(5)
    try:
        hello = c.recv(16)
    except OSError:
        hello = b""
    with open(log, "a") as f:
        f.write("%s %.3f\n" % (hello[:1].decode() or "-", time.monotonic()))
    if hello[:1] == b"Q":
        c.send(b'I"FAKE CALLER" MENU, 5 min left, idle 1 s, fd:3')
    elif hello[:1] == b"A":
        c.send(b"Ruser 65534 may not watch this session")
    c.close()
"""


ASK = (
    "$MSG Hello %USER\r\n"
    '$INP %1 "Name: "\r\n'
    "$SET #5 300\r\n"
    "$:MORE\r\n"
    "$MSG Line #5 of a listing\r\n"
    "$LOOP #5 MORE\r\n"
    "$MSG End of listing\r\n"
    '$INP %2 "More: "\r\n'
    "$MSG Bye %2\r\n"
)


@AS_ROOT
class Pacing(unittest.TestCase):
    def test_the_list_asks_every_2_s_and_a_refused_node_waits_5_s(self):
        base = nobodys_base(self)
        rundir = os.path.join(base, "run")
        log = os.path.join(base, "hellos")
        fake = subprocess.Popen([sys.executable, "-c", FAKE_SESSION, rundir, log], preexec_fn=as_nobody)
        self.addCleanup(lambda: (fake.kill(), fake.wait()))
        end = time.time() + 10
        while not os.path.exists(os.path.join(rundir, "node-5.sock")):
            self.assertLess(time.time(), end)
            time.sleep(0.02)
        web = Web(self, rundir)
        c = web.client()
        listing = c.websocket("/ws/list")
        nodes = listing.recv_json()["nodes"]
        self.assertEqual(nodes, [{"node": 5, "about": '"FAKE CALLER" MENU, 5 min left, idle 1 s, fd:3'}])
        # Two pages of the refused node: one attach for both, then again
        # no sooner than 5 s later, while the list goes on asking.
        pages = [c.websocket("/ws/node/5") for _ in range(2)]
        for page in pages:
            while True:
                state = page.recv_json()
                if state.get("state") == "busy":
                    break
            self.assertEqual(state["why"], "refused: user 65534 may not watch this session")
        time.sleep(11.5)
        listing.close()
        for page in pages:
            page.close()
        with open(log) as f:
            hellos = [line.split() for line in f]
        queries = [float(t) for kind, t in hellos if kind == "Q"]
        attaches = [float(t) for kind, t in hellos if kind == "A"]
        self.assertGreaterEqual(len(queries), 5, hellos)
        self.assertTrue(all(b - a >= 1.9 for a, b in zip(queries, queries[1:])), queries)
        self.assertIn(len(attaches), (2, 3), hellos)
        self.assertTrue(all(b - a >= 4.9 for a, b in zip(attaches, attaches[1:])), attaches)


@AS_ROOT
class LiveSession(unittest.TestCase):
    def setUp(self):
        self.node = Node(self, script=ASK, user=NOBODY)
        self.caller = self.node.call()
        self.caller.expect("Name: ")
        self.web = Web(self, self.node.rundir)

    def door_events(self, kind):
        return [e for e in self.node.events() if e.split(" ", 2)[2].startswith(kind)]

    def test_the_list_the_screen_the_keys_and_chat(self):
        c = self.web.client()
        listing = c.websocket("/ws/list")
        nodes = listing.recv_json()["nodes"]
        self.assertEqual(len(nodes), 1, nodes)
        self.assertEqual(nodes[0]["node"], 1)
        self.assertRegex(nodes[0]["about"], r'^"VYX USER" GO, (9|10) min left, idle \d+ s, listen:127\.0\.0\.1:%d$'
                         % self.node.door.port)
        one, two = c.websocket("/ws/node/1"), c.websocket("/ws/node/1")
        for ws in (one, two):
            _, rows = next_frame(ws, lambda rows: "Name: " in "".join(rows))
            self.assertIn("Hello VYX USER", "".join(rows))
            self.assertTrue(rows[24].startswith("VYX USER"), rows[24])
        # Read-only until the keyboard is taken.
        one.send("key F10")
        time.sleep(1)
        self.assertNotIn(b"Sorry to break in", self.caller.text)
        one.send("take")
        self.assertEqual(one.recv_json(), {"keyboard": True})
        one.send("key F10")
        self.caller.expect("Sorry to break in and chat")
        one.send("text hi there")
        self.caller.expect("hi there")
        self.caller.send("hello sysop")
        for ws in (one, two):
            next_frame(ws, lambda rows: "hello sysop" in "".join(rows))
        self.node.wait_event("chat begin")
        # Both viewers go: the one shared connection closes, and the chat
        # ends as the last monitor's going ends it.
        one.close()
        two.close()
        self.caller.expect("Returning to program...")
        self.node.wait_event("monitor detach")
        self.assertEqual(len(self.door_events("monitor attach %d" % NOBODY)), 1, self.node.events())
        self.assertEqual(len(self.door_events("monitor detach %d" % NOBODY)), 1, self.node.events())
        self.web.wait_log("viewer detach node 1 from 127.0.0.1", 2)
        log = self.web.log()
        self.assertEqual(log.count("viewer attach node 1 from 127.0.0.1"), 2, log)
        self.assertEqual(log.count("viewer keyboard node 1 from 127.0.0.1"), 1, log)
        # A new viewer opens the connection again.
        again = c.websocket("/ws/node/1")
        next_frame(again, lambda rows: "Name: " in "".join(rows))
        self.node.wait_event("monitor attach", timeout=5)
        self.assertEqual(len(self.door_events("monitor attach %d" % NOBODY)), 2)
        # 32 keys a second at most a viewer, a second's worth at once: of
        # 100 keys sent ten at a time over about a second, some 64 come (ten
        # at a time fit the keyboard buffer of 15 keys).
        again.send("take")
        while again.recv_json().get("keyboard") is not True:
            pass
        typed = len(self.caller.text)
        first = time.monotonic()
        for _ in range(10):
            again.send("text " + "k" * 10)
            last = time.monotonic()
            self.caller.pump(0.1)
        end = time.time() + 1
        while time.time() < end:
            self.caller.pump()
        came = self.caller.text[typed:].count(b"k")
        self.assertLessEqual(came, 32 + 32 * (last - first) + 2)
        self.assertGreaterEqual(came, 32)
        # The session ends: the page is told, and the list shows the end.
        self.caller.send("Ada\r")
        self.caller.expect("More: ", timeout=60)
        self.caller.send("x\r")
        self.caller.expect("Bye x")
        self.assertEqual(self.node.door.wait()[0], 0)
        while again.recv_json(15).get("state") != "ended":
            pass
        deadline = time.time() + 10
        while True:
            update = listing.recv_json(10)
            if not update["nodes"] and update["ends"]:
                break
            self.assertLess(time.time(), deadline)
        self.assertRegex(update["ends"][0]["end"], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d status 0 normal$")
        self.assertEqual(update["ends"][0]["node"], 1)

    def test_a_paste_within_the_rate_reaches_the_caller_whole_and_in_order(self):
        # A second's worth of keys, a key a message, while the door is
        # stopped: they wait (in the socket, in vyx-web, then in the door
        # while the keyboard buffer is full) and none is lost. The socket
        # filling up is shown in WebNodes' own test.
        page = self.web.client().websocket("/ws/node/1")
        next_frame(page, lambda rows: "Name: " in "".join(rows))
        page.send("take")
        while page.recv_json().get("keyboard") is not True:
            pass
        paste = "abcdefghijklmnopqrstuvwxyzABCDEF"
        os.kill(self.node.door.proc.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, self.node.door.proc.pid, signal.SIGCONT)
        for c in paste:
            page.send("text " + c)
        time.sleep(0.5)
        os.kill(self.node.door.proc.pid, signal.SIGCONT)
        # Each key echoes as it is taken: the whole paste, in order.
        self.caller.expect(paste)

    def test_a_viewer_that_stops_reading_holds_up_nobody(self):
        c = self.web.client()
        # A page that never reads again, on a small receive buffer.
        stalled = c.websocket("/ws/node/1")
        stalled.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        watching = c.websocket("/ws/node/1")
        next_frame(watching, lambda rows: "Name: " in "".join(rows))
        started = time.monotonic()
        self.caller.send("Ada\r")
        self.caller.expect("End of listing", timeout=60)
        listed = time.monotonic() - started
        # The viewer that reads sees the present, not a backlog.
        next_frame(watching, lambda rows: any("End of listing" in r for r in rows), timeout=5)
        # Pings unanswered: the stalled page is dropped; the other, which
        # answers them, stays.
        deadline = time.time() + 40
        while "viewer detach" not in self.web.log():
            self.assertLess(time.time(), deadline, "the stalled page was never dropped")
            try:
                watching.recv(0.2)
            except TimeoutError:
                pass
        self.caller.send("y\r")
        self.caller.expect("Bye y")
        while watching.recv_json(10).get("state") != "ended":
            pass
        self.assertEqual(self.node.door.wait()[0], 0)
        self.assertLess(listed, 20)


if __name__ == "__main__":
    unittest.main()
