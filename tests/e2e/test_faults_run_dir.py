"""The run directory against the user who owns its parent: the directory
swapped for a link while a root door runs leads nothing elsewhere."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import Door, NodeDir  # noqa: E402
from fault_rig import TelnetCaller  # noqa: E402

NOBODY = 65534
AS_ROOT = unittest.skipUnless(os.geteuid() == 0, "another user's directories need root")
ASK = '$INP %1 "Name: "\r\n$MSG Bye %1\r\n'


def as_nobody(action):
    """Runs action in a child process as user nobody; True when it worked."""
    pid = os.fork()
    if pid == 0:
        try:
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            action()
            os._exit(0)
        except Exception as e:  # noqa: BLE001
            print("as nobody:", repr(e), file=sys.stderr)
            os._exit(1)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) == 0


@AS_ROOT
class SwappedDirectory(unittest.TestCase):
    def test_a_directory_swapped_for_a_link_leads_nothing_elsewhere(self):
        shared = tempfile.mkdtemp(prefix="vyx-shared-")
        victim = tempfile.mkdtemp(prefix="vyx-victim-")
        for path in (shared, victim):
            self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        os.chmod(shared, 0o755)
        os.chown(shared, NOBODY, NOBODY)
        # Root's own directory, with a file where the door's socket would be.
        with open(os.path.join(victim, "node-1.sock"), "w") as f:
            f.write("root's\n")
        rundir = os.path.join(shared, "run")
        node = NodeDir()
        self.addCleanup(node.cleanup)
        node.write("GO.YEX", ASK)
        door = Door(node, ["@GO"], env={"VYX_RUNDIR": rundir, "VYX_LOG": ""})
        self.addCleanup(door.kill)
        caller = TelnetCaller(door.port)
        self.addCleanup(caller.sock.close)
        caller.expect("Name: ")
        self.assertTrue(os.path.exists(os.path.join(rundir, "node-1.sock")))
        moved = os.path.join(shared, "moved")

        def swap():
            os.rename(rundir, moved)
            os.symlink(victim, rundir)
        self.assertTrue(as_nobody(swap))
        caller.send("Ada\r")
        caller.expect("Bye Ada")
        self.assertEqual(door.wait()[0], 0)
        self.assertEqual(sorted(os.listdir(victim)), ["node-1.sock"])
        with open(os.path.join(victim, "node-1.sock")) as f:
            self.assertEqual(f.read(), "root's\n")
        # What the session left went where the session was.
        self.assertIn("node-1.end", os.listdir(moved))
        self.assertNotIn("node-1.sock", os.listdir(moved))


if __name__ == "__main__":
    unittest.main()
