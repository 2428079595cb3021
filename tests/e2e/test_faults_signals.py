"""A BBS ends a door with SIGTERM or SIGINT at any moment (and SIGKILL 5
seconds later when it has not gone): the door ends with status 255 and the
sysop's terminal is put back as found. The sysop's terminal going away
(SIGHUP) leaves the caller's session running to its end, headless.

VYX_FAULT_SEED repeats a run's random points."""
import concurrent.futures
import os
import random
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import (NodeDir, PtyConsole, TelnetCaller, free_port, port_held,  # noqa: E402
                       processes_in, wait_listening)

# Output, an input, a DOS program, a pause and a key wait: a signal can land
# in any of them, or before the caller is there at all.
SESSION = (
    "$SET #5 300\r\n"
    "$:MORE\r\n"
    "$MSG Line #5 of a listing long enough to be cut in the middle\r\n"
    "$LOOP #5 MORE\r\n"
    '$INP %1 "Name: "\r\n'
    "WORK\r\n"
    "$DELAY 1\r\n"
    "$KEY #1\r\n"
)
WORK = "#!/bin/sh\nsleep 1\n"
HEADLESS = (
    "$MSG ready\r\n"
    '$INP %1 "Name: "\r\n'
    "$MSG\r\n"
    "$MSG Thanks %1\r\n"
    "$WRITE DONE.TXT %1\r\n"
)

SEED = int(os.environ.get("VYX_FAULT_SEED", str(int(time.time()))))
RUNS_PER_SIGNAL = 8


def session_on_terminal(node, script, extra=None):
    node.write("S.YEX", script)
    node.write("NODES.BBS", "COM1\r\n")
    if extra:
        extra(node)
    port = free_port()
    console = PtyConsole(node.path, ["1", "@S"], {"VYX_COM1": "listen:127.0.0.1:%d" % port})
    return console, port


def add_work(node):
    os.chmod(node.write("WORK", WORK), 0o755)


def close_run(node, console, caller):
    if caller:
        caller.sock.close()
    if console:
        console.close()
    node.cleanup()


def run_signal(sig, rng):
    node = NodeDir()
    console = caller = None
    try:
        console, port = session_on_terminal(node, SESSION, add_work)
        wait_listening(port, console.proc)
        when = rng.uniform(0, 4.0)
        start = time.time()
        if rng.random() < 0.9:  # now and then the caller never comes
            caller = TelnetCaller(port)
        while time.time() - start < when:
            if caller:
                caller.pump(0.02)
                if b"Name: " in caller.text and rng.random() < 0.05:
                    caller.send("ab\r")
            else:
                time.sleep(0.02)
        console.proc.send_signal(sig)
        try:
            status = console.proc.wait(timeout=5)
        except Exception:
            console.proc.kill()
            status = "still running after 5 s (killed)"
        problems = []
        if status != 255:
            problems.append("status %r" % status)
        if console.settings() != console.before:
            problems.append("terminal left changed")
        time.sleep(1.2)  # a program the door started may finish its sleep
        if port_held(port):
            problems.append("port still held")
        if processes_in(node.path):
            problems.append("processes left")
        return ["at %.2f s: %s" % (when, p) for p in problems]
    finally:
        close_run(node, console, caller)


# Where a signal lands: waiting for a key, in $DELAY, or writing to a caller
# who reads nothing (the line full).
PLACES = {
    "key wait": "$MSG ready\r\n$KEY #1\r\n",
    "delay": "$MSG ready\r\n$DELAY 60\r\n",
    "full line": ("$MSG ready\r\n$:MORE\r\n"
                  "$MSG A line of a listing that nobody reads, over and over and over\r\n"
                  "$GOTO MORE\r\n"),
}


def signal_at(place, sig):
    """Gives (status, seconds from the signal to the end, terminal as found)."""
    node = NodeDir()
    console = caller = None
    try:
        console, port = session_on_terminal(node, PLACES[place])
        wait_listening(port, console.proc)
        caller = TelnetCaller(port, rcvbuf=4096)
        caller.expect("ready")
        # A full line: the socket's buffers fill meanwhile, then the door's.
        time.sleep(4 if place == "full line" else 0.5)
        start = time.time()
        console.proc.send_signal(sig)
        try:
            status = console.proc.wait(timeout=5)
        except Exception:
            status = "still running after 5 s"
        return status, time.time() - start, console.settings() == console.before
    finally:
        close_run(node, console, caller)


class Signals(unittest.TestCase):
    def test_term_and_int_end_within_a_second_wherever_the_door_is(self):
        cases = [(place, sig) for place in PLACES for sig in (signal.SIGTERM, signal.SIGINT)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            results = list(pool.map(lambda c: signal_at(*c), cases))
        for (place, sig), (status, took, restored) in zip(cases, results):
            with self.subTest(place=place, signal=signal.Signals(sig).name):
                self.assertEqual(status, 255)
                self.assertLess(took, 1.0)
                self.assertTrue(restored, "terminal left changed")

    def test_term_and_int_end_cleanly_at_any_point(self):
        rng = random.Random(SEED)
        jobs = [(sig, i, random.Random(rng.random()))
                for sig in (signal.SIGTERM, signal.SIGINT) for i in range(RUNS_PER_SIGNAL)]
        failures = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            futures = {pool.submit(run_signal, sig, r): (sig, i) for sig, i, r in jobs}
            for f in concurrent.futures.as_completed(futures):
                sig, i = futures[f]
                try:
                    problems = f.result()
                except Exception as e:
                    problems = ["%s: %s" % (type(e).__name__, e)]
                if problems:
                    failures.append("%s #%d: %s" % (signal.Signals(sig).name, i, "; ".join(problems)))
        self.assertEqual(failures, [], "seed %d" % SEED)

    def test_sysop_terminal_gone_caller_goes_on(self):
        # The terminal goes while the caller is being answered, then in the
        # middle of the caller's typing.
        for typed_before in ("", "Al"):
            with self.subTest(typed_before=typed_before):
                node = NodeDir()
                self.addCleanup(node.cleanup)
                console, port = session_on_terminal(node, HEADLESS)
                self.addCleanup(console.close)
                wait_listening(port, console.proc)
                caller = TelnetCaller(port)
                self.addCleanup(caller.sock.close)
                caller.expect("Name: ")
                caller.send(typed_before)
                time.sleep(0.2)
                console.hang_up()
                time.sleep(0.3)
                self.assertIsNone(console.proc.poll(), "the door ended with the sysop's terminal")
                caller.send("Alice"[len(typed_before):] + "\r")
                caller.expect("Thanks Alice\r\n")
                self.assertEqual(console.proc.wait(timeout=15), 0)
                self.assertEqual(node.read("DONE.TXT"), b"Alice\r\n")


if __name__ == "__main__":
    unittest.main()
