"""The package's copyright and changelog as Debian's own tools read them: the
copyright file of the build parsed as machine-readable copyright, and the
changelog maker run on CHANGELOG.md files, good and bad, its output read by
dpkg-parsechangelog."""
import datetime
import email.utils
import gzip
import os
import subprocess
import tempfile
import unittest

import debian.copyright

SOURCE = os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
BINARY = os.environ.get("VYX_BINARY_DIR", os.path.join(SOURCE, "build"))
MAKER = os.path.join(SOURCE, "cmake", "changelog.cmake")
MAINTAINER = "Test Packagers <packagers@example.net>"


def make_changelog(text, version="2.10"):
    """Runs the maker on `text`; returns (exit status, changelog, messages)."""
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "CHANGELOG.md")
        output = os.path.join(scratch, "changelog")
        with open(source, "w") as f:
            f.write(text)
        run = subprocess.run(
            ["cmake", f"-DSOURCE={source}", f"-DOUTPUT={output}", "-DPACKAGE=vyx",
             f"-DVERSION={version}", f"-DMAINTAINER={MAINTAINER}", "-P", MAKER],
            capture_output=True, text=True, timeout=60)
        made = None
        if os.path.exists(output):
            with open(output) as f:
                made = f.read()
        return run.returncode, made, run.stderr


def parse_changelog(text):
    """The entries as dpkg-parsechangelog gives them, newest first."""
    with tempfile.NamedTemporaryFile("w", suffix="changelog") as f:
        f.write(text)
        f.flush()
        out = subprocess.run(["dpkg-parsechangelog", "-l", f.name, "--all", "--format", "rfc822"],
                             capture_output=True, text=True, check=True, timeout=60)
        if out.stderr.strip():
            raise AssertionError("dpkg-parsechangelog warns: " + out.stderr)
    entries = []
    for stanza in out.stdout.strip().split("\n\n"):
        fields, key = {}, None
        for line in stanza.split("\n"):
            if line.startswith(" "):
                fields[key] += "\n" + line
            else:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        entries.append(fields)
    return entries


class Copyright(unittest.TestCase):
    def test_build_copyright_is_machine_readable_and_holds_the_licence(self):
        with open(os.path.join(BINARY, "deb", "copyright")) as f:
            parsed = debian.copyright.Copyright(f, strict=True)
        self.assertTrue(parsed.header.format.startswith(
            "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))
        files = parsed.find_files_paragraph("usr/bin/vyx")
        self.assertEqual(files.copyright, "2027 The VYX developers")
        self.assertEqual(files.license.synopsis, "Expat")
        (licence,) = [p.license for p in parsed.all_license_paragraphs()]
        self.assertEqual(licence.synopsis, "Expat")
        # The text, blank lines and all, is LICENSE's from "Permission" on.
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            text = f.read()
        self.assertEqual(licence.text.strip(), text[text.index("Permission"):].strip())


class Changelog(unittest.TestCase):
    def test_build_changelog_is_the_packages_version(self):
        with gzip.open(os.path.join(BINARY, "deb", "changelog.gz"), "rt") as f:
            entries = parse_changelog(f.read())
        self.assertEqual(entries[0]["Version"], "2.10")
        self.assertEqual(entries[0]["Distribution"], "unstable")

    def test_sections_become_entries_wrapped_and_dated(self):
        # Older sections dated in every month, across a leap day and the
        # century years, so each month's weekday arithmetic is checked.
        dates = [datetime.date(2027, 1, 3), datetime.date(2026, 12, 31), datetime.date(2026, 11, 1),
                 datetime.date(2025, 10, 15), datetime.date(2024, 9, 30), datetime.date(2024, 8, 1),
                 datetime.date(2024, 7, 4), datetime.date(2024, 6, 30), datetime.date(2024, 5, 1),
                 datetime.date(2024, 4, 30), datetime.date(2024, 3, 1), datetime.date(2024, 2, 29),
                 datetime.date(2000, 2, 29), datetime.date(1900, 3, 1)]
        versions = ["2.10"] + [f"2.9.{n}" for n in range(len(dates) - 1, 0, -1)]
        # Forty and thirty-six letters: "  * " and both make 81 columns, one
        # past lintian's limit, so the second has to go to the next line.
        edge = "a" * 40 + " " + "b" * 36
        text = ("# Changelog\n\nAnything before the first section is left out.\n- not an item\n\n"
                f"## 2.10 ({dates[0]})\n\n"
                "- A first item whose words run on past the columns that lintian allows a\n"
                "  changelog line; it keeps `code`, a;semicolon and [brackets].\n"
                "- No\n"
                f"- {edge}\n")
        for version, day in zip(versions[1:], dates[1:]):
            text += f"\n## {version} ({day})\n- Released.\n"
        status, made, messages = make_changelog(text, version="2.10")
        self.assertEqual(status, 0, messages)
        self.assertTrue(all(len(line) <= 80 and line == line.rstrip() for line in made.split("\n")), made)
        entries = parse_changelog(made)
        self.assertEqual([e["Version"] for e in entries], versions)
        for entry, day in zip(entries, dates):
            self.assertEqual(entry["Date"], email.utils.format_datetime(
                datetime.datetime(day.year, day.month, day.day, tzinfo=datetime.timezone.utc)))
            self.assertEqual(entry["Maintainer"], MAINTAINER)
        changes = " ".join(entries[0]["Changes"].split())
        self.assertIn("* A first item whose words run on", changes)
        self.assertIn("it keeps code, a;semicolon and [brackets].", changes)
        self.assertIn("* No", changes)
        self.assertIn("  * " + "a" * 40 + "\n    " + "b" * 36 + "\n", made)
        self.assertNotIn("not an item", made)

    def test_faults_stop_the_build_with_the_line(self):
        good = "## 2.10 (2027-01-03)\n- An item.\n"
        cases = [
            ("## 2.9 (2027-01-03)\n- An item.\n", "CHANGELOG.md:1: the newest version is 2.9, the package carries 2.10"),
            ("## 2.10 2027-01-03\n- An item.\n", "CHANGELOG.md:1: a section begins"),
            ("## 2.10 (2027-13-03)\n- An item.\n", "CHANGELOG.md:1: no such date"),
            (good + "\n## 2.9 (2027-02-01)\n- Older.\n", "CHANGELOG.md:4: sections go newest first"),
            ("## 2.10 (2027-01-03)\n\nA loose paragraph.\n", "CHANGELOG.md:3: a section holds"),
            ("## 2.10 (2027-01-03)\n  an indented line\n", "CHANGELOG.md:2: an indented line continues"),
            ("## 2.10 (2027-01-03)\n\n## 2.9 (2026-01-01)\n- Older.\n", "CHANGELOG.md:1: version 2.10 has no entries"),
            ("# Changelog\n", "CHANGELOG.md:1: no"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                status, made, messages = make_changelog(text)
                self.assertNotEqual(status, 0)
                self.assertIn(message, " ".join(messages.split()))


if __name__ == "__main__":
    unittest.main()
