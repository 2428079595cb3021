"""A DOS run under the real emulator, with this rig in the door's place: it
writes the private directory (the configuration, the two programs of the
door's DOS side, PROGRAM.TXT, TOKEN.TXT), listens on 127.0.0.1 for the
emulator's serial port, checks the token, answers ACK, and then is the
caller: what it sends is what the DOS program reads, and it reads what the
program writes.

The emulator's null-modem link is not transparent: a data byte FFh travels
as FFh FFh, and FFh followed by another byte is a change of the sender's
lines (from the emulator: bit 0 RTS, bit 1 DTR; to it: bit 0 CTS, bit 1 DSR).
"""
import os
import secrets
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

BIN = os.environ.get("VYX_BINARY_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build")
DOS_SIDE = os.environ.get("VYX_DOSDOOR_DIR") or BIN
TEST_PROGRAMS = os.path.join(BIN, "tests", "dosdoor")
DOSBOX = shutil.which("dosbox") or "dosbox"

ACK = b"\x06"

# Everything the door writes after the sysop's own settings: no window, no
# sound, no host keyboard or mouse, one serial port, no other devices; the
# screen nobody sees drawn at a tenth of the frames (a waiting door's cost
# falls from about 1.8% of a core to 1.35%).
SETTINGS = """[sdl]
fullscreen=false
output=surface
autolock=false
waitonerror=false
[render]
frameskip=10
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[ipx]
ipx=false
[dos]
keyboardlayout=none
"""


def mount_path(path):
    return '"' + path.rstrip("/") + '/"'


def conf_text(listen_port, port, drives, helper_dir, fossil=True, after=()):
    """The run's configuration: the serial port of the node's number as a
    null-modem client of the door's listener, the others off; the drives,
    the helper letter Y:, the lock, the driver, the launcher, the end."""
    lines = [SETTINGS, "[serial]"]
    for n in range(1, 5):
        if n == port:
            lines.append(f"serial{n}=nullmodem server:127.0.0.1 port:{listen_port} "
                         "usedtr:1 transparent:0")
        else:
            lines.append(f"serial{n}=disabled")
    lines += ["[autoexec]", "@echo off"]
    for letter, path in sorted(drives.items()):
        lines.append(f"mount {letter.lower()} {mount_path(path)}")
    lines.append(f"mount y {mount_path(helper_dir)}")
    lines.append("config -securemode")
    if fossil and port:
        lines.append(f"Y:\\VYXFOSSL.COM {port}")
    lines.append("Y:\\VYXLAUNC.COM")
    lines += list(after)
    lines.append("exit")
    return "\r\n".join(lines) + "\r\n"


