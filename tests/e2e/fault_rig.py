"""Tools for the fault runs: a bare TELNET caller on a socket, vyx with a
pseudo-terminal as the sysop's console, and the checks of what a session
leaves behind (processes, ports, CPU time)."""
import fcntl
import os
import select
import signal
import socket
import struct
import subprocess
import termios
import threading
import time

import pyte

from door import VYX, NodeDir, free_port  # noqa: F401

IAC, SB, SE = 255, 250, 240


class TelnetCaller:
    """A caller on a plain socket that speaks just enough TELNET: commands
    from the door are dropped (refused options need no answer), IAC IAC is
    0xFF. Keeps everything the door sent, as text."""

    def __init__(self, port, rcvbuf=None, timeout=10):
        self.sock = socket.socket()
        if rcvbuf:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.sock.settimeout(timeout)
        self.sock.connect(("127.0.0.1", port))
        self.text = bytearray()
        self._state = 0  # 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB
        self.closed = False

    def _feed(self, data):
        for b in data:
            s = self._state
            if s == 0:
                if b == IAC:
                    self._state = 1
                else:
                    self.text.append(b)
            elif s == 1:
                if b == IAC:
                    self.text.append(b)
                    self._state = 0
                elif b == SB:
                    self._state = 3
                elif 251 <= b <= 254:
                    self._state = 2
                else:
                    self._state = 0
            elif s == 2:
                self._state = 0
            elif s == 3:
                if b == IAC:
                    self._state = 4
            elif s == 4:
                self._state = 0 if b == SE else 3

    def pump(self, timeout=0.05):
        """Reads what has arrived; False once the door has closed."""
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            return True
        try:
            data = self.sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return False
        self._feed(data)
        return True

    def expect(self, want, timeout=15):
        want = want.encode() if isinstance(want, str) else want
        end = time.time() + timeout
        while want not in self.text:
            if time.time() > end or self.closed:
                raise AssertionError("caller never saw %r; got %r" % (want, bytes(self.text[-300:])))
            self.pump()

    def send(self, data):
        self.sock.sendall(data.encode() if isinstance(data, str) else data)

    def hang_up(self):
        # An abortive close, as a line that drops: no FIN handshake left.
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        self.sock.close()


def start_door(node, words, port, env=None, stdout=None):
    """vyx for node 1 on listen:127.0.0.1:PORT; the sysop's screen goes to
    the file object stdout (never a pipe nobody reads)."""
    e = dict(os.environ)
    e.pop("YEX", None)
    e["VYX_COM1"] = "listen:127.0.0.1:%d" % port
    if env:
        e.update(env)
    if not os.path.exists(os.path.join(node.path, "NODES.BBS")):
        node.write("NODES.BBS", "COM1\r\n")
    return subprocess.Popen([VYX, "1"] + list(words), cwd=node.path, env=e,
                            stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.STDOUT)


def wait_listening(port, proc, timeout=10):
    want = ":%04X" % port
    end = time.time() + timeout
    while time.time() < end:
        if port_states(port) & {"0A"}:
            return
        if proc.poll() is not None:
            raise RuntimeError("door ended before listening: status %r" % proc.returncode)
        time.sleep(0.02)
    raise TimeoutError("door never listened on %s" % want)


def port_states(port):
    """The TCP states of local sockets on the port (0A listen, 01 connected)."""
    want = ":%04X" % port
    states = set()
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if fields[1].endswith(want):
                states.add(fields[3])
    return states


def port_held(port):
    """True while some process still listens on or is connected at the port."""
    return bool(port_states(port) & {"0A", "01"})


def processes_in(path):
    """Processes whose current directory is inside path: what a door and its
    children would leave behind."""
    found = []
    real = os.path.realpath(path)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            cwd = os.readlink("/proc/%s/cwd" % pid)
        except OSError:
            continue
        if cwd == real or cwd.startswith(real + "/"):
            found.append(int(pid))
    return found


def left_behind(node, port=None):
    """What a session that has ended must not leave: processes in its node
    directory, the caller's port still held, a script that went on past the
    point where it had to end (it writes REACHED.TXT there)."""
    problems = []
    left = processes_in(node.path)
    if left:
        problems.append("processes left: %r" % left)
    if port is not None and port_held(port):
        problems.append("port still held")
    if os.path.exists(os.path.join(node.path, "REACHED.TXT")):
        problems.append("the script went on")
    return problems


def cpu_seconds(pid):
    """User plus system CPU time of a process, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_kb(pid):
    """The resident memory of a process (VmRSS), in kB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def controlling_terminal(slave):
    """What a child runs before exec to have the pty slave as its
    controlling terminal, in a session of its own."""
    def take():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    return take


