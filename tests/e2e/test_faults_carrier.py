"""The caller hangs up at random points of a session whose script goes on to
a key wait: during output, in $INP, while a DOS program runs, and in chat
that the sysop then ends with Esc. Every run must end at the next key wait
with "Error - No carrier" and status 255, with the port released, no child
left behind and the sysop's terminal put back as found.

The runs are many and each costs the 5-second pause of the message, so they
run side by side. VYX_FAULT_SEED repeats a run's random points."""
import concurrent.futures
import os
import random
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import (NodeDir, PtyConsole, TelnetCaller, free_port, port_held,  # noqa: E402
                       processes_in, start_door, wait_listening)

NO_CARRIER = b"\r\n\r\nError - No carrier"

OUTPUT = (
    "$SET #5 400\r\n"
    "$:MORE\r\n"
    "$MSG Line #5 of the long listing that the caller is reading right now\r\n"
    "$LOOP #5 MORE\r\n"
    "$KEY #1\r\n"
    "$WRITE REACHED.TXT past the key wait\r\n"
)
INPUT = (
    "$MSG Hello\r\n"
    '$INP %1 "Name: "\r\n'
    "$WRITE REACHED.TXT %1\r\n"
)
DOS = (
    "$MSG before\r\n"
    "WORK\r\n"
    "$MSG after\r\n"
    "$KEY #1\r\n"
    "$WRITE REACHED.TXT past the key wait\r\n"
)
WORK = "#!/bin/sh\nsleep 1\necho ran > RAN.TXT\n"
CHAT = (
    "$MSG ready\r\n"
    "$KEY #1\r\n"
    "$MSG after chat\r\n"
    "$KEY #2\r\n"
    "$WRITE REACHED.TXT past the key wait\r\n"
)
F10, ESC = "\x1b[21~", "\x1b"

SEED = int(os.environ.get("VYX_FAULT_SEED", str(int(time.time()))))
RUNS = {"output": 14, "input": 14, "dos": 10, "chat": 12}


def ended_cleanly(node, port, proc, status):
    """What every run must leave: status 255, nothing of the script past the
    key wait, the port free and no process of the session."""
    problems = []
    if status != 255:
        problems.append("status %r" % status)
    if os.path.exists(os.path.join(node.path, "REACHED.TXT")):
        problems.append("the script ran past the key wait")
    if port_held(port):
        problems.append("port %d still held" % port)
    left = processes_in(node.path)
    if left:
        problems.append("processes left: %r" % left)
    return problems


def run_remote(kind, rng):
    """One run with the sysop's screen in a file; gives a list of faults."""
    node = NodeDir()
    try:
        node.write("S.YEX", {"output": OUTPUT, "input": INPUT, "dos": DOS}[kind])
        if kind == "dos":
            os.chmod(node.write("WORK", WORK), 0o755)
        port = free_port()
        with open(os.path.join(node.path, "screen.out"), "wb") as screen:
            proc = start_door(node, ["@S"], port, stdout=screen)
            try:
                wait_listening(port, proc)
                caller = TelnetCaller(port)
                if kind == "output":
                    # Somewhere in the listing: after 0 to 6000 bytes of it.
                    want = rng.randint(0, 6000)
                    end = time.time() + 5
                    while len(caller.text) < want and time.time() < end:
                        caller.pump()
                elif kind == "input":
                    caller.expect("Name: ")
                    caller.send("".join(rng.choice("abc\b") for _ in range(rng.randint(0, 5))))
                    time.sleep(rng.uniform(0, 0.3))
                else:
                    caller.expect("before")
                    # While the program runs, or in the pause after it.
                    time.sleep(rng.uniform(0, 2.5))
                caller.hang_up()
                status = proc.wait(timeout=30)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
        problems = ended_cleanly(node, port, proc, status)
        out = node.read("screen.out")
        if NO_CARRIER not in out:
            problems.append("no carrier message; screen ends %r" % out[-200:])
        if kind == "dos" and not os.path.exists(os.path.join(node.path, "RAN.TXT")):
            problems.append("the program was cut short")
        return problems
    finally:
        node.cleanup()


def run_chat(rng):
    """One run with the sysop on a terminal: F10 opens chat at the first key
    wait, the caller types and hangs up, the sysop ends chat with Esc."""
    node = NodeDir()
    console = None
    try:
        node.write("S.YEX", CHAT)
        node.write("NODES.BBS", "COM1\r\n")
        port = free_port()
        console = PtyConsole(node.path, ["1", "@S"], {"VYX_COM1": "listen:127.0.0.1:%d" % port})
        wait_listening(port, console.proc)
        caller = TelnetCaller(port)
        caller.expect("ready")
        console.key(F10)
        caller.expect("Sorry to break in and chat")
        for _ in range(rng.randint(0, 3)):
            caller.send(rng.choice(["hi", "there\r", "x\b"]))
            time.sleep(rng.uniform(0, 0.2))
        caller.hang_up()
        time.sleep(rng.uniform(0, 1.0))
        console.key(ESC)
        time.sleep(0.06)
        status = console.proc.wait(timeout=30)
        problems = ended_cleanly(node, port, console.proc, status)
        time.sleep(0.1)
        if not console.shows("Error - No carrier"):
            problems.append("no carrier message on the sysop's screen")
        if console.settings() != console.before:
            problems.append("terminal left changed")
        return problems
    finally:
        if console:
            console.close()
        node.cleanup()


class CarrierDrops(unittest.TestCase):
    def test_every_hang_up_ends_at_the_next_key_wait(self):
        rng = random.Random(SEED)
        jobs = []
        for kind, count in RUNS.items():
            for i in range(count):
                jobs.append((kind, i, random.Random(rng.random())))
        rng.shuffle(jobs)
        with concurrent.futures.ThreadPoolExecutor(max_workers=12) as pool:
            futures = {pool.submit(run_chat if kind == "chat" else run_remote,
                                   *((r,) if kind == "chat" else (kind, r))): (kind, i)
                       for kind, i, r in jobs}
            failures = []
            for f in concurrent.futures.as_completed(futures):
                kind, i = futures[f]
                try:
                    problems = f.result()
                except Exception as e:  # a run that broke is a failure too
                    problems = ["%s: %s" % (type(e).__name__, e)]
                if problems:
                    failures.append("%s #%d: %s" % (kind, i, "; ".join(problems)))
        self.assertEqual(failures, [], "seed %d" % SEED)


if __name__ == "__main__":
    unittest.main()
