"""The caller's line dies under a script that never waits for a key (output
and $DELAY only): a socket whose peer closed, a pseudo-terminal whose master
closed, a pipe pair whose reader went or whose writer ended. The door sees a
lost carrier and waits as before: it costs no CPU, and never spins on the
dead descriptor."""
import concurrent.futures
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import VYX, NodeDir, cpu_seconds  # noqa: E402

LOOP = "$MSG go\r\n$:AGAIN\r\n$MSG tick\r\n$DELAY 1\r\n$GOTO AGAIN\r\n"
WATCH = 3.0


def one_line(kind):
    """Starts the door on a line of this kind, kills the line's other side
    and gives the door's CPU seconds over the next WATCH seconds."""
    node = NodeDir()
    try:
        node.write("NODES.BBS", "COM1\r\n")
        node.write("S.YEX", LOOP)
        env = dict(os.environ)
        env.pop("YEX", None)
        stdin = stdout = subprocess.DEVNULL
        passed = []
        if kind == "socket":
            ours, door = socket.socketpair()
            env["VYX_COM1"] = "fd:%d" % door.fileno()
            passed = [door.fileno()]
        elif kind == "pty":
            master, slave = os.openpty()
            env["VYX_COM1"] = "fd:%d" % slave
            passed = [slave]
        else:
            to_door_r, to_door_w = os.pipe()
            from_door_r, from_door_w = os.pipe()
            env["VYX_COM1"] = "stdio"
            stdin, stdout = to_door_r, from_door_w
        proc = subprocess.Popen([VYX, "1", "@S"], cwd=node.path, env=env, stdin=stdin, stdout=stdout,
                                stderr=subprocess.DEVNULL, pass_fds=passed)
        time.sleep(1)
        if kind == "socket":
            door.close()
            ours.close()
        elif kind == "pty":
            os.close(slave)
            os.close(master)
        else:
            os.close(to_door_r)
            os.close(from_door_w)
            if kind == "pipe, reader gone":
                os.close(from_door_r)
            else:
                os.close(to_door_w)  # input ended; the output is still read (a half-close)
        start = cpu_seconds(proc.pid)
        time.sleep(WATCH)
        spent = cpu_seconds(proc.pid) - start
        alive = proc.poll() is None
        proc.kill()
        proc.wait()
        if kind.startswith("pipe"):
            for fd in (to_door_w, from_door_r):
                try:
                    os.close(fd)
                except OSError:
                    pass
        return kind, spent, alive
    finally:
        node.cleanup()


class DeadLine(unittest.TestCase):
    def test_a_dead_line_costs_no_cpu(self):
        kinds = ["socket", "pty", "pipe, reader gone", "pipe, input ended"]
        with concurrent.futures.ThreadPoolExecutor(len(kinds)) as pool:
            for kind, spent, alive in pool.map(one_line, kinds):
                with self.subTest(kind=kind):
                    self.assertTrue(alive, "the script ended without a key wait")
                    self.assertLess(spent, 0.5)  # a spin would cost all of WATCH


if __name__ == "__main__":
    unittest.main()