class PtyConsole:
    """vyx with a pseudo-terminal of 80 x 25 as its console (the sysop's
    terminal). The test keeps the slave open, so the terminal's settings can
    be read after vyx has ended; what the terminal shows is kept by pyte."""

    def __init__(self, cwd, args, env, program=VYX):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.before = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = bytearray()
        self.lock = threading.Lock()
        e = dict(os.environ)
        e.pop("YEX", None)
        e["TERM"] = "xterm"
        for name, value in env.items():  # None: unset
            if value is None:
                e.pop(name, None)
            else:
                e[name] = value
        slave = self.slave
        self.proc = subprocess.Popen([program] + list(args), cwd=cwd, env=e, stdin=slave, stdout=slave,
                                     stderr=slave, preexec_fn=controlling_terminal(slave))
        self.master_open = True
        self._stop = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while not self._stop and self.master_open:
            try:
                r, _, _ = select.select([self.master], [], [], 0.05)
            except (OSError, ValueError):
                return
            if not r:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.raw += data
                self.stream.feed(data)

    def shows(self, text):
        with self.lock:
            return any(text in line for line in self.screen.display)

    def wait_shows(self, text, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            if self.shows(text):
                return
            time.sleep(0.02)
        with self.lock:
            shown = "\n".join(self.screen.display)
        raise AssertionError("console never showed %r:\n%s" % (text, shown))

    def key(self, seq):
        os.write(self.master, seq.encode() if isinstance(seq, str) else seq)

    def hang_up(self):
        """The sysop's terminal goes away: its master side closes."""
        self._stop = True
        self.reader.join()
        self.master_open = False
        os.close(self.master)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._stop = True
        self.reader.join()
        if self.master_open:
            self.master_open = False
            os.close(self.master)
        os.close(self.slave)


def door_on_socket(node, words, stdout, extra_env=None, buffer=4096):
    """vyx for node 1 with its caller on one end of a socket pair, handed
    over as fd:N (no TELNET), as a BBS hands over a connected socket. Small
    socket buffers make a peer that does not read felt at once. Gives the
    process, the peer's end and the door's end (the test's copy of it, kept
    to look at what waits on the wire; close it to leave the peer alone)."""
    peer, door_end = socket.socketpair()
    for s in (peer, door_end):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, buffer)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer)
    if not os.path.exists(os.path.join(node.path, "NODES.BBS")):
        node.write("NODES.BBS", "COM1\r\n")
    e = dict(os.environ)
    e.pop("YEX", None)
    e["VYX_COM1"] = "fd:%d" % door_end.fileno()
    if extra_env:
        e.update(extra_env)
    proc = subprocess.Popen([VYX, "1"] + list(words), cwd=node.path, env=e, stdin=subprocess.DEVNULL,
                            stdout=stdout, stderr=subprocess.STDOUT, pass_fds=[door_end.fileno()])
    return proc, peer, door_end


def read_until(sock, want, got, timeout=15):
    """Reads from sock into the bytearray got until want is in it."""
    end = time.time() + timeout
    while want not in got:
        left = end - time.time()
        if left <= 0:
            raise AssertionError("never received %r; got %r" % (want, bytes(got[-200:])))
        r, _, _ = select.select([sock], [], [], left)
        if r:
            data = sock.recv(65536)
            if not data:
                raise AssertionError("the door closed before %r" % want)
            got.extend(data)


class PtyLine:
    """vyx for node 1 with its caller on a pseudo-terminal that is its
    controlling terminal (VYX_COM1=fd:N), as a BBS runs a door on the pty of
    its TELNET server: closing the master is a hang-up (SIGHUP). The sysop's
    screen goes to the file object stdout. The test keeps the slave open, so
    the line's settings can be read after vyx has ended."""

    def __init__(self, node, words, stdout, env=None):
        self.master, self.slave = os.openpty()
        self.before = termios.tcgetattr(self.slave)
        if not os.path.exists(os.path.join(node.path, "NODES.BBS")):
            node.write("NODES.BBS", "COM1\r\n")
        e = dict(os.environ)
        e.pop("YEX", None)
        e["VYX_COM1"] = "fd:%d" % self.slave
        if env:
            e.update(env)
        slave = self.slave
        self.proc = subprocess.Popen([VYX, "1"] + list(words), cwd=node.path, env=e,
                                     stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.STDOUT,
                                     pass_fds=[slave], preexec_fn=controlling_terminal(slave))
        self.master_open = True
        self.text = bytearray()

    def expect(self, want, timeout=15):
        want = want.encode() if isinstance(want, str) else want
        end = time.time() + timeout
        while want not in self.text:
            left = end - time.time()
            if left <= 0:
                raise AssertionError("caller never saw %r; got %r" % (want, bytes(self.text[-200:])))
            r, _, _ = select.select([self.master], [], [], left)
            if r:
                try:
                    self.text += os.read(self.master, 65536)
                except OSError:
                    raise AssertionError("the line closed before %r" % want)

    def hang_up(self):
        self.master_open = False
        os.close(self.master)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.master_open:
            self.hang_up()
        os.close(self.slave)


def wait_gone(path, timeout):
    """Waits until no process is left in path; gives those still there."""
    end = time.time() + timeout
    while True:
        left = processes_in(path)
        if not left or time.time() >= end:
            return left
        time.sleep(0.05)


# A DOS line's program as a BBS's often is: a shell script whose own children
# do the work, one of them a grandchild. STARTED.TXT says they all run.
FAMILY = ("#!/bin/sh\n"
          "sleep 60 &\n"
          "sh -c 'sleep 60 & wait' &\n"
          "echo started > STARTED.TXT\n"
          "wait\n")
# The same family deaf to SIGHUP and SIGTERM: only SIGKILL ends it.
STUBBORN = "#!/bin/sh\ntrap '' HUP TERM\n" + FAMILY.split("\n", 1)[1]


def kill_left(path):
    """Kills what a failed run left in path, so it cannot disturb the next."""
    for pid in processes_in(path):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def wait_file(node, name, timeout=10):
    path = os.path.join(node.path, name)
    end = time.time() + timeout
    while not os.path.exists(path):
        if time.time() > end:
            raise AssertionError("%s never appeared" % name)
        time.sleep(0.02)
