"""Twenty sessions at once append to one log file with "$POST" and "$WRITE",
a thousand entries each: every entry must be in the file, whole, once."""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from fault_rig import VYX, NodeDir  # noqa: E402

SESSIONS = 20
EACH = 500  # of each command: a thousand entries a session
LOGGER = (
    "$SET #5 %d\r\n" % EACH +
    "$:MORE\r\n"
    "$POST SHARED.LOG P %2 #5\r\n"
    "$WRITE SHARED.LOG W %2 #5 and the rest of a longer line that a caller wrote\r\n"
    "$LOOP #5 MORE\r\n"
)
POSTED = re.compile(r"^P (\d+) (\d+)\.+[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}$")
WRITTEN = re.compile(r"^W (\d+) (\d+) and the rest of a longer line that a caller wrote$")


class SharedLog(unittest.TestCase):
    def test_concurrent_appends_keep_every_entry_whole(self):
        node = NodeDir()
        self.addCleanup(node.cleanup)
        node.write("LOGGER.YEX", LOGGER)
        env = dict(os.environ)
        env.pop("YEX", None)
        procs = [subprocess.Popen([VYX, "0", "@LOGGER", str(n)], cwd=node.path, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
                 for n in range(SESSIONS)]
        for p in procs:
            _, err = p.communicate(timeout=120)
            self.assertEqual(p.returncode, 0, err)
        text = node.read("SHARED.LOG").decode("latin-1")
        self.assertTrue(text.endswith("\r\n"))
        seen = {"P": set(), "W": set()}
        broken = []
        for line in text[:-2].split("\r\n"):
            m = POSTED.match(line) or WRITTEN.match(line)
            if not m:
                broken.append(line)
                continue
            key = (int(m.group(1)), int(m.group(2)))
            self.assertNotIn(key, seen[line[0]], "entry written twice: %r" % line)
            seen[line[0]].add(key)
        self.assertEqual(broken[:3], [], "%d broken entries" % len(broken))
        want = {(n, i) for n in range(SESSIONS) for i in range(1, EACH + 1)}
        self.assertEqual(seen["P"], want)
        self.assertEqual(seen["W"], want)


if __name__ == "__main__":
    unittest.main()
