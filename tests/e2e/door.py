"""Runs vyx as a door for a caller on loopback, as a BBS would.

A node directory gets NODES.BBS (and whatever else a test writes), vyx is
started with VYX_COM1=listen:127.0.0.1:PORT, and the caller is a real TELNET
client (inetutils telnet) driven by pexpect, or a plain socket.
"""
import atexit
import os
import shutil
import socket
import subprocess
import tempfile
import time

import pexpect

BIN = os.environ.get("VYX_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
VYX = os.path.join(BIN, "vyx")
_for_any_user = None


def programs_for_any_user():
    """The folder of the built programs for a test that runs them as another
    user: the build folder when every folder above it lets others through,
    else a copy of the programs in a scratch folder that does (a checkout in
    a private directory, as mktemp -d makes one, would refuse them)."""
    global _for_any_user
    if _for_any_user:
        return _for_any_user
    path = os.path.abspath(BIN)
    while True:
        if not os.stat(path).st_mode & 0o001:
            break
        parent = os.path.dirname(path)
        if parent == path:
            _for_any_user = os.path.abspath(BIN)
            return _for_any_user
        path = parent
    copy = tempfile.mkdtemp(prefix="vyx-programs-")
    os.chmod(copy, 0o755)
    atexit.register(shutil.rmtree, copy, ignore_errors=True)
    for name in ("vyx", "doscmd", "purgedir", "vyx-monitor", "vyx-web"):
        if os.path.exists(os.path.join(BIN, name)):
            shutil.copy2(os.path.join(BIN, name), copy)
    if os.path.isdir(os.path.join(BIN, "web-pages")):
        shutil.copytree(os.path.join(BIN, "web-pages"), os.path.join(copy, "web-pages"))
    _for_any_user = copy
    return copy



def installed_copy(test_class, prefix):
    """`cmake --install` of the build folder into a scratch prefix, as a
    package lays it out; removed when the class's tests are done."""
    where = tempfile.mkdtemp(prefix=prefix)
    test_class.addClassCleanup(shutil.rmtree, where, ignore_errors=True)
    subprocess.run(["cmake", "--install", BIN, "--prefix", where], check=True, stdout=subprocess.DEVNULL)
    return where


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class NodeDir:
    """A temporary BBS node directory."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="vyx-node-")

    def write(self, name, data, mode="w"):
        full = os.path.join(self.path, name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if isinstance(data, bytes):
            mode = "wb"
        with open(full, mode) as f:
            f.write(data)
        return full

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Door:
    """vyx serving node 1 on a listening loopback port."""

    def __init__(self, node_dir, words, port_setting="listen:127.0.0.1:{port}", env=None,
                 com="COM1", node=1, preexec_fn=None, program=VYX):
        self.port = free_port()
        self.node_dir = node_dir
        if not os.path.exists(os.path.join(node_dir.path, "NODES.BBS")):
            node_dir.write("NODES.BBS", "".join(f"{com}\r\n" for _ in range(max(node, 1))))
        e = dict(os.environ)
        e["VYX_" + com] = port_setting.format(port=self.port)
        e.pop("YEX", None)
        for name, value in (env or {}).items():  # None: unset
            if value is None:
                e.pop(name, None)
            else:
                e[name] = value
        self.proc = subprocess.Popen([program, str(node)] + list(words), cwd=node_dir.path, env=e,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        self._wait_listening()

    def _wait_listening(self, timeout=10):
        # Looks at the kernel's socket table: a probe connection would be
        # taken as the door's one caller.
        want = ":%04X " % self.port
        end = time.time() + timeout
        while time.time() < end:
            with open("/proc/net/tcp") as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if want.strip() in fields[1] and fields[3] == "0A":
                        return
            if self.proc.poll() is not None:
                raise RuntimeError("door ended before listening: %r" % (self.proc.communicate(),))
            time.sleep(0.02)
        raise TimeoutError("door never listened")

    def telnet(self):
        child = pexpect.spawn("telnet", ["127.0.0.1", str(self.port)], timeout=15, encoding=None)
        return child

    def wait(self, timeout=30):
        out, err = self.proc.communicate(timeout=timeout)
        return self.proc.returncode, out, err

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
