#!/usr/bin/env python3
"""What a door session costs: idle CPU, echo latency, output rate, start-up
time and memory, measured on the real vyx.

1. 100 `vyx 0` sessions wait in $INP with their keyboards on open, empty
   pipes; their CPU time (utime + stime from /proc/PID/stat) over 10 s as a
   share of one core (bound: under 2 % together; /proc/PID/schedstat's
   nanoseconds are looked at too, as whole ticks round a rarely waking
   process down to nothing). For reference, the same count of bare loops
   that wake at every timer tick (tick_floor_bench).
2. Echo latency: the time from a key's write to its echo, for a key on the
   keyboard pipe of a local session and for a TELNET caller on loopback
   (bound: p99 under 2 ms each).
3. Output to a TELNET caller on loopback (INTR access, snoop off through a
   GAP DOOR.SYS): a loop of $MSG lines of 80 characters (bound: 5 MB/s).
   The same work done by a plain program (msg_floor_bench: the open, read
   and close of each script line, one TELNET-encoded send of each $MSG
   line) is measured too, interleaved with the door's runs (best of five
   each); the door keeps at least 0.8 of its rate.
4. `vyx 0 '$MSG' hi` from start to end, median (bound: under 5 ms).
5. A waiting session's VmRSS against that of `sleep 60` started in the same
   run (bound: at most 3 MB more).
6. The monitor's cost: 20 node sessions with TELNET callers waiting in $INP,
   once with the monitor socket served (VYX_RUNDIR a directory) and once
   without (VYX_RUNDIR=): idle CPU and VmRSS side by side (bound: the
   difference within the spread of repeated runs, at least 0.3 % of a core
   and 256 kB a session). And output to a TELNET caller with snoop on, once
   with one monitor attached and once without the monitor (bound: at least
   90 % of the rate kept).
7. A hostile TELNET caller floods option requests (IAC DO x, IAC WILL x)
   for 10 s while it reads a byte now and then: the door's VmRSS growth
   (bound: under 256 kB) and CPU (bound: under 25 % of a core).
8. The door's CPU per echoed key in $INP on a socket line, raw fd: and
   TELNET (bound: 15 us), beside a plain program's (key_floor_bench: ppoll,
   recv, send): keys sent back to back, each as soon as the last one's echo
   came (faster than a line carries them: each waits for the line's pace),
   and keys at most one every 200 us (as a line carries them).
9. TYPE of a 1 MB file, a DOS line, to a TELNET caller (bound: 5 MB/s).
10. 2,000 $READs of line 13,000 of an unchanged file against 2,000 of line 0
    (bound: at most twice the time).

Each figure ends in a line "RESULT<TAB>figure<TAB>value<TAB>bound<TAB>pass|FAIL"
that bench/run gathers into its table.
Run: python3 bench/door_bench.py [build-dir]. Not part of the test suite.
"""
import os
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BIN = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("VYX_BINARY_DIR", "build")
VYX = os.path.abspath(os.path.join(BIN, "vyx"))
TICK_FLOOR = os.path.abspath(os.path.join(BIN, "bench", "tick_floor_bench"))
MSG_FLOOR = os.path.abspath(os.path.join(BIN, "bench", "msg_floor_bench"))
KEY_FLOOR = os.path.abspath(os.path.join(BIN, "bench", "key_floor_bench"))
COST_KEYS = 5000
READ_REPEATS = 2000
READ_LATE_LINE = 13000
HERE = os.path.dirname(os.path.abspath(__file__))
GAP_DOOR_SYS = os.path.join(HERE, "..", "examples", "dropfiles", "GAP", "DOOR.SYS")
SESSIONS = 100
SECONDS = 10
KEYS = 2000
TICKS = os.sysconf("SC_CLK_TCK")
LINE80 = "0123456789" * 8
THROUGHPUT_LINES = 30 * 1000

failures = 0


