"""The Vim files as an editor loads them: a *.yex or *.YEX file gets the yex
file type, and each part of a script its colour, read back from Vim itself
(the highlight group that the syntax item at a line and column links to)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SRC = os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
RUNTIME = os.path.abspath(os.path.join(SRC, "editors/vim"))

SAMPLE = [
    "; a door",                                   # 1
    "$:START",                                    # 2
    "$MSG Hello %USER, you are %1 #ERROR %USER",  # 3
    '$INP %[#2] "Your name? " 30',                # 4
    "$IF %1 = x START",                           # 5
    "$GOSUB SUB",                                 # 6
    "$BOGUS x",                                   # 7
    "dir %DIR /w",                                # 8
    "$IF !NULL %1 START",                         # 9
    "$MSG " + "x" * 123 + " past",                # 10
    "\x1a$MSG never read",                        # 11
    "$MSG still not read",                        # 12
]

# (line, column of a character of the part, the colour it gets: the standard
# highlight group its syntax item is linked to); column 1 is the first.
PROBES = [
    (1, 3, "Comment"),
    (2, 2, "Label"),
    (3, 2, "Statement"),
    (3, 7, ""),                         # plain text
    (3, 12, "Error"),          # %USER,
    (3, 28, "Identifier"),             # %1
    (3, 31, "Special"),      # #ERROR
    (3, 39, "Special"),      # %USER
    (4, 7, "Identifier"),              # %[#2]
    (4, 14, "String"),
    (5, 6, "Identifier"),
    (5, 8, "Conditional"),
    (5, 14, "Label"),
    (6, 9, "Label"),
    (7, 2, "Error"),
    (8, 1, "PreProc"),
    (8, 6, "Special"),
    (9, 5, "Conditional"),                # !NULL
    (10, 100, ""),
    (10, 130, "Error"),
    (11, 3, "Comment"),
    (12, 3, "Comment"),
]


class VimSyntax(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vyx-vim-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def vim(self, path, expression):
        """The value of a Vim expression with the file loaded as a user's Vim
        with these files installed would load it."""
        out = os.path.join(self.dir, "out")
        p = subprocess.run(
            ["vim", "-es", "-N", "-u", "NONE", "-i", "NONE",
             "--cmd", "set runtimepath^=" + RUNTIME,
             "-c", "filetype on", "-c", "syntax on", "-c", "edit " + path,
             "-c", "call writefile(split(" + expression + ", \"\\n\"), '" + out + "')",
             "-c", "qa!"],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertTrue(os.path.exists(out), p.stderr)
        with open(out) as f:
            return f.read().split("\n")[:-1]

    def test_file_types(self):
        for name, filetype in (("menu.yex", "yex"), ("MENU.YEX", "yex"), ("menu.txt", "text")):
            path = os.path.join(self.dir, name)
            with open(path, "w") as f:
                f.write("$MSG hi\r\n")
            self.assertEqual(self.vim(path, "&filetype"), [filetype], name)

    def test_groups_of_a_script(self):
        path = os.path.join(self.dir, "SAMPLE.YEX")
        with open(path, "wb") as f:
            f.write("\r\n".join(SAMPLE).encode() + b"\r\n")
        probe = 'get(get(hlget(synIDattr(synID(%d, %d, 1), "name")), 0, {}), "linksto", "")'
        got = self.vim(path, "\"\" . " + " . \"\\n\" . ".join(probe % (l, c) for l, c, _ in PROBES))
        self.assertEqual(list(zip(PROBES, got)), [(p, p[2]) for p in PROBES])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
