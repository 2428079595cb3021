"""A client of vyx-web of our own, speaking to it as a page does: plain HTTP
requests over a socket (every header as the test says, Host and Origin
included) and a WebSocket (RFC 6455: masked frames out, frames in)."""
import base64
import json
import os
import select
import socket
import struct
import time

TEXT, BINARY, CLOSE, PING, PONG = 1, 2, 8, 9, 10


class Response:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def header(self, name):
        return self.headers.get(name.lower())


def read_response(sock, timeout=10):
    """Status, headers (lower-case names, last one kept) and body; the body
    by its Content-Length."""
    sock.settimeout(timeout)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed before a response: %r" % data)
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, value = line.split(":", 1)
        headers.setdefault(name.strip().lower() + "*", []).append(value.strip())
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        body += chunk
    return Response(status, headers, body)


class WebClient:
    def __init__(self, port, host=None):
        self.port = port
        self.host = host or "127.0.0.1:%d" % port
        self.cookie = None

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        return s

    def request(self, path, method="GET", headers=None, body=b"", host=None):
        h = {"Host": host if host is not None else self.host}
        if self.cookie:
            h["Cookie"] = self.cookie
        if body:
            h["Content-Length"] = str(len(body))
            h["Content-Type"] = "application/x-www-form-urlencoded"
        h.update(headers or {})
        head = "%s %s HTTP/1.1\r\n" % (method, path)
        head += "".join("%s: %s\r\n" % (k, v) for k, v in h.items() if v is not None)
        head += "Connection: close\r\n\r\n"
        s = self.connect()
        try:
            s.sendall(head.encode("latin-1") + body)
            return read_response(s)
        finally:
            s.close()

    def login(self, token, password=None):
        if password is None:
            r = self.request("/?token=" + token)
        else:
            form = "token=%s&password=%s" % (token, password)
            r = self.request("/login", "POST", body=form.encode())
        if r.status == 303:
            self.cookie = r.header("set-cookie").split(";")[0]
        return r

    def websocket(self, path, origin="default", headers=None):
        """A WebSocket, or the refusing Response."""
        key = base64.b64encode(os.urandom(16)).decode()
        h = {"Host": self.host, "Upgrade": "websocket", "Connection": "Upgrade",
             "Sec-WebSocket-Key": key, "Sec-WebSocket-Version": "13"}
        if origin == "default":
            origin = "http://" + self.host
        if origin is not None:
            h["Origin"] = origin
        if self.cookie:
            h["Cookie"] = self.cookie
        h.update(headers or {})
        s = self.connect()
        head = "GET %s HTTP/1.1\r\n" % path + "".join("%s: %s\r\n" % kv for kv in h.items()) + "\r\n"
        s.sendall(head.encode("latin-1"))
        # The handshake's answer alone: frames may follow at once.
        data = b""
        s.settimeout(10)
        while b"\r\n\r\n" not in data:
            chunk = s.recv(1)
            if not chunk:
                raise ConnectionError("closed during the handshake")
            data += chunk
        status = int(data.split(b" ", 2)[1])
        if status != 101:
            s.close()
            return Response(status, {}, data)
        return WebSocket(s, data)


class WebSocket:
    def __init__(self, sock, handshake):
        self.sock = sock
        self.handshake = handshake.decode("latin-1")
        self.buffer = b""
        self.closed = None  # the close code, once closed

    def send(self, payload, opcode=TEXT):
        if isinstance(payload, str):
            payload = payload.encode()
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + masked)

    def _need(self, n, deadline):
        while len(self.buffer) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no frame in time")
            r, _, _ = select.select([self.sock], [], [], left)
            if not r:
                continue
            try:
                chunk = self.sock.recv(65536)
            except ConnectionResetError:
                chunk = b""
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk

    def recv(self, timeout=10):
        """The next message as (opcode, payload), its fragments joined;
        pings answered; a close frame sets self.closed and raises
        ConnectionError."""
        deadline = time.monotonic() + timeout
        opcode, parts = None, []
        while True:
            fin, kind, payload = self._frame(deadline)
            if kind == 0 and opcode is not None:
                parts.append(payload)
            elif kind in (TEXT, BINARY):
                opcode, parts = kind, [payload]
            else:
                continue
            if fin:
                return opcode, b"".join(parts)

    def _frame(self, deadline):
        """The next data frame as (fin, opcode, payload); control frames
        are taken here."""
        while True:
            self._need(2, deadline)
            b0, b1 = self.buffer[0], self.buffer[1]
            n, at = b1 & 0x7F, 2
            if n == 126:
                self._need(4, deadline)
                n, at = struct.unpack(">H", self.buffer[2:4])[0], 4
            elif n == 127:
                self._need(10, deadline)
                n, at = struct.unpack(">Q", self.buffer[2:10])[0], 10
            self._need(at + n, deadline)
            payload, self.buffer = self.buffer[at:at + n], self.buffer[at + n:]
            opcode = b0 & 0x0F
            if opcode == PING:
                self.send(payload, PONG)
                continue
            if opcode == CLOSE:
                self.closed = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else 1005
                raise ConnectionError("closed with %d" % self.closed)
            return bool(b0 & 0x80), opcode, payload

    def recv_json(self, timeout=10):
        while True:
            opcode, payload = self.recv(timeout)
            if opcode == TEXT:
                return json.loads(payload)

    def close(self):
        self.sock.close()


def screen_rows(frame):
    """The 25 rows of a screen message as text (CP437)."""
    cells = frame[4:]
    return [bytes(cells[(r * 80 + c) * 2] for c in range(80)).decode("cp437") for r in range(25)]


def next_frame(ws, predicate=lambda rows: True, timeout=15):
    """The first screen whose rows satisfy the predicate."""
    deadline = time.monotonic() + timeout
    rows = None
    while time.monotonic() < deadline:
        try:
            opcode, payload = ws.recv(max(0.05, deadline - time.monotonic()))
        except TimeoutError:
            break
        if opcode == BINARY and len(payload) == 4004 and payload[0] == ord("S"):
            rows = screen_rows(payload)
            if predicate(rows):
                return payload, rows
    raise AssertionError("no such screen; the last:\n%s" % "\n".join(rows or []))
