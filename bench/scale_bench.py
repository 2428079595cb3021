#!/usr/bin/env python3
"""Many callers on one machine: sessions of the real vyx on loopback socket
lines, half of them raw (fd:N), half TELNET (fd:N,telnet), each in a key
wait ($INP in a loop).

For each scale (250, 1,000, 4,000 and 10,000 sessions) a tenth of the
sessions type 10 keys a second for TYPE_SECONDS: the time from a key's write
to its echo is taken (p50, p99). Then nobody types for IDLE_SECONDS and the
CPU time of all sessions together (/proc/PID/schedstat) is taken as a share
of one core.

Bounds: echo p99 under 2 ms with 4,000 sessions (400 typing); 10,000 idle
sessions under 10 % of one core. A scale that the machine cannot hold (a
session that cannot be started or never shows its prompt) is printed as not
reached and counts as a missed bound. The descriptor limit is raised to the
hard limit first.

Each figure ends in a line "RESULT<TAB>figure<TAB>value<TAB>bound<TAB>pass|FAIL".
Run: python3 bench/scale_bench.py [build-dir] [scale ...]. Not part of the
test suite.
"""
import os
import resource
import selectors
import shutil
import socket
import sys
import tempfile
import time

BIN = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("VYX_BINARY_DIR", "build")
VYX = os.path.abspath(os.path.join(BIN, "vyx"))
HERE = os.path.dirname(os.path.abspath(__file__))
GAP_DOOR_SYS = os.path.join(HERE, "..", "examples", "dropfiles", "GAP", "DOOR.SYS")
SCALES = [int(a) for a in sys.argv[2:]] or [250, 1000, 4000, 10000]
TYPE_SECONDS = 10
IDLE_SECONDS = 10
KEY_PERIOD = 0.1  # 10 keys a second
KEYS_PER_LINE = 40
START_TIMEOUT = 120
ECHO_BOUND_AT = 4000
IDLE_BOUND_AT = 10000

failures = 0


def result(figure, shown, bound, ok):
    global failures
    if not ok:
        failures += 1
    print("RESULT\t%s\t%s\t%s\t%s" % (figure, shown, bound, "pass" if ok else "FAIL"))
    sys.stdout.flush()


