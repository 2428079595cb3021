#!/usr/bin/env python3
"""DOS doors under the emulator: what a caller waits for and what the host
pays, with the bench's own DOS program (bench/dosdoor/benchdr.asm, on the
FOSSIL driver) run by the real vyx for a raw caller on loopback.

1. From the emulator's start to the program's first byte at the caller
   (bound: at most 1.5 s). Taken from the caller's view, from the text the
   script shows just before the DOS line, so VYX's own part is counted too.
2. The program waiting for a key through the FOSSIL driver: emulator and
   door together, CPU over 5 seconds, as a share of one core (bound: at
   most 2.5 %).
3. The program writing 64 KB flat out with block writes: bytes a second at
   the caller (bound: at least 10,500).
4. The door's CPU per relayed byte in 3., against a plain relay program
   (bench/plain_relay_bench.cpp: poll, read, write) between the same
   emulator and the same kind of caller socket, its runs interleaved with
   the door's (bound: at most 1.3 times).

Five runs of each; the median is the figure, the spread (lowest-highest)
beside it. Each figure ends in a line
"RESULT<TAB>figure<TAB>value<TAB>bound<TAB>pass|FAIL".
Run: python3 bench/dos_door_bench.py [build-dir]. Not part of the test
suite; needs dosbox and nasm.
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("VYX_BINARY_DIR", "build"))
VYX = os.path.join(BIN, "vyx")
RELAY = os.path.join(BIN, "bench", "plain_relay_bench")
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from door import free_port  # noqa: E402

RUNS = 5
WINDOW = 5.0
FLOOD_KB = 64
TOKEN = "0123456789ABCDEF0123456789ABCDEF"

failures = 0


def result(figure, value, shown, bound, ok, values=None):
    global failures
    if not ok:
        failures += 1
    if values:
        figure += " [%s-%s]" % (shown % min(values), shown % max(values))
    print("RESULT\t%s\t%s\t%s\t%s" % (figure, shown % value, bound, "pass" if ok else "FAIL"))
    sys.stdout.flush()


def cpu_ns(pid):
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])
    except OSError:
        return None


def family(pid):
    """The process and all its descendants."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            for task in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/children" % (p, task)) as f:
                    todo.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return out


def helpers():
    for place in (os.environ.get("VYX_DOSDOOR_DIR"), BIN):
        if place and all(os.path.exists(os.path.join(place, n)) for n in ("VYXFOSSL.COM", "VYXLAUNC.COM")):
            return place
    return None


def read_until(sock, wanted, got=b"", timeout=30):
    sock.settimeout(timeout)
    while wanted not in got:
        chunk = sock.recv(65536)
        if not chunk:
            raise EOFError("caller's line closed before %r" % wanted)
        got += chunk
    return got[got.index(wanted) + len(wanted):]


