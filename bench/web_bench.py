#!/usr/bin/env python3
"""What vyx-web costs, measured with a client of our own that speaks to it
as a page does (tests/e2e/web_client.py: HTTP, then a WebSocket), not a
browser. vyx-web refuses root, so when run as root the doors and vyx-web
run as nobody.

1. Output to a TELNET caller on loopback (snoop on), once with the node's
   page open in the client through vyx-web from before the output begins,
   and once without (the monitor socket served in both); interleaved, the
   best of five each (bound: at least 90 % of the rate kept).
2. vyx-web's CPU (/proc/PID/schedstat, else utime + stime) with 50 live sessions waiting
   in $INP and one client on the node list, over 60 s, the median of five
   runs (bound: at most 0.2 % of a core).
3. From a change on a session's screen (the caller's key, each echoed at
   the prompt) to the arrival of the screen that shows it at the client:
   the monotonic clock of this one process at both ends (bound: p99 at most
   50 ms on loopback).

Each figure ends in a line "RESULT<TAB>figure<TAB>value<TAB>bound<TAB>pass|FAIL".
Run: python3 bench/web_bench.py [build-dir]. Not part of the test suite.
"""
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import door_bench  # noqa: E402
from door_bench import GAP_DOOR_SYS, LINE80, OUTPUT_SCRIPT, clean_env, cpu_ticks, read_until, result, write  # noqa: E402
from web_client import BINARY, WebClient  # noqa: E402

BIN = door_bench.BIN
VYX = door_bench.VYX
WEB = os.path.abspath(os.path.join(BIN, "vyx-web"))
NOBODY = 65534
AS_NOBODY = os.geteuid() == 0
LIST_SESSIONS = 50
LIST_SECONDS = int(os.environ.get("VYX_WEB_BENCH_SECONDS", "60"))
LIST_RUNS = 5
LATENCY_KEYS = 300


def drop_to_nobody():
    if AS_NOBODY:
        os.setgid(NOBODY)
        os.setuid(NOBODY)


def open_base():
    base = tempfile.mkdtemp(prefix="vyx-web-bench-")
    os.chmod(base, 0o777)
    return base