class DosRun:
    """One program under the emulator. drives maps letters to host folders
    (C: at least); program, directory and tail are what PROGRAM.TXT says."""

    def __init__(self, drives, program, directory, tail="", port=1, fossil=True,
                 after=()):
        self.private = tempfile.mkdtemp(prefix="vyx-dos-")
        os.chmod(self.private, 0o700)
        self.port = port
        self.token = secrets.token_hex(16).upper()
        for name in ("VYXFOSSL.COM", "VYXLAUNC.COM"):
            shutil.copy(os.path.join(DOS_SIDE, name), self.private)
        with open(os.path.join(self.private, "PROGRAM.TXT"), "wb") as f:
            f.write((program + "\r\n" + directory + "\r\n" + tail + "\r\n" +
                     str(port) + "\r\n").encode("latin-1"))
        with open(os.path.join(self.private, "TOKEN.TXT"), "w") as f:
            f.write(self.token + "\r\n")
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        conf = conf_text(self.listener.getsockname()[1], port, drives, self.private,
                         fossil, after)
        with open(os.path.join(self.private, "dosbox.conf"), "w") as f:
            f.write(conf)
        self.link = None
        self._raw = b""         # received, an FF pair perhaps cut in two
        self.pending = b""      # received, unescaped, not yet taken
        self.dtr = []           # the program's DTR, each time the emulator said
        self.errorlevel = self.errorlevel_text = None
        self.closed = False
        home = os.path.join(self.private, "home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        self.process = subprocess.Popen(
            [DOSBOX, "-conf", os.path.join(self.private, "dosbox.conf")],
            cwd=self.private, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    # -- the link -----------------------------------------------------------
    def accept(self, timeout=15):
        self.listener.settimeout(timeout)
        self.link, _ = self.listener.accept()
        self.link.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def _fill(self, deadline):
        if self.link is None:
            return False
        wait = max(0.0, deadline - time.monotonic())
        ready, _, _ = select.select([self.link], [], [], wait)
        if not ready:
            return False
        data = self.link.recv(65536)
        if not data:
            self.link.close()
            self.link = None
            return False
        self._raw += data
        out = bytearray()
        raw = self._raw
        i = 0
        while i < len(raw):
            if raw[i] != 0xFF:
                out.append(raw[i])
                i += 1
                continue
            if i + 1 >= len(raw):
                break
            if raw[i + 1] == 0xFF:
                out.append(0xFF)
            else:
                self.dtr.append(bool(raw[i + 1] & 2))
            i += 2
        self._raw = raw[i:]
        self.pending += bytes(out)
        return True

    def read_until(self, marker, timeout=10):
        """The bytes up to and including marker."""
        deadline = time.monotonic() + timeout
        while marker not in self.pending:
            if time.monotonic() >= deadline or (not self._fill(deadline) and self.link is None):
                raise AssertionError(f"no {marker!r} within {timeout}s; got {self.pending!r}")
        end = self.pending.index(marker) + len(marker)
        taken, self.pending = self.pending[:end], self.pending[end:]
        return taken

    def read_count(self, count, timeout=10):
        deadline = time.monotonic() + timeout
        while len(self.pending) < count:
            if time.monotonic() >= deadline or (not self._fill(deadline) and self.link is None):
                raise AssertionError(f"{len(self.pending)} of {count} bytes within {timeout}s")
        taken, self.pending = self.pending[:count], self.pending[count:]
        return taken

    def read_rest(self, timeout=10):
        """Everything until the emulator closes the link."""
        deadline = time.monotonic() + timeout
        while self.link is not None and time.monotonic() < deadline:
            self._fill(deadline)
        taken, self.pending = self.pending, b""
        return taken

    def handshake(self, ack=True):
        """The token line, checked; then ACK (or, with ack False, nothing)."""
        self.accept()
        line = self.read_until(b"\r", timeout=10)
        assert line == self.token.encode() + b"\r", line
        if ack:
            self.link.sendall(ACK)

    def send(self, data):
        self.link.sendall(data.replace(b"\xff", b"\xff\xff"))

    def lines(self, cts, dsr):
        self.link.sendall(bytes([0xFF, (1 if cts else 0) | (2 if dsr else 0)]))

    def hang_up(self):
        self.link.close()
        self.link = None

    # -- the end --------------------------------------------------------------
    def finish(self, timeout=20):
        """Waits for the emulator to end; the errorlevel recorded, or None."""
        try:
            self.process.wait(timeout)
        finally:
            self.close()
        return self.errorlevel

    def close(self):
        if self.closed:
            return
        self.closed = True
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        path = os.path.join(self.private, "ERRLEVEL.TXT")
        if os.path.exists(path):
            with open(path, "rb") as f:
                self.errorlevel_text = f.read()
            self.errorlevel = int(self.errorlevel_text)
        if self.link is not None:
            self.link.close()
            self.link = None
        self.listener.close()
        shutil.rmtree(self.private, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def program_path(name):
    return os.path.join(TEST_PROGRAMS, name)


def drive_c(work, programs=(), folder="DOORS"):
    """A C: drive in work with the named test programs in C:\\<folder>."""
    os.makedirs(os.path.join(work, folder), exist_ok=True)
    for name in programs:
        shutil.copy(program_path(name), os.path.join(work, folder, name))
    return work