class Node:
    def __init__(self, program, line):
        self.work = tempfile.mkdtemp(prefix="vyx-dosbench-")
        self.tmp = os.path.join(self.work, "tmp")
        os.mkdir(self.tmp)
        shutil.copy(program, os.path.join(self.work, "BENCHDR.COM"))
        with open(os.path.join(self.work, "NODES.BBS"), "w") as f:
            f.write("COM1\r\n")
        with open(os.path.join(self.work, "RUN.YEX"), "w") as f:
            f.write("$MSG go\r\n%s\r\n" % line)
        self.port = free_port()
        env = dict(os.environ, VYX_COM1="listen:127.0.0.1:%d" % self.port, VYX_DOSDOOR_DIR=helpers(),
                   VYX_DRIVE_C=self.work, TMPDIR=self.tmp, VYX_LOG="", VYX_RUNDIR="")
        env.pop("YEX", None)
        env.pop("VYX_DOSBOX", None)
        self.door = subprocess.Popen([VYX, "1", "@RUN"], cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + 10
        while True:
            try:
                self.caller = socket.create_connection(("127.0.0.1", self.port), timeout=1)
                break
            except OSError:
                if time.time() > end:
                    raise
                time.sleep(0.02)

    def close(self):
        self.caller.close()
        try:
            self.door.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.door.kill()
            self.door.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def waiting_run(program):
    node = Node(program, "BENCHDR w 1")
    try:
        got = read_until(node.caller, b"go\r\n")
        start = time.monotonic()
        read_until(node.caller, b"READY\r\n", got)
        first = time.monotonic() - start
        time.sleep(1.0)  # past the program's start
        pids = family(node.door.pid)
        before = {p: cpu_ns(p) for p in pids}
        t0 = time.monotonic()
        time.sleep(WINDOW)
        spent = sum((cpu_ns(p) or before[p]) - before[p] for p in pids if before[p] is not None)
        share = 100.0 * spent / ((time.monotonic() - t0) * 1e9)
        node.caller.sendall(b"q")
        return first, share, len(pids)
    finally:
        node.close()


def flood(sock, pid):
    """Reads the flood; the rate and the CPU of pid per byte after the first chunk."""
    sock.settimeout(30)
    chunk = sock.recv(65536)
    c0, t0 = cpu_ns(pid), time.monotonic()
    total, counted = len(chunk), 0
    while total < FLOOD_KB * 1024:
        chunk = sock.recv(65536)
        if not chunk:
            break
        total += len(chunk)
        counted += len(chunk)
    c1, t1 = cpu_ns(pid), time.monotonic()
    return counted / (t1 - t0), (c1 - c0) / counted


def door_flood_run(program):
    node = Node(program, "BENCHDR f 1 %d" % FLOOD_KB)
    try:
        read_until(node.caller, b"go\r\n")
        return flood(node.caller, node.door.pid)
    finally:
        node.close()


def relay_flood_run(program):
    """The same emulator settings as the door's, the plain relay in its place."""
    work = tempfile.mkdtemp(prefix="vyx-dosbench-relay-")
    helper_dir = os.path.join(work, "y")
    os.makedirs(os.path.join(helper_dir, "home"))
    shutil.copy(program, os.path.join(work, "BENCHDR.COM"))
    for name in ("VYXFOSSL.COM", "VYXLAUNC.COM"):
        shutil.copy(os.path.join(helpers(), name), helper_dir)
    with open(os.path.join(helper_dir, "PROGRAM.TXT"), "w", newline="") as f:
        f.write("C:\\BENCHDR.COM\r\nC:\\\r\nf 1 %d\r\n1\r\n" % FLOOD_KB)
    with open(os.path.join(helper_dir, "TOKEN.TXT"), "w", newline="") as f:
        f.write(TOKEN + "\r\n")
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    relay = subprocess.Popen([RELAY, TOKEN, str(listener.getsockname()[1])], stdout=subprocess.PIPE)
    port = int(relay.stdout.readline())
    conf = os.path.join(helper_dir, "dosbox.conf")
    with open(conf, "w") as f:
        f.write("[sdl]\nfullscreen=false\noutput=surface\nautolock=false\nwaitonerror=false\n"
                "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                "[sblaster]\nsbtype=none\noplmode=none\n[gus]\ngus=false\n"
                "[midi]\nmpu401=none\nmididevice=none\n[joystick]\njoysticktype=none\n[ipx]\nipx=false\n"
                "[serial]\nserial1=nullmodem server:127.0.0.1 port:%d transparent:1 usedtr:1\n"
                "serial2=disabled\nserial3=disabled\nserial4=disabled\n"
                "[autoexec]\n@echo off\nmount C \"%s\"\nmount Y \"%s\"\nconfig -securemode\n"
                "Y:\\VYXFOSSL.COM 1\nY:\\VYXLAUNC.COM\nexit\n" % (port, work, helper_dir))
    env = dict(os.environ, HOME=os.path.join(helper_dir, "home"), SDL_VIDEODRIVER="dummy",
               SDL_AUDIODRIVER="dummy")
    emulator = subprocess.Popen(["dosbox", "-conf", conf], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        listener.settimeout(30)
        caller, _ = listener.accept()
        return flood(caller, relay.pid)
    finally:
        for p in (emulator, relay):
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        listener.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if not shutil.which("dosbox") or not shutil.which("nasm") or not helpers():
        why = "dosbox, nasm or the FOSSIL driver and launcher (build them, or VYX_DOSDOOR_DIR) missing"
        for figure in ("DOS door: emulator start to first byte (s)", "DOS door waiting for a key (% of a core)",
                       "DOS door flat out to a raw caller (bytes/s)", "DOS door CPU per relayed byte / plain relay"):
            result(figure + ": " + why, 0, "%d", "-", False)
        return 1
    build = tempfile.mkdtemp(prefix="vyx-dosbench-asm-")
    program = os.path.join(build, "BENCHDR.COM")
    subprocess.run(["nasm", "-f", "bin", "-o", program, os.path.join(HERE, "dosdoor", "benchdr.asm")], check=True)
    firsts, shares, rates, door_cost, relay_cost = [], [], [], [], []
    for _ in range(RUNS):
        first, share, count = waiting_run(program)
        firsts.append(first)
        shares.append(share)
    for _ in range(RUNS):
        rate, per_byte = door_flood_run(program)
        rates.append(rate)
        door_cost.append(per_byte)
        relay_cost.append(relay_flood_run(program)[1])
    shutil.rmtree(build, ignore_errors=True)
    v = statistics.median(firsts)
    result("DOS door: emulator start to first byte, median (s)", v, "%.2f", "<= 1.5", v <= 1.5, firsts)
    v = statistics.median(shares)
    result("DOS door waiting for a key, emulator and door (% of a core)", v, "%.2f", "<= 2.5", v <= 2.5, shares)
    v = statistics.median(rates)
    result("DOS door flat out to a raw caller (bytes/s)", v, "%.0f", ">= 10500", v >= 10500, rates)
    d, r = statistics.median(door_cost), statistics.median(relay_cost)
    print("RESULT\t(reference) CPU per relayed byte: door %.0f ns [%.0f-%.0f], plain relay %.0f ns [%.0f-%.0f]\t-\t-\t-"
          % (d, min(door_cost), max(door_cost), r, min(relay_cost), max(relay_cost)))
    result("DOS door CPU per relayed byte / a plain relay's", d / r, "%.2f", "<= 1.3", d / r <= 1.3)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