class Node:
    """Node N: vyx listens on loopback for one TELNET caller (INTR access,
    a GAP DOOR.SYS), as the bench's user or nobody."""

    def __init__(self, base, script, node, rundir, snoop=True):
        self.dir = os.path.join(base, "node%d" % node)
        os.mkdir(self.dir)
        os.chmod(self.dir, 0o777)
        write(self.dir, "NODES.BBS", "COM1\r\n" * node)
        write(self.dir, "PORTS.BBS", "COM1 3F8 IRQ4 INTR HARD NO\r\n")
        write(self.dir, "GO.YEX", script)
        with open(GAP_DOOR_SYS, "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[5] = b"Y" if snoop else b"N"
        write(self.dir, "DOOR.SYS", b"\r\n".join(lines))
        write(self.dir, "VYX.CFG", "GAP\r\n%s\r\n60\r\n" % self.dir)
        for name in os.listdir(self.dir):
            os.chmod(os.path.join(self.dir, name), 0o666)
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        env = clean_env()
        env["VYX_COM1"] = "listen:127.0.0.1:%d" % self.port
        env["VYX_RUNDIR"] = rundir
        self.proc = subprocess.Popen([VYX, str(node), "@GO"], cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=drop_to_nobody)
        self.sock = door_bench.connect(self.port, self.proc)

    def close(self):
        self.sock.close()
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


class Web:
    def __init__(self, rundir):
        self.rundir = rundir
        token_file = os.path.join(rundir, "web.token")
        self.proc = subprocess.Popen([WEB], env=dict(os.environ, VYX_RUNDIR=rundir), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=drop_to_nobody, cwd="/")
        end = time.monotonic() + 10
        while not os.path.exists(token_file):
            if time.monotonic() > end or self.proc.poll() is not None:
                raise RuntimeError("vyx-web never served")
            time.sleep(0.01)
        time.sleep(0.05)
        with open(token_file) as f:
            m = re.search(r":(\d+)/\?token=(\w+)", f.read())
        self.port, self.token = int(m.group(1)), m.group(2)

    def client(self):
        c = WebClient(self.port)
        if c.login(self.token).status != 303:
            raise RuntimeError("vyx-web refused the token")
        return c

    def close(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class PageReader:
    """The node's page: takes every screen as it comes, on a thread."""

    def __init__(self, web, node):
        self.ws = web.client().websocket("/ws/node/%d" % node)
        self.screens = 0
        self.stopped = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.stopped:
            try:
                opcode, _ = self.ws.recv(0.5)
            except TimeoutError:
                continue
            except (ConnectionError, OSError):
                return
            if opcode == BINARY:
                self.screens += 1

    def wait_first(self):
        end = time.monotonic() + 10
        while self.screens == 0:
            if time.monotonic() > end:
                raise RuntimeError("the page got no screen")
            time.sleep(0.01)

    def close(self):
        self.stopped = True
        self.thread.join(5)
        self.ws.close()


def output_rate(watched):
    """MB/s that a TELNET caller reads of the bench's listing."""
    base = open_base()
    rundir = os.path.join(base, "run")
    # The script waits for a key, so the page is open before the output.
    node = Node(base, '$INP %1 "Go: "\r\n' + OUTPUT_SCRIPT, 1, rundir)
    web = reader = None
    try:
        fd = node.sock.fileno()
        read_until(fd, b"Go: ", timeout=10)
        if watched:
            web = Web(rundir)
            reader = PageReader(web, 1)
            reader.wait_first()
        node.sock.sendall(b"\r")
        rate = door_bench.drain_rate(fd, read_until(fd, LINE80.encode(), timeout=10))
        if reader and reader.screens < 2:
            raise RuntimeError("the page got no screen of the output")
        return rate
    finally:
        if reader:
            reader.close()
        if web:
            web.close()
        node.close()
        shutil.rmtree(base, ignore_errors=True)


def watched_output():
    runs = {"without vyx-web": [], "watched through vyx-web": []}
    for _ in range(5):
        runs["without vyx-web"].append(output_rate(False))
        runs["watched through vyx-web"].append(output_rate(True))
    for k, v in runs.items():
        print("output with snoop on, %s: %s MB/s" % (k, ", ".join("%.1f" % x for x in v)))
    kept = max(runs["watched through vyx-web"]) / max(runs["without vyx-web"])
    result("output watched through vyx-web, share of the rate without (%)", 100 * kept, "%.0f", ">= 90",
           kept >= 0.9)


def list_cost():
    base = open_base()
    rundir = os.path.join(base, "run")
    nodes, web, listing = [], None, None
    try:
        for n in range(1, LIST_SESSIONS + 1):
            nodes.append(Node(base, '$INP %1 "Key: "\r\n', n, rundir, snoop=False))
        for node in nodes:
            read_until(node.sock.fileno(), b"Key: ", timeout=20)
        web = Web(rundir)
        listing = web.client().websocket("/ws/list")
        first = listing.recv_json(10)
        if len(first["nodes"]) != LIST_SESSIONS:
            raise RuntimeError("the list shows %d sessions" % len(first["nodes"]))
        stop = threading.Event()
        updates = [0]

        shown = [len(first["nodes"])]

        def read_list():
            while not stop.is_set():
                try:
                    shown[0] = len(listing.recv_json(0.5)["nodes"])
                    updates[0] += 1
                except TimeoutError:
                    continue
                except (ConnectionError, OSError):
                    return

        def keep_awake():
            # A key now and then, so no session ends for the caller's
            # inactivity in the five minutes.
            while not stop.wait(20):
                for node in nodes:
                    node.sock.sendall(b"x")

        reader = threading.Thread(target=read_list, daemon=True)
        reader.start()
        awake = threading.Thread(target=keep_awake, daemon=True)
        awake.start()
        shares = []
        for _ in range(LIST_RUNS):
            # The scheduler's nanoseconds where the kernel gives them: a
            # clock tick is 0.017 % of a core over 60 s, near the bound.
            before, t0 = cpu_ticks(web.proc.pid), time.monotonic()
            try:
                before_ns = door_bench.cpu_ns(web.proc.pid)
            except OSError:
                before_ns = None
            time.sleep(LIST_SECONDS)
            ticks, took = cpu_ticks(web.proc.pid) - before, time.monotonic() - t0
            share = 100.0 * ticks / door_bench.TICKS / took
            if before_ns is not None:
                share = 100.0 * (door_bench.cpu_ns(web.proc.pid) - before_ns) / 1e9 / took
            shares.append(share)
            if shown[0] != LIST_SESSIONS or any(node.proc.poll() is not None for node in nodes):
                raise RuntimeError("a session ended during the run: the list shows %d" % shown[0])
        stop.set()
        reader.join(5)
        awake.join(5)
        print("vyx-web with %d sessions and one client on the list, %d runs of %d s: %s %% of a core "
              "(%d list updates)" % (LIST_SESSIONS, LIST_RUNS, LIST_SECONDS,
                                     ", ".join("%.3f" % s for s in shares), updates[0]))
        median = statistics.median(shares)
        result("vyx-web CPU, %d sessions, one client on the list, median (%% of a core)" % LIST_SESSIONS,
               median, "%.3f", "<= 0.2", median <= 0.2)
    finally:
        if listing:
            listing.close()
        if web:
            web.close()
        for node in nodes:
            node.close()
        shutil.rmtree(base, ignore_errors=True)


def frame_latency():
    base = open_base()
    rundir = os.path.join(base, "run")
    node = Node(base, '$:TOP\r\n$INP %1 ">"\r\n$GOTO TOP\r\n', 1, rundir)
    web = None
    try:
        read_until(node.sock.fileno(), b">", timeout=10)
        web = Web(rundir)
        ws = web.client().websocket("/ws/node/1")
        samples = []
        typed = 0
        column = _drain(ws, None)[2]
        while len(samples) < LATENCY_KEYS:
            # Each key a letter at the prompt: the screen that shows it has
            # the letter before a cursor one column on.
            if typed == 20:
                # Rubbed out again, so the line never fills or wraps.
                node.sock.sendall(b"\x08" * typed)
                typed = 0
                time.sleep(0.2)
            letter = b"abcdefghijklmnopqrstuvwxyz"[len(samples) % 26]
            last = _drain(ws, None)
            if last:
                column = last[2]
            sent = time.monotonic()
            node.sock.sendall(bytes([letter]))
            typed += 1
            while True:
                try:
                    opcode, payload = ws.recv(5)
                except TimeoutError:
                    raise RuntimeError("no screen showed key %d" % (len(samples) + 1))
                if opcode != BINARY:
                    continue
                at = 4 + (payload[1] * 80 + column) * 2
                if payload[2] == column + 1 and payload[at] == letter:
                    samples.append(time.monotonic() - sent)
                    column += 1
                    break
            time.sleep(0.03)
        samples.sort()
        p50 = samples[len(samples) // 2] * 1000
        p99 = samples[int(len(samples) * 0.99) - 1] * 1000
        print("screen change to frame at the client: %d keys: p50 %.1f ms, p99 %.1f ms, max %.1f ms"
              % (len(samples), p50, p99, samples[-1] * 1000))
        result("screen change to the frame at a vyx-web client, p99 (ms)", p99, "%.1f", "<= 50", p99 <= 50)
    finally:
        if web:
            web.close()
        node.close()
        shutil.rmtree(base, ignore_errors=True)


def _drain(ws, last):
    """The last screen that came, or last when none did."""
    while True:
        try:
            opcode, payload = ws.recv(0.05)
        except TimeoutError:
            return last
        if opcode == BINARY:
            last = payload


def main():
    for program in (VYX, WEB):
        if not os.path.exists(program):
            sys.exit("no %s" % program)
    frame_latency()
    watched_output()
    list_cost()
    return 1 if door_bench.failures else 0


if __name__ == "__main__":
    sys.exit(main())
