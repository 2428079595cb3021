#!/usr/bin/env python3
"""A stand-in for the DOS emulator: reads the settings VYX wrote, plays the
launcher's side of the link (raise DTR by connecting, token, wait for the
ACK) and then "runs" the program: a file that begins with MZ and a line end,
followed by lines of steps:

    send TEXT        the program writes TEXT (\\r and \\n as escapes) to its port
    expect TEXT      it reads its port until TEXT came
    write DOSPATH T  it writes T to a file on its drives
    sleep SECONDS
    hang             it never ends by itself (ignores SIGHUP and SIGTERM)
    exit N           its errorlevel (without it, none is recorded)

What it did is appended to $STANDIN_LOG when set (its arguments, the
program's path, start directory and tail, and the environment it got)."""
import os
import re
import signal
import socket
import sys
import time


def settings(argv):
    confs = [argv[i + 1] for i, a in enumerate(argv) if a == "-conf"]
    mounts, serial = {}, None
    for conf in confs:
        for line in open(conf, encoding="latin-1"):
            line = line.strip()
            m = re.match(r'mount (\w) "(.*)"$', line)
            if m:
                mounts[m.group(1).upper()] = m.group(2)
            m = re.match(r"serial(\d)=nullmodem server:127\.0\.0\.1 port:(\d+)", line)
            if m:
                serial = (int(m.group(1)), int(m.group(2)))
    return confs, mounts, serial


def host_path(mounts, dos):
    root = mounts[dos[0].upper()]
    parts = [p for p in dos[3:].split("\\") if p]
    path = root
    for part in parts:
        names = {n.upper(): n for n in os.listdir(path)} if os.path.isdir(path) else {}
        path = os.path.join(path, names.get(part.upper(), part))
    return path


def report(log, text):
    if log:
        with open(log, "a") as f:
            f.write(text + "\n")


def unescape(text):
    return text.replace("\\r", "\r").replace("\\n", "\n")


def main():
    confs, mounts, serial = settings(sys.argv)
    helper = [d for d, root in mounts.items() if os.path.exists(os.path.join(root, "TOKEN.TXT"))][0]
    here = mounts[helper]
    lines = open(os.path.join(here, "PROGRAM.TXT"), newline="").read().split("\r\n")
    token = open(os.path.join(here, "TOKEN.TXT")).read().strip()
    log = os.environ.get("STANDIN_LOG")
    if log:
        with open(log, "a") as f:
            f.write("argv %r\nprogram %r\nstart %r\ntail %r\nport %r\nserial %r\nhome %r\nsdl %r\n" % (
                sys.argv[1:], lines[0], lines[1], lines[2], lines[3], serial,
                os.environ.get("HOME"), os.environ.get("SDL_VIDEODRIVER")))
    time.sleep(0.3)
    if os.environ.get("STANDIN_INTRUDERS"):
        # Others on the host reach the port first: a wrong token, and one
        # that says nothing (refused once the right one is kept).
        wrong = socket.create_connection(("127.0.0.1", serial[1]))
        wrong.sendall(b"0" * 32 + b"\r")
        wrong.settimeout(10)
        silent = socket.create_connection(("127.0.0.1", serial[1]))
        silent.settimeout(10)
        report(log, "wrong token: closed %r" % wrong.recv(10))
    link = socket.create_connection(("127.0.0.1", serial[1]))
    # As the emulator's link outside transparent mode: its line states
    # first (DTR and RTS up), a data byte FFh doubled.
    link.sendall(b"\xff\x03")
    link.sendall(token.encode() + b"\r")
    link.settimeout(10)
    if link.recv(1) != b"\x06":
        return 0
    if os.environ.get("STANDIN_INTRUDERS"):
        report(log, "silent: closed %r" % silent.recv(10))
        try:
            socket.create_connection(("127.0.0.1", serial[1]), timeout=5)
            report(log, "after: connected")
        except OSError:
            report(log, "after: refused")
    program = open(host_path(mounts, lines[0]), "rb").read().split(b"\n", 1)[1].decode()
    got = b""
    for step in program.splitlines():
        word, _, rest = step.partition(" ")
        if word == "send":
            link.sendall(unescape(rest).encode("latin-1").replace(b"\xff", b"\xff\xff"))
        elif word == "expect":
            want = unescape(rest).encode("latin-1")
            link.settimeout(30)
            while want not in got:
                chunk = link.recv(100)
                if not chunk:
                    return 0
                got += chunk
            got = got[got.index(want) + len(want):]
        elif word == "write":
            dos, _, text = rest.partition(" ")
            with open(host_path(mounts, dos), "w") as f:
                f.write(text)
        elif word == "sleep":
            time.sleep(float(rest))
        elif word == "hang":
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            while True:
                time.sleep(1)
        elif word == "exit":
            with open(os.path.join(here, "ERRLEVEL.TXT"), "w", newline="") as f:
                f.write(rest + "\r\n")
    link.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