def write(directory, name, data):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def node_dir():
    d = tempfile.mkdtemp(prefix="vyx-bench-scale-")
    write(d, "NODES.BBS", "COM1\r\n")
    write(d, "PORTS.BBS", "COM1 3F8 IRQ4 INTR HARD NO\r\n")
    write(d, "GO.YEX", '$:TOP\r\n$INP %1 ">"\r\n$GOTO TOP\r\n')
    with open(GAP_DOOR_SYS, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[5] = b"N"  # the sysop does not watch
    write(d, "DOOR.SYS", b"\r\n".join(lines))
    write(d, "VYX.CFG", "GAP\r\n%s\r\n60\r\n" % d)
    return d


class Session:
    __slots__ = ("pid", "sock", "got", "ready", "awaiting", "sent_at", "typed", "next_key")

    def __init__(self, pid, sock):
        self.pid = pid
        self.sock = sock
        self.got = b""
        self.ready = False
        self.awaiting = None
        self.sent_at = 0.0
        self.typed = 0
        self.next_key = 0.0


def env_for(telnet):
    env = {k: v for k, v in os.environ.items() if not k.startswith("VYX_COM") and k != "YEX"}
    env["VYX_COM1"] = "fd:3,telnet" if telnet else "fd:3"
    return env


def start(count, workdir, listener):
    """Starts count sessions; returns them, or None when the machine cannot."""
    null = os.open(os.devnull, os.O_RDWR)
    envs = (env_for(False), env_for(True))
    sessions = []
    here = os.getcwd()
    os.chdir(workdir)
    try:
        for i in range(count):
            try:
                caller = socket.create_connection(listener.getsockname())
                caller.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                door, _ = listener.accept()
                actions = [(os.POSIX_SPAWN_DUP2, door.fileno(), 3),
                           (os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
                           (os.POSIX_SPAWN_DUP2, null, 2)]
                pid = os.posix_spawn(VYX, [VYX, "1", "@GO"], envs[i % 2], file_actions=actions)
                door.close()
            except OSError as e:
                print("  session %d of %d could not start: %s" % (i + 1, count, e))
                stop(sessions)
                return None
            caller.setblocking(False)
            sessions.append(Session(pid, caller))
    finally:
        os.chdir(here)
        os.close(null)
    return sessions


def stop(sessions):
    for s in sessions:
        try:
            os.kill(s.pid, 9)
        except ProcessLookupError:
            pass
    for s in sessions:
        try:
            os.waitpid(s.pid, 0)
        except ChildProcessError:
            pass
        s.sock.close()


def receive(s):
    try:
        chunk = s.sock.recv(65536)
    except BlockingIOError:
        return True
    except ConnectionError:
        return False
    if not chunk:
        return False
    s.got += chunk
    return True


def wait_ready(sessions, sel):
    end = time.monotonic() + START_TIMEOUT
    waiting = len(sessions)
    for s in sessions:
        sel.register(s.sock, selectors.EVENT_READ, s)
    while waiting:
        left = end - time.monotonic()
        if left <= 0:
            print("  %d sessions never showed their prompt" % waiting)
            return False
        for key, _ in sel.select(min(left, 1.0)):
            s = key.data
            if not receive(s):
                print("  a session ended before its prompt")
                return False
            if not s.ready and b">" in s.got:
                s.ready = True
                s.got = b""
                waiting -= 1
    return True


def type_keys(sessions, sel, typists):
    """typists sessions type 10 keys a second; returns the echo times."""
    now = time.monotonic()
    for i, s in enumerate(sessions[:typists]):
        s.next_key = now + KEY_PERIOD * i / typists
    typing = sessions[:typists]
    samples = []
    end = now + TYPE_SECONDS
    while time.monotonic() < end:
        now = time.monotonic()
        soonest = end
        for s in typing:
            if s.awaiting is None and s.next_key <= now:
                s.typed += 1
                if s.typed % KEYS_PER_LINE == 0:
                    s.awaiting, key = b">", b"\r"
                else:
                    key = bytes([ord("a") + s.typed % 26])
                    s.awaiting = key
                s.got = b""
                s.sent_at = time.perf_counter()
                s.sock.send(key)
                s.next_key += KEY_PERIOD
            if s.awaiting is None:
                soonest = min(soonest, s.next_key)
        for key, _ in sel.select(max(0.0, min(soonest - time.monotonic(), 0.01))):
            s = key.data
            if not receive(s):
                raise RuntimeError("a session ended while typing")
            if s.awaiting is not None and s.awaiting in s.got:
                if s.awaiting != b">":
                    samples.append(time.perf_counter() - s.sent_at)
                s.awaiting = None
                s.got = b""
    # Let the last echoes come in before the idle figure.
    settle = time.monotonic() + 2
    while any(s.awaiting is not None for s in typing) and time.monotonic() < settle:
        for key, _ in sel.select(0.1):
            s = key.data
            receive(s)
            if s.awaiting is not None and s.awaiting in s.got:
                s.awaiting = None
    return samples


def cpu_ns(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/schedstat" % pid) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def idle_share(sessions, sel):
    pids = [s.pid for s in sessions]
    time.sleep(1)
    before = cpu_ns(pids)
    t0 = time.monotonic()
    end = t0 + IDLE_SECONDS
    while time.monotonic() < end:  # keep reading whatever comes (nothing should)
        for key, _ in sel.select(max(0.0, end - time.monotonic())):
            receive(key.data)
    took = time.monotonic() - t0
    return 100.0 * (cpu_ns(pids) - before) / 1e9 / took


def percentile(samples, p):
    if not samples:
        return float("nan")
    samples = sorted(samples)
    return 1000 * samples[min(len(samples) - 1, int(p * len(samples)))]


def run_scale(count, workdir):
    """(typists, p50, p99, idle %) or None when not reached."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1024)
    sessions = start(count, workdir, listener)
    listener.close()
    if sessions is None:
        return None
    sel = selectors.DefaultSelector()
    try:
        if not wait_ready(sessions, sel):
            return None
        typists = max(1, count // 10)
        samples = type_keys(sessions, sel, typists)
        share = idle_share(sessions, sel)
        return typists, len(samples), percentile(samples, 0.5), percentile(samples, 0.99), share
    finally:
        sel.close()
        stop(sessions)


def main():
    if not os.path.exists(VYX):
        sys.exit("no vyx at %s" % VYX)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    print("descriptor limit %d (was %d)" % (hard, soft))
    workdir = node_dir()
    rows = []
    try:
        for count in SCALES:
            t0 = time.monotonic()
            row = run_scale(count, workdir)
            rows.append((count, row))
            if row:
                typists, n, p50, p99, share = row
                print("  %5d sessions, %4d typing: %d echoes, p50 %.3f ms, p99 %.3f ms; "
                      "idle %.2f %% of a core (%.0f s)"
                      % (count, typists, n, p50, p99, share, time.monotonic() - t0))
            else:
                print("  %5d sessions: not reached" % count)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("\n  sessions  typing  echo p50 (ms)  echo p99 (ms)  idle (% of a core)")
    for count, row in rows:
        if row:
            typists, n, p50, p99, share = row
            print("  %8d  %6d  %13.3f  %13.3f  %18.2f" % (count, typists, p50, p99, share))
        else:
            print("  %8d  not reached" % count)
    for count, row in rows:
        if count == ECHO_BOUND_AT:
            if row:
                result("echo p99, %d sessions, %d typing (ms)" % (count, row[0]), "%.3f" % row[3],
                       "< 2", row[3] < 2)
            else:
                result("echo p99, %d sessions (ms)" % count, "not reached", "< 2", False)
        if count == IDLE_BOUND_AT:
            if row:
                result("idle CPU, %d sessions (%% of a core)" % count, "%.2f" % row[4], "< 10",
                       row[4] < 10)
            else:
                result("idle CPU, %d sessions (%% of a core)" % count, "not reached", "< 10", False)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
