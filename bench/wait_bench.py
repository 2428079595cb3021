#!/usr/bin/env python3
"""What a waiting session costs and how fast a key comes back.

1. 50 `vyx 0` sessions wait in $INP with their keyboards on open, empty
   pipes; their CPU time (utime + stime from /proc/PID/stat) over 10 s is
   shown as a share of one core (target: under 2 % together).
2. One session echoes keys typed on a pipe; the time from a key's write to its
   echo on standard output is shown as p50, p99 and max (target: p99 under
   2 ms).

Run: python3 bench/wait_bench.py [build-dir]. Not part of the test suite.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

BIN = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("VYX_BINARY_DIR", "build")
VYX = os.path.abspath(os.path.join(BIN, "vyx"))
SESSIONS = 50
SECONDS = 10
KEYS = 2000
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def start(workdir, script):
    r, w = os.pipe()
    env = dict(os.environ)
    env.pop("YEX", None)
    proc = subprocess.Popen([VYX, "0", "@" + script], cwd=workdir, stdin=r,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    os.close(r)
    return proc, w


def read_until(proc, wanted, timeout=5.0):
    fd = proc.stdout.fileno()
    got = b""
    end = time.monotonic() + timeout
    while wanted not in got:
        left = end - time.monotonic()
        if left <= 0:
            raise TimeoutError("no %r from vyx (got %r)" % (wanted, got[-80:]))
        r, _, _ = select.select([fd], [], [], left)
        if r:
            chunk = os.read(fd, 4096)
            if not chunk:
                raise EOFError("vyx ended (got %r)" % got[-80:])
            got += chunk
    return got


def idle_cost(workdir):
    procs = [start(workdir, "WAIT") for _ in range(SESSIONS)]
    try:
        for proc, _ in procs:
            read_until(proc, b"Key: ")
        time.sleep(0.5)
        before = [cpu_ticks(p.pid) for p, _ in procs]
        time.sleep(SECONDS)
        after = [cpu_ticks(p.pid) for p, _ in procs]
        used = sum(after) - sum(before)
        share = 100.0 * used / TICKS / SECONDS
        print("idle: %d sessions waiting in $INP for %d s used %.2f %% of one core "
              "(%d ticks of %d Hz; target < 2 %%)" % (SESSIONS, SECONDS, share, used, TICKS))
    finally:
        for proc, w in procs:
            proc.kill()
            proc.wait()
            os.close(w)


def echo_latency(workdir):
    proc, w = start(workdir, "ECHO")
    samples = []
    try:
        read_until(proc, b">")
        for i in range(KEYS):
            if i % 50 == 49:
                os.write(w, b"\n")
                read_until(proc, b">")
                continue
            key = bytes([ord("a") + i % 26])
            t0 = time.perf_counter()
            os.write(w, key)
            read_until(proc, key)
            samples.append(time.perf_counter() - t0)
            time.sleep(0.002)  # keys as a fast typist sends them, not a flood
    finally:
        proc.kill()
        proc.wait()
        os.close(w)
    samples.sort()
    ms = lambda q: 1000 * samples[min(len(samples) - 1, int(q * len(samples)))]
    print("echo: %d keys on a pipe: p50 %.3f ms, p99 %.3f ms, max %.3f ms (target p99 < 2 ms)"
          % (len(samples), ms(0.5), ms(0.99), 1000 * samples[-1]))


def main():
    if not os.path.exists(VYX):
        sys.exit("no vyx at %s" % VYX)
    workdir = tempfile.mkdtemp(prefix="vyx-bench-")
    try:
        with open(os.path.join(workdir, "WAIT.YEX"), "w", newline="") as f:
            f.write('$INP %1 "Key: "\r\n')
        with open(os.path.join(workdir, "ECHO.YEX"), "w", newline="") as f:
            f.write('$:TOP\r\n$INP %1 ">"\r\n$GOTO TOP\r\n')
        idle_cost(workdir)
        echo_latency(workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
