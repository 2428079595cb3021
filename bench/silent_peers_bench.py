#!/usr/bin/env python3
"""Peers on the monitor socket that connect and never speak, against a
session that waits for its caller.

One run: the real vyx serves node 1 to a caller on loopback and waits in a
key wait ($INP). Its CPU time (/proc/PID/schedstat) is taken over WINDOW
seconds alone, then over WINDOW seconds from the moment 1,000 peers connect
to node-1.sock and say nothing (the door refuses or times them out as it
sees fit; a closed peer stays closed). The difference is the peers' cost, as
a share of one core. Five runs; the median is the figure, the spread is
printed beside it.

Bound: 1,000 silent peers add at most 1 % of one core.

The line "RESULT<TAB>figure<TAB>value<TAB>bound<TAB>pass|FAIL" ends it.
Run: python3 bench/silent_peers_bench.py [build-dir]. Not part of the test
suite.
"""
import os
import resource
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from door import free_port  # noqa: E402

BIN = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("VYX_BINARY_DIR", "build")
VYX = os.path.abspath(os.path.join(BIN, "vyx"))
PEERS = 1000
WINDOW = 10.0
RUNS = int(os.environ.get('RUNS', 5))
BOUND = 1.0  # % of one core


def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def one_run():
    work = tempfile.mkdtemp(prefix="vyx-peers-bench-")
    try:
        with open(os.path.join(work, "NODES.BBS"), "w") as f:
            f.write("COM1\r\n")
        with open(os.path.join(work, "WAIT.YEX"), "w") as f:
            f.write('$INP %1 "Name: "\r\n')
        port = free_port()
        env = dict(os.environ, VYX_COM1="listen:127.0.0.1:%d" % port,
                   VYX_RUNDIR=os.path.join(work, "run"), VYX_LOG="")
        env.pop("YEX", None)
        door = subprocess.Popen([VYX, "1", "@WAIT"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            caller = None
            end = time.time() + 10
            while caller is None:
                try:
                    caller = socket.create_connection(("127.0.0.1", port), timeout=1)
                except OSError:
                    if time.time() > end:
                        raise
                    time.sleep(0.05)
            caller.settimeout(10)
            seen = b""
            while b"Name: " not in seen:
                seen += caller.recv(4096)
            path = os.path.join(work, "run", "node-1.sock")
            time.sleep(1)  # past the start-up's own work
            before = cpu_ns(door.pid)
            time.sleep(WINDOW)
            alone = cpu_ns(door.pid) - before
            peers = []
            before = cpu_ns(door.pid)
            started = time.time()
            connected = 0
            for _ in range(PEERS):
                s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                # A blocking connect waits while the backlog is full, as a
                # peer that insists would; 2 seconds at most.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO, struct.pack("ll", 2, 0))
                try:
                    s.connect(path)
                    connected += 1
                except OSError:
                    pass
                peers.append(s)
            time.sleep(max(0.0, WINDOW - (time.time() - started)))
            crowded = cpu_ns(door.pid) - before
            for s in peers:
                s.close()
            caller.close()
            print("silent peers: %d of %d connected in %.1f s" % (connected, PEERS, time.time() - started))
            return (crowded - alone) / (WINDOW * 1e9) * 100
        finally:
            door.kill()
            door.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, PEERS + 256)), hard))
    shares = [one_run() for _ in range(RUNS)]
    median = statistics.median(shares)
    print("silent peers: added CPU per run, %% of one core: %s" % ", ".join("%.3f" % s for s in shares))
    ok = median <= BOUND
    print("RESULT\t%d silent monitor peers, added CPU of a waiting session (median of %d, spread %.3f-%.3f)"
          "\t%.3f %%\t<= %.0f %%\t%s" % (PEERS, RUNS, min(shares), max(shares), median, BOUND,
                                        "pass" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
