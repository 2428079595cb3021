"""The shell examples of vyx(1) as a reader copies them from the page: taken
from `man -l` under a UTF-8 locale (not from the page's source, whose escapes
a reader never sees), run by sh with only the installed paths, the home
directory, the BBS's directory and the TELNET port moved into a scratch
folder. The lines that change the system (useradd, chown, install) are left
out; everything they make files for is run."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import free_port, installed_copy  # noqa: E402
from fault_rig import wait_listening  # noqa: E402

import pexpect  # noqa: E402

BIN = os.environ.get("VYX_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
SYSTEM_CHANGES = ("useradd ", "chown ", "install ")


def rendered(page):
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", MANWIDTH="80")
    env.pop("MAN_KEEP_FORMATTING", None)
    return subprocess.run(["man", "-l", os.path.join(BIN, "man", page)], env=env, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout


def example_blocks(page):
    """The literal blocks of the page's EXAMPLES part, each a list of lines."""
    text = rendered(page)
    part = text[text.index("\nEXAMPLES\n"):]
    part = part[:re.search(r"\n[A-Z][A-Z ]+\n", part[1:]).start() + 1]
    blocks, block = [], []
    for line in part.splitlines():
        if line.startswith(" " * 11):
            block.append(line[11:])
        elif line.strip() or not block:
            if block:
                blocks.append(block)
            block = []
    if block:
        blocks.append(block)
    return blocks


def block_with(blocks, text):
    found = [b for b in blocks if any(text in line for line in b)]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} example blocks hold {text!r}")
    return found[0]


class VyxPageExamples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.blocks = example_blocks("vyx.1")
        cls.prefix = installed_copy(cls, "vyx-man-")

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="vyx-reader-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.home = os.path.join(self.scratch, "home")
        self.bbs = os.path.join(self.scratch, "srv/bbs")
        os.makedirs(self.home)
        os.makedirs(os.path.dirname(self.bbs))
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("VYX_") and k not in ("YEX", "COMSPEC")}
        self.env.update(HOME=self.home, PATH=os.path.join(self.prefix, "bin") + ":" + os.environ["PATH"],
                        VYX_RUNDIR="")

    def script(self, block, port=None):
        lines = [line for line in block if not line.startswith(SYSTEM_CHANGES)]
        text = "\n".join(lines) + "\n"
        text = text.replace("/usr/share/doc/vyx/examples", os.path.join(self.prefix, "share/doc/vyx/examples"))
        text = text.replace("/srv/bbs", self.bbs)
        if port:
            text = text.replace("2323", str(port))
        return text

    def test_a_script_at_the_local_console(self):
        block = block_with(self.blocks, "vyx 0 @WELCOME")
        p = subprocess.run(["sh", "-ec", self.script(block)], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(p.returncode, 0, p.stdout)
        self.assertIn(b"Goodbye!", p.stdout)

    def test_a_door_for_telnet_callers_on_node_1(self):
        block = block_with(self.blocks, "listen:127.0.0.1:2323")
        port = free_port()
        door = subprocess.Popen(["sh", "-ec", self.script(block, port)], env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: door.poll() is None and door.kill())
        wait_listening(port, door)
        caller = pexpect.spawn("telnet", ["127.0.0.1", str(port)], timeout=15)
        self.addCleanup(caller.close, force=True)
        caller.expect(b"The One-Liner Wall")
        caller.expect(b"Your one-liner")
        caller.send(b"from the page\r")
        caller.expect(pexpect.EOF)
        self.assertEqual(door.wait(timeout=30), 0, door.stderr.read())
        with open(os.path.join(self.home, "bbs/node1/WALL.TXT"), "rb") as f:
            self.assertIn(b"from the page", f.read())

    def test_the_login_wrappers_board_has_a_line_for_every_node(self):
        block = block_with(self.blocks, "> /srv/bbs/NODES.BBS")
        subprocess.run(["sh", "-ec", self.script(block)], env=self.env, stdin=subprocess.DEVNULL, check=True,
                       timeout=60)
        with open(os.path.join(self.bbs, "NODES.BBS"), "rb") as f:
            self.assertEqual(f.read(), b"COM1\r\n" * 4)
        # The last node's door starts on its line from its own directory.
        p = subprocess.run([os.path.join(self.prefix, "bin/vyx"), "4", "$MSG", "node", "4"],
                           cwd=os.path.join(self.bbs, "node4"), env=dict(self.env, YEX=self.bbs, VYX_COM1="stdio"),
                           input=b"", stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual((p.returncode, p.stdout), (0, b"node 4\r\n"))


if __name__ == "__main__":
    unittest.main()
