"""The door scripts shipped in examples/ serve a TELNET caller as they are:
node 1 on loopback, the caller named by the GAP sample's DOOR.SYS."""
import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import Door, NodeDir  # noqa: E402

import pexpect  # noqa: E402

EXAMPLES = os.path.join(os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../..")),
                        "examples")


class ExampleDoors(unittest.TestCase):
    def setUp(self):
        self.node = NodeDir()
        self.addCleanup(self.node.cleanup)
        for name in os.listdir(EXAMPLES):
            source = os.path.join(EXAMPLES, name)
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(self.node.path, name))
            else:
                shutil.copy(source, self.node.path)
        shutil.copy(os.path.join(EXAMPLES, "dropfiles", "GAP", "DOOR.SYS"), self.node.path)
        self.node.write("VYX.CFG", "GAP\r\n%s\r\n60\r\n" % self.node.path)

    def door(self, script, env=None):
        door = Door(self.node, ["@" + script], env=env)
        self.addCleanup(door.kill)
        return door, door.telnet()

    def finish(self, door, caller):
        caller.expect(pexpect.EOF)
        status, out, err = door.wait()
        self.assertEqual(status, 0, (out, err))

    def test_wall_keeps_what_callers_write(self):
        door, caller = self.door("WALL")
        caller.expect("The wall is empty")
        caller.expect("Your one-liner .*: ")
        caller.send("first post\r")
        caller.expect(r"Written\. Thank you, John Smith!\r\nGoodbye\.\r\n")
        self.finish(door, caller)
        wall = self.node.read("WALL.TXT")
        self.assertRegex(wall, rb"^John Smith: first post\.+\w{3} \w{3} \d\d \d\d:\d\d:\d\d \d{4}\r\n$")

        # The next caller sees the line and leaves the wall as it is.
        door, caller = self.door("WALL")
        caller.expect(r" John Smith: first post\.+")
        caller.expect("Your one-liner .*: ")
        caller.send("\r")
        caller.expect(r"\r\nGoodbye\.\r\n")
        self.finish(door, caller)
        self.assertEqual(self.node.read("WALL.TXT"), wall)

    def test_guess_is_won_by_halving(self):
        door, caller = self.door("GUESS")
        caller.expect("from 1 to 64")
        low, high = 1, 64
        for attempt in range(1, 8):
            guess = (low + high) // 2
            caller.expect("Try %d: " % attempt)
            caller.send("%d\r" % guess)
            answer = caller.expect(["Too high", "Too low", r"Right! You found it in (\d+) tries\."])
            if answer == 0:
                high = guess - 1
            elif answer == 1:
                low = guess + 1
            else:
                self.assertEqual(int(caller.match.group(1)), attempt)
                break
        else:
            self.fail("seven halvings did not find the number")
        caller.expect(r"The first winner here: John Smith in %d tries\.*\r\n" % attempt)
        self.finish(door, caller)
        self.assertIn(b"John Smith in %d tries." % attempt, self.node.read("GUESS.LOG"))

    def test_menu_runs_dos_lines_for_the_caller(self):
        # The bulletin and the files at the root of C:, the BBS's directory,
        # as a door behind the login wrapper has them.
        bbs = os.path.join(self.node.path, "bbs")
        os.mkdir(bbs)
        for name in ["BULLETIN.TXT", "FILES"]:
            shutil.move(os.path.join(self.node.path, name), bbs)
        door, caller = self.door("MENU", env={"VYX_DRIVE_C": bbs})
        caller.expect("Your choice: ")
        caller.send("b")  # one character fills the line; Enter ends it
        caller.send("\r")
        caller.expect("Be kind on the one-liner wall.")
        caller.expect("Your choice: ", timeout=20)
        caller.send("F\r")
        caller.expect(r"Directory of C:\\FILES")
        caller.expect("README.TXT")
        caller.expect("Your choice: ", timeout=20)
        caller.send("l\r")
        caller.expect(r" John Smith\.+\w{3} \w{3}")
        caller.expect("Your choice: ")
        caller.send("?\r")
        caller.expect("No such choice.")
        caller.send("g\r")
        caller.expect(r"Goodbye, John Smith\.\r\n")
        self.finish(door, caller)
        self.assertTrue(re.match(rb"^John Smith\.+", self.node.read("CALLERS.LOG")))


if __name__ == "__main__":
    unittest.main()
