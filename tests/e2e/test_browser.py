"""vyx-web in a real browser: Debian's Chromium, driven by playwright-core
(tests/browser), opens the printed URL and watches a live session whose
caller is on a TELNET socket: the list shows the caller, the node's page
draws the session's screen (its picture compared with our own rendering of
the same cells in console-data's VGA font, blink frozen), taking the
keyboard and F10 start a chat at the caller, the caller's answer appears in
the page, and a page of another origin cannot open the node's WebSocket."""
import base64
import gzip
import http.server
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_monitor import NOBODY, Node  # noqa: E402
from test_web import Web  # noqa: E402
from web_client import next_frame  # noqa: E402

SOURCE = os.environ.get("VYX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
DRIVER_DIR = os.path.join(SOURCE, "tests", "browser")
CHROMIUM = "/usr/bin/chromium"
FONT = "/usr/share/consolefonts/default8x16.psf.gz"
try:
    from PIL import Image
except ImportError:
    Image = None
READY = (os.geteuid() == 0 and Image is not None and os.path.exists(CHROMIUM)
         and os.path.isdir(os.path.join(DRIVER_DIR, "node_modules", "playwright-core")))

PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
# The PC's glyphs of the control codes, which Python's cp437 codec leaves as
# controls.
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
ASK = (
    "$MSG Hello %USER\r\n"
    '$INP %1 "Name: "\r\n'
    "$MSG You typed %1\r\n"
)


def console_font():
    """Each CP437 character's 16 rows, found through the font's own table."""
    data = gzip.open(FONT).read()
    assert data[:2] == b"\x36\x04" and data[3] == 16
    count = 512 if data[2] & 1 else 256
    table = data[4 + 16 * count:]
    glyph_of, glyph, in_sequence = {}, 0, False
    for i in range(0, len(table) - 1, 2):
        u = table[i] | table[i + 1] << 8
        if u == 0xFFFF:
            glyph, in_sequence = glyph + 1, False
        elif u == 0xFFFE:
            in_sequence = True
        elif not in_sequence:
            glyph_of.setdefault(u, glyph)
    rows = []
    for ch in range(256):
        c = LOW[ch] if ch < 0x20 else "⌂" if ch == 0x7F else bytes([ch]).decode("cp437")
        g = glyph_of.get(ord(c), glyph_of.get(0x20) if c == "\xa0" else None)
        rows.append(data[4 + 16 * g:4 + 16 * g + 16] if g is not None else bytes(16))
    return rows


def render(frame, font):
    """The screen message's cells as the page must draw them, blink frozen
    on: the cursor an underline of its cell's colour."""
    row_at, column_at, shown = frame[1], frame[2], frame[3]
    pixels = [None] * (640 * 400)
    for row in range(25):
        for column in range(80):
            at = 4 + (row * 80 + column) * 2
            ch, attr = frame[at], frame[at + 1]
            fg, bg = PALETTE[attr & 15], PALETTE[(attr >> 4) & 7]
            for y in range(16):
                bits = font[ch][y]
                if shown and row == row_at and column == column_at and y >= 14:
                    bits = 0xFF
                base = (row * 16 + y) * 640 + column * 8
                for x in range(8):
                    pixels[base + x] = fg if bits & (0x80 >> x) else bg
    image = Image.new("RGB", (640, 400))
    image.putdata(pixels)
    return image


class Browser:
    """The driver of tests/browser: a command a line, an answer a line."""

    def __init__(self, test):
        self.proc = subprocess.Popen(["node", os.path.join(DRIVER_DIR, "driver.mjs")], cwd=DRIVER_DIR,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        test.addCleanup(self.close)

    def __call__(self, command, **args):
        self.proc.stdin.write(json.dumps(dict(command=command, **args)) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise AssertionError("the browser's driver ended")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError("%s: %s" % (command, answer["error"]))
        return answer["ok"]

    def close(self):
        if self.proc.poll() is None:
            try:
                self("close")
            except (AssertionError, BrokenPipeError, ValueError):
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class ForeignPage:
    """A page on another port of loopback: another origin, but the same
    site, so the browser sends vyx-web's cookie with its requests."""

    def __init__(self, test):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def do_GET(self):
                body = b"<!DOCTYPE html><title>elsewhere</title><p>another site</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Quiet)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        test.addCleanup(self.server.shutdown)


@unittest.skipUnless(READY, "needs root, Pillow, /usr/bin/chromium and tests/browser's npm install")
class InTheBrowser(unittest.TestCase):
    def setUp(self):
        self.node = Node(self, script=ASK, user=NOBODY)
        self.caller = self.node.call()
        self.caller.expect("Name: ")
        self.web = Web(self, self.node.rundir)
        self.browser = Browser(self)
        self.font = console_font()
        self.pictures = tempfile.mkdtemp(prefix="vyx-browser-")
        self.addCleanup(shutil.rmtree, self.pictures, ignore_errors=True)

    def assert_page_draws(self, viewer, wanted):
        """The canvas's picture is our rendering of the session's screen,
        once the screen holds the wanted text and stays still."""
        frame, rows = next_frame(viewer, lambda rows: wanted in "".join(rows))
        deadline = time.time() + 20
        while True:
            time.sleep(0.3)  # the page draws what came with the screen
            shot = Image.open(io.BytesIO(base64.b64decode(self.browser("screenshot", selector="#screen"))))
            shot = shot.convert("RGB")
            newer = None
            while True:
                try:
                    newer, rows = next_frame(viewer, timeout=0.3)
                except AssertionError:
                    break
            if newer is None:
                expected = render(frame, self.font)
                if shot.size == (640, 400) and list(shot.getdata()) == list(expected.getdata()):
                    shot.save(os.path.join(self.pictures, "page.png"))
                    keep = os.environ.get("VYX_KEEP_PICTURES")
                    if keep:
                        shutil.copytree(self.pictures, keep, dirs_exist_ok=True)
                    return rows
            else:
                frame = newer
            if time.time() > deadline:
                shot.save(os.path.join(self.pictures, "page.png"))
                expected = render(frame, self.font)
                expected.save(os.path.join(self.pictures, "expected.png"))
                differ = sum(a != b for a, b in zip(shot.getdata(), expected.getdata()))
                keep = os.environ.get("VYX_KEEP_PICTURES")
                if keep:
                    shutil.copytree(self.pictures, keep, dirs_exist_ok=True)
                raise AssertionError("the page's picture differs from the cells' in %d pixels (size %r)"
                                     % (differ, shot.size))

    def keep_page(self, name):
        """The whole page as a picture, where VYX_KEEP_PICTURES names a folder."""
        keep = os.environ.get("VYX_KEEP_PICTURES")
        if keep:
            os.makedirs(keep, exist_ok=True)
            with open(os.path.join(keep, name), "wb") as f:
                f.write(base64.b64decode(self.browser("pageShot")))

    def test_watching_and_chatting_with_a_live_session(self):
        b = self.browser
        opened = b("goto", url=self.web.url)
        self.assertEqual(opened["url"], "http://127.0.0.1:%d/" % self.web.port)
        cookie = [c for c in b("cookies") if c["name"] == "vyx-web"][0]
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie["sameSite"], "Strict")
        b("waitText", selector="#sessions tbody tr", text="VYX USER")
        row = b("text", selector="#sessions tbody tr")
        for text in ("Node 1", "VYX USER", "GO", "min", "listen:127.0.0.1:%d" % self.node.door.port):
            self.assertIn(text, row)
        self.keep_page("list.png")
        b("click", selector="a[href='/node/1']")
        b("waitText", selector="#link", text="live")
        # The same screen through a client of our own, to render it.
        viewer = self.web.client().websocket("/ws/node/1")
        # Blink frozen: the page loaded again with blinking held on.
        b("goto", url="http://127.0.0.1:%d/node/1?blink=frozen" % self.web.port)
        b("waitText", selector="#link", text="live")
        rows = self.assert_page_draws(viewer, "Name: ")
        self.assertIn("Hello VYX USER", "".join(rows))
        self.assertTrue(rows[24].startswith("VYX USER"), rows[24])
        # Read-only at first: a key goes nowhere.
        b("press", key="F10")
        time.sleep(0.5)
        self.assertNotIn(b"Sorry to break in", self.caller.text)
        b("click", selector="#take")
        b("waitText", selector="#take", text="Give back the keyboard")
        b("press", key="F10")
        self.caller.expect("Sorry to break in and chat")
        b("type", text="hi there")
        self.caller.expect("hi there")
        self.caller.send("hello sysop")
        self.assert_page_draws(viewer, "hello sysop")
        self.keep_page("node.png")
        self.node.wait_event("chat begin")
        # The on-screen keys go to the session too: Esc ends the chat.
        b("press", key="Escape")
        self.caller.expect("Returning to program...")
        log = self.web.log()
        self.assertIn("viewer keyboard node 1 from 127.0.0.1", log)

        # A page of another origin, with vyx-web's cookie in the browser: its
        # WebSocket is refused, and no viewer joins.
        foreign = ForeignPage(self)
        b("goto", url=foreign.url)
        attaches = self.web.log().count("viewer attach")
        result = b("evaluate", script="""new Promise((done) => {
            const ws = new WebSocket("ws://127.0.0.1:%d/ws/node/1");
            ws.onopen = () => done("open");
            ws.onclose = (e) => done("closed " + e.code);
        })""" % self.web.port)
        self.assertEqual(result, "closed 1006")
        time.sleep(0.3)
        self.assertEqual(self.web.log().count("viewer attach"), attaches)
        self.caller.send("Ada\r")
        self.caller.expect("You typed Ada")
        self.assertEqual(self.node.door.wait()[0], 0)


if __name__ == "__main__":
    unittest.main()