def result(figure, value, shown, bound, ok):
    global failures
    if not ok:
        failures += 1
    print("RESULT\t%s\t%s\t%s\t%s" % (figure, shown % value, bound, "pass" if ok else "FAIL"))
    sys.stdout.flush()


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def vm_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def clean_env():
    env = dict(os.environ)
    env.pop("YEX", None)
    for k in list(env):
        if k.startswith("VYX_COM"):
            del env[k]
    return env


def start_local(workdir, script):
    r, w = os.pipe()
    proc = subprocess.Popen([VYX, "0", "@" + script], cwd=workdir, stdin=r,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=clean_env())
    os.close(r)
    return proc, w


def read_until(fd, wanted, timeout=5.0, got=b""):
    end = time.monotonic() + timeout
    while wanted not in got:
        left = end - time.monotonic()
        if left <= 0:
            raise TimeoutError("no %r from vyx (got %r)" % (wanted, got[-80:]))
        r, _, _ = select.select([fd], [], [], left)
        if r:
            chunk = os.read(fd, 65536)
            if not chunk:
                raise EOFError("vyx ended (got %r)" % got[-80:])
            got += chunk
    return got


def stop(procs):
    for proc, w in procs:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        if w is not None:
            os.close(w)


def connect(port, proc):
    """A caller's socket to the door listening on port, once it listens
    (within 10 seconds, while proc runs)."""
    end = time.monotonic() + 10
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port))
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return s
        except ConnectionRefusedError:
            if time.monotonic() > end or proc.poll() is not None:
                raise
            time.sleep(0.01)


