"""listen: lines in an environment shared by every node: a door binds only
its own node's port, when it takes it, and a DOS line's child never binds a
listen: port the door may hold."""
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import VYX, NodeDir, TelnetCaller, free_port, wait_listening  # noqa: E402

ASK = '$INP %1 "Name: "\r\n$MSG Bye %1\r\n'


def door(node, number, env):
    e = dict(os.environ)
    e.pop("YEX", None)
    for name in [k for k in e if k.startswith("VYX_COM")]:
        del e[name]
    e.update(env)
    return subprocess.Popen([VYX, str(number), "@GO"], cwd=node.path, env=e, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class ListenPorts(unittest.TestCase):
    def setUp(self):
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
            p.communicate()

    def test_one_environment_for_every_node(self):
        self.node.write("NODES.BBS", "COM1\r\nCOM2\r\n")
        self.node.write("GO.YEX", ASK)
        ports = [free_port(), free_port()]
        env = {"VYX_COM1": "listen:127.0.0.1:%d" % ports[0], "VYX_COM2": "listen:127.0.0.1:%d" % ports[1]}
        first = door(self.node, 1, env)
        self.procs.append(first)
        wait_listening(ports[0], first)
        second = door(self.node, 2, env)
        self.procs.append(second)
        wait_listening(ports[1], second)
        callers = [TelnetCaller(port) for port in ports]
        for c, name in zip(callers, ("Ada", "Bob")):
            self.addCleanup(c.sock.close)
            c.expect("Name: ")
            c.send(name + "\r")
        for c, name, p in zip(callers, ("Ada", "Bob"), (first, second)):
            c.expect("Bye " + name)
            out, err = p.communicate(timeout=30)
            self.assertEqual((p.returncode, err), (0, b""))

    def test_a_local_sessions_dos_line_beside_an_exported_listen_setting(self):
        # Node 0 takes no port: neither it nor the DOS line's own machine
        # (doscmd) binds the one that VYX_COM1 names.
        self.node.write("NODES.BBS", "COM1\r\n")
        self.node.write("GO.YEX", "ECHO from the dos line\r\n$MSG done\r\n")
        p = door(self.node, 0, {"VYX_COM1": "listen:127.0.0.1:%d" % free_port()})
        self.procs.append(p)
        out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, err), (0, b""), out)
        self.assertIn(b"from the dos line", out)
        self.assertIn(b"done", out)

    def test_the_nodes_own_port_taken_by_another_program(self):
        self.node.write("NODES.BBS", "COM1\r\n")
        self.node.write("GO.YEX", ASK)
        taken = socket.socket()
        self.addCleanup(taken.close)
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        port = taken.getsockname()[1]
        p = door(self.node, 1, {"VYX_COM1": "listen:127.0.0.1:%d" % port})
        self.procs.append(p)
        _, err = p.communicate(timeout=30)
        self.assertEqual((p.returncode, err.decode()),
                         (255, "VYX_COM1=listen:127.0.0.1:%d: cannot listen on 127.0.0.1:%d: Address already in use\n"
                          % (port, port)))


if __name__ == "__main__":
    unittest.main()
