"""A DOS line's program never holds the door, and nothing the door started
outlives it. SIGTERM or SIGINT while the program runs tell its process group
(SIGHUP, SIGTERM), give it 2 seconds, kill it, and end the door with status
255 and the sysop's terminal put back; a door killed outright (SIGKILL) has
its program's group ended by the guard. The program is a shell script whose
children and grandchild do the work. The sysop's terminal going away leaves
a running program alone."""
import concurrent.futures
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import (FAMILY, STUBBORN, NodeDir, PtyConsole, TelnetCaller, free_port,  # noqa: E402
                       kill_left, left_behind, port_held, start_door, wait_file, wait_gone,
                       wait_listening)

SESSION = (
    "$MSG before\r\n"
    "WORK\r\n"
    "$MSG after\r\n"
    "$KEY #1\r\n"
    "$WRITE REACHED.TXT past the key wait\r\n"
)


def signal_while_running(sig, work, screen):
    """With the sysop's screen on a terminal (the program then runs on a
    pseudo-terminal of its own) or in a file, as a BBS often runs a door
    (the program then inherits the standard streams). Gives (status, seconds
    from the signal to the end, problems)."""
    node = NodeDir()
    console = caller = proc = out = None
    try:
        node.write("S.YEX", SESSION)
        node.write("NODES.BBS", "COM1\r\n")
        os.chmod(node.write("WORK", work), 0o755)
        port = free_port()
        if screen:
            console = PtyConsole(node.path, ["1", "@S"], {"VYX_COM1": "listen:127.0.0.1:%d" % port})
            proc = console.proc
        else:
            out = open(os.path.join(node.path, "screen.out"), "wb")
            proc = start_door(node, ["@S"], port, stdout=out)
        wait_listening(port, proc)
        caller = TelnetCaller(port)
        caller.expect("before")
        wait_file(node, "STARTED.TXT")
        time.sleep(0.2)
        start = time.time()
        proc.send_signal(sig)
        try:
            status = proc.wait(timeout=10)
        except Exception:
            status = "still running after 10 s"
        took = time.time() - start
        problems = []
        if console and console.settings() != console.before:
            problems.append("terminal left changed")
        problems += left_behind(node, port)
        return status, took, problems
    finally:
        if caller:
            caller.sock.close()
        if console:
            console.close()
        elif proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        if out:
            out.close()
        kill_left(node.path)
        node.cleanup()


def killed_while_running(work):
    """The door is killed outright while its program runs: gives what is
    left of the session 3.5 seconds later at most, how long it took to go,
    and whether the caller's connection is still held."""
    node = NodeDir()
    proc = None
    try:
        node.write("S.YEX", SESSION)
        os.chmod(node.write("WORK", work), 0o755)
        port = free_port()
        with open(os.path.join(node.path, "screen.out"), "wb") as screen:
            proc = start_door(node, ["@S"], port, stdout=screen)
            wait_listening(port, proc)
            caller = TelnetCaller(port)
            caller.expect("before")
            wait_file(node, "STARTED.TXT")
            proc.kill()
            proc.wait()
            start = time.time()
            left = wait_gone(node.path, 3.5)
            took = time.time() - start
            held = port_held(port)
            caller.sock.close()
        return left, took, held
    finally:
        if proc and proc.poll() is None:
            proc.kill()
        kill_left(node.path)
        node.cleanup()


class Children(unittest.TestCase):
    def test_signal_while_a_program_runs(self):
        # (signal, program, screen on a terminal, the least and the most the
        # end may take)
        cases = [
            (signal.SIGTERM, FAMILY, True, 0.0, 1.0),
            (signal.SIGINT, FAMILY, True, 0.0, 1.0),
            (signal.SIGTERM, STUBBORN, True, 2.0, 3.0),
            (signal.SIGTERM, FAMILY, False, 0.0, 1.0),
            (signal.SIGINT, FAMILY, False, 0.0, 1.0),
            (signal.SIGINT, STUBBORN, False, 2.0, 3.0),
        ]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            results = list(pool.map(lambda c: signal_while_running(*c[:3]), cases))
        for (sig, work, screen, least, most), (status, took, problems) in zip(cases, results):
            with self.subTest(signal=signal.Signals(sig).name, stubborn=work is STUBBORN, screen=screen):
                self.assertEqual(status, 255)
                self.assertGreaterEqual(took, least)
                self.assertLess(took, most)
                self.assertEqual(problems, [])

    def test_door_killed_outright_leaves_no_process(self):
        # The guard tells the group at once; a deaf one is killed 2 s later.
        cases = [(FAMILY, 1.0), (STUBBORN, 3.0)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            results = list(pool.map(lambda c: killed_while_running(c[0]), cases))
        for (work, most), (left, took, held) in zip(cases, results):
            with self.subTest(stubborn=work is STUBBORN):
                self.assertEqual(left, [])
                self.assertLess(took, most)
                self.assertFalse(held, "the caller's connection is still held")

    def test_sysop_terminal_gone_program_goes_on(self):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        node.write("S.YEX", "$MSG before\r\nWORK\r\n$MSG after\r\n"
                            '$INP %1 "Name: "\r\n$WRITE DONE.TXT %1\r\n')
        node.write("NODES.BBS", "COM1\r\n")
        os.chmod(node.write("WORK", "#!/bin/sh\nsleep 1\necho ran > RAN.TXT\n"), 0o755)
        port = free_port()
        console = PtyConsole(node.path, ["1", "@S"], {"VYX_COM1": "listen:127.0.0.1:%d" % port})
        self.addCleanup(console.close)
        wait_listening(port, console.proc)
        caller = TelnetCaller(port)
        self.addCleanup(caller.sock.close)
        caller.expect("before")
        time.sleep(0.3)
        console.hang_up()
        caller.expect("Name: ")
        self.assertEqual(node.read("RAN.TXT"), b"ran\n")
        caller.send("Alice\r")
        self.assertEqual(console.proc.wait(timeout=15), 0)
        self.assertEqual(node.read("DONE.TXT"), b"Alice\r\n")


if __name__ == "__main__":
    unittest.main()