def cpu_ns(pid):
    """The scheduler's run time of pid in nanoseconds."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def share_of_core(pids, seconds):
    """Share of one core from utime + stime. Each process's figure is whole
    clock ticks, so a session that wakes rarely can read 0 throughout; the
    scheduler's own count in nanoseconds is shown beside it and is what is
    judged when the kernel gives it."""
    before = [cpu_ticks(p) for p in pids]
    try:
        before_ns = [cpu_ns(p) for p in pids]
    except OSError:
        before_ns = None
    time.sleep(seconds)
    after = [cpu_ticks(p) for p in pids]
    ticks = 100.0 * (sum(after) - sum(before)) / TICKS / seconds
    if before_ns is None:
        return ticks
    exact = 100.0 * (sum(cpu_ns(p) for p in pids) - sum(before_ns)) / 1e9 / seconds
    print("  %d processes over %d s: %.2f %% of a core by utime+stime, %.2f %% by schedstat"
          % (len(pids), seconds, ticks, exact))
    return max(ticks, exact)


def idle_cost(workdir):
    procs = [start_local(workdir, "WAIT") for _ in range(SESSIONS)]
    try:
        for proc, _ in procs:
            read_until(proc.stdout.fileno(), b"Key: ")
        time.sleep(0.5)
        share = share_of_core([p.pid for p, _ in procs], SECONDS)
    finally:
        stop(procs)
    result("idle CPU, %d sessions in $INP (%% of a core)" % SESSIONS, share, "%.2f", "< 2", share < 2)
    if os.path.exists(TICK_FLOOR):
        floors = [(subprocess.Popen([TICK_FLOOR]), None) for _ in range(SESSIONS)]
        try:
            time.sleep(0.5)
            floor = share_of_core([p.pid for p, _ in floors], SECONDS)
        finally:
            stop(floors)
        print("RESULT\t(reference) %d bare loops waking at each tick (%% of a core)\t%.2f\t-\t-"
              % (SESSIONS, floor))


def percentiles(samples):
    samples.sort()
    q = lambda p: 1000 * samples[min(len(samples) - 1, int(p * len(samples)))]
    return q(0.5), q(0.99), 1000 * samples[-1]


def echo_samples(write, read_fd, prompt):
    """Types KEYS keys at the pace of a fast typist; Enter every 50 keys."""
    samples = []
    got = read_until(read_fd, prompt)
    for i in range(KEYS):
        if i % 50 == 49:
            write(b"\r")
            read_until(read_fd, prompt)
            continue
        key = bytes([ord("a") + i % 26])
        t0 = time.perf_counter()
        write(key)
        read_until(read_fd, key)
        samples.append(time.perf_counter() - t0)
        time.sleep(0.002)
    del got
    return samples


def echo_local(workdir):
    proc, w = start_local(workdir, "ECHO")
    try:
        samples = echo_samples(lambda b: os.write(w, b), proc.stdout.fileno(), b">")
    finally:
        stop([(proc, w)])
    p50, p99, worst = percentiles(samples)
    print("echo on a pipe: %d keys: p50 %.3f ms, p99 %.3f ms, max %.3f ms" % (len(samples), p50, p99, worst))
    result("echo p99, key on a pipe (ms)", p99, "%.3f", "< 2", p99 < 2)


class TelnetNode:
    """Node 1 of a BBS: vyx listens on loopback for one TELNET caller."""

    def __init__(self, script, snoop, node=1, rundir=None, before=None):
        self.dir = tempfile.mkdtemp(prefix="vyx-bench-node-")
        if before:
            before(self.dir)  # files the script needs
        write(self.dir, "NODES.BBS", "COM1\r\n" * node)
        write(self.dir, "PORTS.BBS", "COM1 3F8 IRQ4 INTR HARD NO\r\n")
        write(self.dir, "GO.YEX", script)
        with open(GAP_DOOR_SYS, "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[5] = b"Y" if snoop else b"N"  # the sysop's screen
        write(self.dir, "DOOR.SYS", b"\r\n".join(lines))
        write(self.dir, "VYX.CFG", "GAP\r\n%s\r\n60\r\n" % self.dir)
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        env = clean_env()
        env["VYX_COM1"] = "listen:127.0.0.1:%d" % self.port
        if rundir is not None:
            env["VYX_RUNDIR"] = rundir
        self.node = node
        self.proc = subprocess.Popen([VYX, str(node), "@GO"], cwd=self.dir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.sock = self._connect()

    def _connect(self):
        return connect(self.port, self.proc)

    def close(self):
        self.sock.close()
        stop([(self.proc, None)])
        shutil.rmtree(self.dir, ignore_errors=True)


def write(directory, name, data):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def echo_telnet():
    node = TelnetNode('$:TOP\r\n$INP %1 ">"\r\n$GOTO TOP\r\n', snoop=False)
    try:
        samples = echo_samples(node.sock.sendall, node.sock.fileno(), b">")
    finally:
        node.close()
    p50, p99, worst = percentiles(samples)
    print("echo to a TELNET caller: %d keys: p50 %.3f ms, p99 %.3f ms, max %.3f ms"
          % (len(samples), p50, p99, worst))
    result("echo p99, TELNET caller (ms)", p99, "%.3f", "< 2", p99 < 2)


OUTPUT_SCRIPT = ("$SET #2 30\r\n$:OUTER\r\n$SET #1 1000\r\n$:INNER\r\n$MSG %s\r\n"
                 "$LOOP #1 INNER\r\n$LOOP #2 OUTER\r\n" % LINE80)


def drain_rate(fd, first=b""):
    """Reads the socket to its end; MB/s from the first byte seen."""
    t0 = time.perf_counter()
    total = len(first)
    while True:
        chunk = os.read(fd, 1 << 20)
        if not chunk:
            break
        total += len(chunk)
    took = time.perf_counter() - t0
    want = THROUGHPUT_LINES * (len(LINE80) + 2)
    if total < want:
        raise RuntimeError("caller got %d bytes of %d" % (total, want))
    return total / took / 1e6


def output_floor():
    """The same work done by a plain program (msg_floor_bench): MB/s."""
    workdir = tempfile.mkdtemp(prefix="vyx-bench-floor-")
    try:
        script = os.path.join(workdir, "GO.YEX")
        write(workdir, "GO.YEX", OUTPUT_SCRIPT)
        caller, door = socket_pair()
        proc = subprocess.Popen([MSG_FLOOR, str(door.fileno()), script, LINE80],
                                pass_fds=[door.fileno()])
        door.close()
        try:
            rate = drain_rate(caller.fileno())
        finally:
            caller.close()
            proc.wait()
        return rate
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def output_rate(snoop=False, rundir=None, watch=False):
    """MB/s that a TELNET caller reads of OUTPUT_SCRIPT; with watch, a
    monitor is attached to the node from before the output begins."""
    node = TelnetNode(OUTPUT_SCRIPT, snoop=snoop, rundir=rundir)
    watcher = None
    try:
        if watch:
            watcher = MonitorReader(os.path.join(rundir, "node-1.sock"))
        fd = node.sock.fileno()
        rate = drain_rate(fd, read_until(fd, LINE80.encode(), timeout=10))
    finally:
        if watcher:
            watcher.close()
        node.close()
    if watcher and watcher.screens == 0:
        raise RuntimeError("the monitor got no screen")
    return rate


class MonitorReader:
    """One monitor attached to a node's socket, taking every screen as it
    comes (as vyx-monitor does), on a thread of its own."""

    def __init__(self, path):
        end = time.monotonic() + 10
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                self.sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                self.sock.close()
                if time.monotonic() > end:
                    raise
                time.sleep(0.01)
        self.sock.send(b"A")
        self.screens = 0
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                data = self.sock.recv(8192)
            except OSError:
                return
            if not data:
                return
            self.screens += 1

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.thread.join(5)
        self.sock.close()


def monitored_output():
    rundir = tempfile.mkdtemp(prefix="vyx-bench-run-")
    try:
        # Interleaved, and the best of five each: on a busy machine one run
        # can lose a fifth of its rate to a neighbour.
        runs = {"off": [], "watched": []}
        for _ in range(5):
            runs["off"].append(output_rate(snoop=True, rundir=""))
            runs["watched"].append(output_rate(snoop=True, rundir=rundir, watch=True))
    finally:
        shutil.rmtree(rundir, ignore_errors=True)
    for k, v in runs.items():
        print("output with snoop on, monitor %s: %s MB/s" % (k, ", ".join("%.1f" % x for x in v)))
    kept = max(runs["watched"]) / max(runs["off"])
    result("output with one monitor attached, share of the rate without (%)", 100 * kept, "%.0f",
           ">= 90", kept >= 0.9)


def idle_nodes(rundir, count):
    """count node sessions with callers waiting in $INP: CPU share, mean VmRSS."""
    nodes = []
    try:
        for n in range(1, count + 1):
            nodes.append(TelnetNode('$INP %1 "Key: "\r\n', snoop=False, node=n, rundir=rundir))
        for node in nodes:
            read_until(node.sock.fileno(), b"Key: ")
        time.sleep(0.5)
        share = share_of_core([node.proc.pid for node in nodes], SECONDS)
        rss = statistics.mean(vm_rss_kb(node.proc.pid) for node in nodes)
    finally:
        for node in nodes:
            node.close()
    return share, rss


def monitor_idle_cost():
    count = 20
    rundir = tempfile.mkdtemp(prefix="vyx-bench-run-")
    try:
        on, off = [], []
        for _ in range(2):
            off.append(idle_nodes("", count))
            on.append(idle_nodes(rundir, count))
    finally:
        shutil.rmtree(rundir, ignore_errors=True)
    cpu_on, cpu_off = [c for c, _ in on], [c for c, _ in off]
    rss_on, rss_off = [r for _, r in on], [r for _, r in off]
    print("idle CPU of %d nodes, monitor on: %s; VYX_RUNDIR=: %s (%% of a core)"
          % (count, ", ".join("%.2f" % c for c in cpu_on), ", ".join("%.2f" % c for c in cpu_off)))
    print("VmRSS of a node, monitor on: %s; VYX_RUNDIR=: %s (kB)"
          % (", ".join("%.0f" % r for r in rss_on), ", ".join("%.0f" % r for r in rss_off)))
    spread = max(max(cpu_off) - min(cpu_off), 0.3)
    cpu_diff = statistics.mean(cpu_on) - statistics.mean(cpu_off)
    result("idle CPU, %d nodes, monitor on minus off (%% of a core)" % count, cpu_diff, "%.2f",
           "<= %.2f" % spread, cpu_diff <= spread)
    rss_diff = statistics.mean(rss_on) - statistics.mean(rss_off)
    result("VmRSS of a node, monitor on minus off (kB)", rss_diff, "%.0f", "<= 256", rss_diff <= 256)


def telnet_output():
    # Interleaved, the best of five each: a busy neighbour slows a run of
    # either by a fifth or more, and both get the same chances.
    door, plain = [], []
    for _ in range(5):
        door.append(output_rate())
        plain.append(output_floor())
    print("output to a TELNET caller: %s MB/s; the plain program: %s MB/s"
          % (", ".join("%.1f" % x for x in door), ", ".join("%.1f" % x for x in plain)))
    best, floor = max(door), max(plain)
    result("output to a TELNET caller (MB/s)", best, "%.1f", ">= 5", best >= 5)
    print("RESULT\t(reference) the same work by a plain program (MB/s)\t%.1f\t-\t-" % floor)
    share = best / floor
    result("output to a TELNET caller against the plain program", share, "%.2f", ">= 0.8",
           share >= 0.8)



def socket_pair():
    """A connected loopback TCP pair: (the caller's end, the door's end)."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    caller = socket.create_connection(listener.getsockname())
    caller.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    door, _ = listener.accept()
    listener.close()
    return caller, door


