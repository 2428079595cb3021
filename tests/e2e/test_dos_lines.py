"""DOS lines of a script, end to end: vyx hands DIR to the doscmd beside it
(COMSPEC unset), redirected to the local console on node 0 and to the
caller's line on a remote node; programs and purgedir run from PATH."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import door  # noqa: E402

BIN = door.BIN


def local_env(**extra):
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    env.pop("YEX", None)
    env.update(extra)
    return env


class LocalNode(unittest.TestCase):
    def test_script_runs_internal_commands_programs_and_purgedir(self):
        # One script, so that its three DOS lines share the run; each line
        # ends with the 5-second pause.
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "JUNK"))
            for name in ("A.TXT", "JUNK/ONE.TMP", "JUNK/TWO.TMP"):
                with open(os.path.join(work, name), "w") as f:
                    f.write("x")
            with open(os.path.join(work, "RUN.YEX"), "w") as f:
                f.write("dir %2\r\npurgedir JUNK\r\n$MSG #ERROR\r\n")
            result = subprocess.run(
                [os.path.join(BIN, "vyx"), "0", "@RUN", "*.TXT"], cwd=work,
                env=local_env(PATH=BIN + ":/usr/bin:/bin"), stdin=subprocess.DEVNULL,
                capture_output=True, timeout=60)
            out = result.stdout.decode("latin-1")
            self.assertEqual(result.returncode, 0, out + result.stderr.decode("latin-1"))
            self.assertIn(" Directory of ", out)
            self.assertIn("A        TXT         1 ", out)
            self.assertEqual(os.listdir(os.path.join(work, "JUNK")), [])


    def test_on_the_local_screen_the_listing_appears_in_the_window(self):
        # The sysop's terminal: doscmd runs on its own terminal, whose output
        # vyx draws into the screen.
        import pexpect
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "SHOWN.TXT"), "w") as f:
                f.write("abc")
            child = pexpect.spawn(os.path.join(BIN, "vyx"), ["0", "DIR", "*.TXT"], cwd=work,
                                  env=local_env(TERM="xterm"), dimensions=(25, 80), timeout=30)
            child.expect(b"SHOWN")
            child.expect(b"bytes free")
            child.expect(pexpect.EOF)
            child.close()
            self.assertEqual(child.exitstatus, 0)


class RemoteNode(unittest.TestCase):
    def test_dir_goes_to_the_caller(self):
        node = door.NodeDir()
        node.write("LISTED.TXT", "12345")
        d = door.Door(node, ["DIR", "*.TXT"], env={"COMSPEC": ""})
        try:
            caller = d.telnet()
            caller.expect(b"Directory of ")
            caller.expect(b"LISTED   TXT         5 ")
            caller.expect(b"file\\(s\\)")
            status, out, err = d.wait(timeout=30)
            self.assertEqual(status, 0, err)
            # The listing went to the caller, not to the local console.
            self.assertNotIn(b"LISTED   TXT", out)
        finally:
            d.kill()
            node.cleanup()


if __name__ == "__main__":
    unittest.main()
