"""VYX_TRACE as a script writer uses it: the real door in local mode with
keys on its standard input, the trace read back, and a session that is the
same with the trace on, off or refused."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

BIN = os.environ.get("VYX_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
VYX = os.path.join(BIN, "vyx")

SCRIPT = (b"; a traced door\r\n"
          b"$SET #1 2\r\n"
          b"$:AGAIN\r\n"
          b"$INP %1 Name?\r\n"
          b"$LOOP #1 AGAIN\r\n"
          b"$SET %2 \"a\x1bb\"\r\n"
          b"$MSG " + b"x" * 123 + b"$INC #5\r\n"
          b"nosuchprogram\r\n"
          b"$EXIT 3\r\n")


class Trace(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vyx-trace-")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("VYX_") and k != "YEX"}
        with open(os.path.join(self.dir, "DOOR.YEX"), "wb") as f:
            f.write(SCRIPT)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def door(self, trace=None, *words):
        env = dict(self.env)
        if trace is not None:
            env["VYX_TRACE"] = trace
        p = subprocess.run([VYX, "0", *(words or ("@DOOR",))], cwd=self.dir, env=env,
                           input=b"Ada\rBob\r", capture_output=True, timeout=60)
        return p.returncode, p.stdout

    def test_every_line_run_with_what_it_changed(self):
        trace = os.path.join(self.dir, "trace.log")
        plain = self.door()
        self.assertEqual(self.door(trace), plain)
        self.assertEqual(plain[0], 3)
        self.assertEqual(os.stat(trace).st_mode & 0o777, 0o600)
        with open(trace, "rb") as f:
            records = f.read().decode()
        self.assertEqual(records, "".join([
            "node 0 DOOR 2: $SET #1 2\n  #1 = 2\n",
            "node 0 DOOR 3: $:AGAIN\n",
            "node 0 DOOR 4: $INP %1 Name?\n  %1 = \"Ada\"\n",
            "node 0 DOOR 5: $LOOP #1 AGAIN\n  #1 = 1\n",
            "node 0 DOOR 4: $INP %1 Name?\n  %1 = \"Bob\"\n",
            "node 0 DOOR 5: $LOOP #1 AGAIN\n  #1 = 0\n",
            "node 0 DOOR 6: $SET %2 \"a\\x1Bb\"\n  %2 = \"a\\x1Bb\"\n",
            "node 0 DOOR 7: $MSG " + "x" * 123 + "\n",
            "node 0 DOOR 7: $INC #5\n  #5 = 1\n",
            "node 0 DOOR 8: nosuchprogram\n  #ERROR = -1\n",
            "node 0 DOOR 9: $EXIT 3\n",
        ]))
        # A direct-mode line is line 0 of no script; records are appended.
        self.assertEqual(self.door(trace, "$SET", "%1", "x")[0], 0)
        with open(trace, "rb") as f:
            self.assertTrue(f.read().decode().endswith("node 0 - 0: $SET %1 x \n  %1 = \"x\"\n"))

    def test_a_trace_that_cannot_be_kept_leaves_the_session_alone(self):
        plain = self.door()
        target = os.path.join(self.dir, "target")
        with open(target, "w") as f:
            f.write("kept\n")
        os.symlink(target, os.path.join(self.dir, "link"))
        os.mkfifo(os.path.join(self.dir, "fifo"))
        traces = ("", "link", "fifo", self.dir, "no/such/dir/trace")
        with ThreadPoolExecutor(len(traces)) as pool:
            for trace, session in zip(traces, pool.map(self.door, traces)):
                self.assertEqual(session, plain, trace)
        with open(target) as f:
            self.assertEqual(f.read(), "kept\n")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "no")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