# A caller on a real line cannot send faster than one character time (about
# 87 us at 115200 bit/s); keys sent back to back on loopback come faster,
# and each waits for the line's pace in the door. Both are measured.
LINE_PACE = 0.0002


def type_keys(caller, pid, prompt, gap=0.0):
    """CPU time of pid per key for COST_KEYS keys, each sent when the last
    one's echo came and at least gap seconds after the last was sent (Enter
    every 50 keys, then the prompt)."""
    read_until(caller.fileno(), prompt, timeout=10)
    time.sleep(0.3)
    before = cpu_ns(pid)
    last = 0.0
    for i in range(COST_KEYS):
        if gap:
            left = gap - (time.perf_counter() - last)
            if left > 0:
                time.sleep(left)
            last = time.perf_counter()
        if i % 50 == 49:
            caller.sendall(b"\r")
            read_until(caller.fileno(), prompt)
            continue
        key = bytes([ord("a") + i % 26])
        caller.sendall(key)
        read_until(caller.fileno(), key)
    return (cpu_ns(pid) - before) / 1000.0 / COST_KEYS


def key_cost(telnet, gap=0.0):
    """µs of the door's CPU per echoed key in $INP on a socket line."""
    workdir = tempfile.mkdtemp(prefix="vyx-bench-key-")
    try:
        write(workdir, "NODES.BBS", "COM1\r\n")
        write(workdir, "PORTS.BBS", "COM1 3F8 IRQ4 INTR HARD NO\r\n")
        write(workdir, "GO.YEX", '$:TOP\r\n$INP %1 ">"\r\n$GOTO TOP\r\n')
        with open(GAP_DOOR_SYS, "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[5] = b"N"
        write(workdir, "DOOR.SYS", b"\r\n".join(lines))
        write(workdir, "VYX.CFG", "GAP\r\n%s\r\n60\r\n" % workdir)
        caller, door = socket_pair()
        env = clean_env()
        env["VYX_COM1"] = "fd:%d%s" % (door.fileno(), ",telnet" if telnet else "")
        proc = subprocess.Popen([VYX, "1", "@GO"], cwd=workdir, env=env, pass_fds=[door.fileno()],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        door.close()
        try:
            return type_keys(caller, proc.pid, b">", gap)
        finally:
            caller.close()
            stop([(proc, None)])
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def key_floor(gap=0.0):
    caller, door = socket_pair()
    proc = subprocess.Popen([KEY_FLOOR, str(door.fileno())], pass_fds=[door.fileno()])
    door.close()
    try:
        caller.sendall(b">")  # the floor echoes it: its prompt
        return type_keys(caller, proc.pid, b">", gap)
    finally:
        caller.close()
        proc.wait()


def key_costs():
    """Per-key CPU, best of three runs each, beside a plain program's: keys
    back to back, and keys at most as fast as the line carries them."""
    for gap, pace in ((0.0, "back to back"), (LINE_PACE, "at the line's pace")):
        for telnet, name in ((False, "raw fd:"), (True, "TELNET")):
            runs = [key_cost(telnet, gap) for _ in range(3)]
            print("  %s, %s: %s us a key" % (name, pace, ", ".join("%.1f" % r for r in runs)))
            result("CPU per echoed key in $INP, %s socket line, keys %s (us)" % (name, pace),
                   min(runs), "%.1f", "<= 15", min(runs) <= 15)
        runs = [key_floor(gap) for _ in range(3)]
        print("  plain program (ppoll, recv, send), %s: %s us a key"
              % (pace, ", ".join("%.1f" % r for r in runs)))
        print("RESULT\t(reference) CPU per echoed key, a plain program on the same socket, keys %s (us)"
              "\t%.1f\t-\t-" % (pace, min(runs)))


def type_output():
    """TYPE of a 1 MB file (a DOS line) to a TELNET caller."""
    text = b"".join(b"%07d the quick brown fox jumps over the lazy dog 0123456789\r\n" % i
                    for i in range(16000))[:1 << 20]
    best = 0.0
    for _ in range(3):
        node = TelnetNode("TYPE BIG.TXT\r\n", snoop=False, before=lambda d: write(d, "BIG.TXT", text))
        try:
            fd = node.sock.fileno()
            got = b""
            t0 = None
            while len(got) < len(text):
                r, _, _ = select.select([fd], [], [], 10)
                if not r:
                    raise TimeoutError("TYPE sent %d bytes of %d" % (len(got), len(text)))
                chunk = os.read(fd, 1 << 20)
                if not chunk:
                    break
                if t0 is None:
                    t0 = time.perf_counter()
                got += chunk
            took = time.perf_counter() - t0
        finally:
            node.close()
        if text not in got:
            raise RuntimeError("TYPE's output is not the file")
        best = max(best, len(got) / took / 1e6)
    result("TYPE of 1 MB to a TELNET caller (MB/s)", best, "%.1f", ">= 5", best >= 5)


def read_late_line(workdir):
    """$READ of a late line of a long, unchanged file against line 0."""
    write(workdir, "BULL.TXT", "".join("bulletin line %d of a long file\r\n" % i
                                       for i in range(READ_LATE_LINE + 1000)))
    for n in (0, READ_LATE_LINE):
        write(workdir, "R%d.YEX" % n, "$SET #1 %d\r\n$:TOP\r\n$READ BULL.TXT %d %%1\r\n"
              "$LOOP #1 TOP\r\n$MSG %%1\r\n" % (READ_REPEATS, n))
    time.sleep(2.1)  # a file that changed within 2 seconds is read, not indexed
    took = {}
    for n in (0, READ_LATE_LINE):
        best = None
        for _ in range(3):
            t0 = time.perf_counter()
            out = subprocess.run([VYX, "0", "@R%d" % n], cwd=workdir, env=clean_env(),
                                 stdin=subprocess.DEVNULL, capture_output=True).stdout
            t = time.perf_counter() - t0
            if b"bulletin line %d of" % n not in out:
                raise RuntimeError("$READ gave %r" % out[-80:])
            best = t if best is None else min(best, t)
        took[n] = best
    print("  %d reads of line 0: %.3f s; of line %d: %.3f s"
          % (READ_REPEATS, took[0], READ_LATE_LINE, took[READ_LATE_LINE]))
    ratio = took[READ_LATE_LINE] / took[0]
    result("%d $READs of line %d against line 0 (times)" % (READ_REPEATS, READ_LATE_LINE), ratio,
           "%.2f", "<= 2", ratio <= 2)

def start_up(workdir):
    # posix_spawn keeps the harness's own cost (a fork of Python) out of it.
    env = clean_env()
    null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
               (os.POSIX_SPAWN_DUP2, null, 2)]
    here = os.getcwd()
    os.chdir(workdir)
    times = []
    try:
        for _ in range(200):
            t0 = time.perf_counter()
            pid = os.posix_spawn(VYX, [VYX, "0", "$MSG", "hi"], env, file_actions=actions)
            _, status = os.waitpid(pid, 0)
            times.append(time.perf_counter() - t0)
            if os.waitstatus_to_exitcode(status) != 0:
                raise RuntimeError("vyx 0 $MSG hi ended with %d" % status)
    finally:
        os.chdir(here)
        os.close(null)
    median = 1000 * statistics.median(times)
    result("vyx 0 '$MSG' hi, start to end, median (ms)", median, "%.2f", "< 5", median < 5)


def memory(workdir):
    sleeper = subprocess.Popen(["sleep", "60"])
    proc, w = start_local(workdir, "WAIT")
    try:
        read_until(proc.stdout.fileno(), b"Key: ")
        time.sleep(0.3)
        door, base = vm_rss_kb(proc.pid), vm_rss_kb(sleeper.pid)
    finally:
        stop([(proc, w), (sleeper, None)])
    extra = (door - base) / 1024.0
    print("VmRSS: waiting session %d kB, sleep 60 %d kB" % (door, base))
    result("VmRSS of a waiting session above sleep 60 (MB)", extra, "%.2f", "<= 3", extra <= 3)


FLOOD_SECONDS = 10


def negotiation_flood():
    """A hostile TELNET caller floods IAC DO x and IAC WILL x for every
    option while it reads a byte of the door's output now and then: the
    door's VmRSS growth and its CPU over the flood, each run three times."""
    requests = bytes(b for x in range(256) for b in (255, 253, x, 255, 251, x)) * 16
    growth, cpu = [], []
    for _ in range(3):
        node = TelnetNode('$INP %1 ">"\r\n', snoop=False)
        try:
            read_until(node.sock.fileno(), b">", timeout=10)
            flooder = node.sock.dup()
            flooder.setblocking(False)
            rss0, ticks0 = vm_rss_kb(node.proc.pid), cpu_ticks(node.proc.pid)
            end = time.monotonic() + FLOOD_SECONDS
            next_read = 0.0
            while time.monotonic() < end:
                try:
                    flooder.send(requests)
                except BlockingIOError:
                    time.sleep(0.001)
                if time.monotonic() >= next_read:
                    if select.select([node.sock], [], [], 0)[0]:
                        node.sock.recv(1)
                    next_read = time.monotonic() + 0.05
            growth.append(vm_rss_kb(node.proc.pid) - rss0)
            cpu.append((cpu_ticks(node.proc.pid) - ticks0) / TICKS / FLOOD_SECONDS * 100)
            flooder.close()
        finally:
            node.close()
    print("negotiation flood, %d s, 3 runs: VmRSS growth %s kB, CPU %s %% of a core"
          % (FLOOD_SECONDS, growth, ["%.1f" % c for c in cpu]))
    result("negotiation flood: VmRSS growth (kB)", max(growth), "%d", "< 256", max(growth) < 256)
    result("negotiation flood: CPU (% of a core)", max(cpu), "%.1f", "< 25", max(cpu) < 25)


def main():
    if not os.path.exists(VYX):
        sys.exit("no vyx at %s" % VYX)
    workdir = tempfile.mkdtemp(prefix="vyx-bench-")
    try:
        write(workdir, "WAIT.YEX", '$INP %1 "Key: "\r\n')
        write(workdir, "ECHO.YEX", '$:TOP\r\n$INP %1 ">"\r\n$GOTO TOP\r\n')
        start_up(workdir)
        memory(workdir)
        echo_local(workdir)
        echo_telnet()
        key_costs()
        telnet_output()
        type_output()
        read_late_line(workdir)
        monitored_output()
        idle_cost(workdir)
        monitor_idle_cost()
        negotiation_flood()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
