"""`cmake --install` lays VYX out as a package does, and the installed vyx
runs the doscmd installed beside it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from door import installed_copy  # noqa: E402

BIN = os.environ.get("VYX_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
SOURCE = os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))


def run(args, cwd, env_drop=("COMSPEC",)):
    env = {k: v for k, v in os.environ.items() if k not in env_drop}
    p = subprocess.run(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=60)
    return p.returncode, p.stdout


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = installed_copy(cls, "vyx-install-")

    def test_programs_pages_and_samples_are_in_place(self):
        for name in ["bin/vyx", "bin/vyx-check", "bin/doscmd", "bin/purgedir",
                     "share/man/man1/vyx-check.1.gz",
                     "share/vim/vimfiles/syntax/yex.vim", "share/vim/vimfiles/ftdetect/yex.vim",
                     "share/man/man1/vyx.1.gz", "share/man/man1/doscmd.1.gz",
                     "share/man/man1/purgedir.1.gz", "share/man/man5/yex.5.gz",
                     "share/doc/vyx/examples/WALL.YEX", "share/doc/vyx/examples/GUESS.YEX",
                     "share/doc/vyx/examples/MENU.YEX", "share/doc/vyx/examples/NODES.BBS",
                     "share/doc/vyx/examples/PORTS.BBS", "share/doc/vyx/examples/dropfiles/VYX.CFG",
                     "share/doc/vyx/examples/dropfiles/GAP/DOOR.SYS",
                     "share/doc/vyx/copyright", "share/doc/vyx/changelog.gz",
                     "share/vyx/dos/VYXFOSSL.COM", "share/vyx/dos/VYXLAUNC.COM"]:
            self.assertTrue(os.path.exists(os.path.join(self.prefix, name)), name)
        if os.path.exists(os.path.join(BIN, "vyx-monitor")):
            for name in ["bin/vyx-monitor", "share/man/man1/vyx-monitor.1.gz"]:
                self.assertTrue(os.path.exists(os.path.join(self.prefix, name)), name)
        if os.path.exists(os.path.join(BIN, "vyx-web")):
            for name in ["bin/vyx-web", "share/vyx/web/index.html", "share/vyx/web/node.js",
                         "share/vyx/web/login.html", "share/man/man1/vyx-web.1.gz",
                         "lib/systemd/system/vyx-web.service"]:
                self.assertTrue(os.path.exists(os.path.join(self.prefix, name)), name)

    def test_the_readme_names_every_installed_program_and_page(self):
        # The README is the package's own documentation: a program or page
        # that it leaves out is one a sysop never hears of.
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        installing = readme[readme.index("\n## Installing"):]
        installing = installing[:installing.index("\n## ", 1)]
        for program in os.listdir(os.path.join(self.prefix, "bin")):
            with self.subTest(program=program):
                self.assertIn("| `%s` |" % program, readme)
                self.assertIn("`%s`" % program, installing)
        man = os.path.join(self.prefix, "share/man")
        for section in os.listdir(man):
            for page in os.listdir(os.path.join(man, section)):
                name, number = page[:-len(".gz")].rsplit(".", 1)
                with self.subTest(page=page):
                    self.assertIn("%s(%s)" % (name, number), installing)

    def test_installed_vyx_runs_its_own_doscmd(self):
        work = tempfile.mkdtemp(prefix="vyx-work-")
        self.addCleanup(shutil.rmtree, work, True)
        status, out = run([os.path.join(self.prefix, "bin/vyx"), "0", "VER"], work)
        self.assertEqual(status, 0, out)
        self.assertIn(b"VYX doscmd Version", out)

    def test_vyx_without_doscmd_beside_it_looks_where_it_is_installed(self):
        # The build is configured for another prefix, where no doscmd lies:
        # the copy alone finds none, not one of the current directory's.
        installed = subprocess.run(["cmake", "-L", "-N", BIN], stdout=subprocess.PIPE, text=True).stdout
        prefix = [l.split("=", 1)[1] for l in installed.splitlines() if l.startswith("CMAKE_INSTALL_PREFIX")]
        if not prefix or os.path.exists(os.path.join(prefix[0], "bin/doscmd")):
            self.skipTest("a doscmd is installed at the build's prefix")
        alone = tempfile.mkdtemp(prefix="vyx-alone-")
        self.addCleanup(shutil.rmtree, alone, True)
        shutil.copy(os.path.join(BIN, "vyx"), alone)
        shutil.copy(os.path.join(BIN, "doscmd"), os.path.join(alone, "DOSCMD.EXE"))
        status, out = run([os.path.join(alone, "vyx"), "0", "VER"], alone)
        self.assertEqual(status, 255, out)
        self.assertIn(b"*** YEX run error (0): *** Undefined error ***", out)


if __name__ == "__main__":
    unittest.main()
