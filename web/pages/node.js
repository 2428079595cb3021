// A node's live screen: the session's 80 by 25 cells drawn with the VGA
// font that vyx-web sends, its screens as they come over a WebSocket, and
// the sysop's keys once the keyboard is taken. With ?blink=frozen in the
// URL, blinking text and the cursor stay on (for pictures of the screen).
"use strict";
(function () {
  const COLUMNS = 80, ROWS = 25, WIDTH = 8, HEIGHT = 16, HEADER = 4;
  const FRAME = HEADER + COLUMNS * ROWS * 2;
  const BLINK_MS = 267;
  const PALETTE = [
    [0x00, 0x00, 0x00], [0x00, 0x00, 0xaa], [0x00, 0xaa, 0x00], [0x00, 0xaa, 0xaa],
    [0xaa, 0x00, 0x00], [0xaa, 0x00, 0xaa], [0xaa, 0x55, 0x00], [0xaa, 0xaa, 0xaa],
    [0x55, 0x55, 0x55], [0x55, 0x55, 0xff], [0x55, 0xff, 0x55], [0x55, 0xff, 0xff],
    [0xff, 0x55, 0x55], [0xff, 0x55, 0xff], [0xff, 0xff, 0x55], [0xff, 0xff, 0xff],
  ];
  const node = Number(location.pathname.split("/").pop());
  const frozen = new URLSearchParams(location.search).get("blink") === "frozen";
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d");
  const image = context.createImageData(COLUMNS * WIDTH, ROWS * HEIGHT);
  const link = document.getElementById("link");
  const take = document.getElementById("take");
  const keyboardNote = document.getElementById("keyboard");
  const buttons = Array.from(document.querySelectorAll("#keys button"));
  let font = null;
  let frame = null;
  let phase = true;
  let socket = null;
  let keyboard = false;
  let wait = 1000;

  document.title = "vyx-web: node " + node;
  document.getElementById("title").textContent = "Node " + node;

  function draw() {
    if (!font || !frame) return;
    const pixels = image.data;
    const stride = COLUMNS * WIDTH * 4;
    const cursorRow = frame[1], cursorColumn = frame[2], cursorShown = frame[3] !== 0;
    for (let row = 0; row < ROWS; row++) {
      for (let column = 0; column < COLUMNS; column++) {
        const at = HEADER + (row * COLUMNS + column) * 2;
        const ch = frame[at], attr = frame[at + 1];
        const fg = PALETTE[attr & 0x0f], bg = PALETTE[(attr >> 4) & 0x07];
        const hidden = (attr & 0x80) !== 0 && !phase;
        const cursor = cursorShown && phase && row === cursorRow && column === cursorColumn;
        for (let y = 0; y < HEIGHT; y++) {
          let bits = hidden ? 0 : font[ch * HEIGHT + y];
          if (cursor && y >= HEIGHT - 2) bits = 0xff;
          let p = (row * HEIGHT + y) * stride + column * WIDTH * 4;
          for (let x = 0; x < WIDTH; x++, p += 4) {
            const c = bits & (0x80 >> x) ? fg : bg;
            pixels[p] = c[0];
            pixels[p + 1] = c[1];
            pixels[p + 2] = c[2];
            pixels[p + 3] = 255;
          }
        }
      }
    }
    context.putImageData(image, 0, 0);
  }

  if (!frozen) {
    setInterval(() => {
      phase = !phase;
      draw();
    }, BLINK_MS);
  }

  function setKeyboard(held) {
    keyboard = held;
    take.textContent = held ? "Give back the keyboard" : "Take the keyboard";
    take.classList.toggle("held", held);
    canvas.classList.toggle("typing", held);
    keyboardNote.textContent = held ? "Typing goes to the session." : "Read-only: take the keyboard to type.";
    for (const b of buttons) b.disabled = !held;
    if (held) canvas.focus();
  }

  function say(text) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(text);
  }

  const STATES = {
    connecting: ["connecting", "link"],
    watching: ["live", "link live"],
    busy: ["busy", "link busy"],
    none: ["no session", "link gone"],
    ended: ["session ended", "link gone"],
  };

  function connect() {
    socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws/node/" + node);
    socket.binaryType = "arraybuffer";
    socket.onopen = () => {
      wait = 1000;
    };
    socket.onmessage = (event) => {
      if (typeof event.data === "string") {
        const m = JSON.parse(event.data);
        if (m.state !== undefined) {
          const [text, className] = STATES[m.state] || [m.state, "link"];
          link.textContent = m.why ? text + ": " + m.why : text;
          link.className = className;
        }
        if (m.keyboard !== undefined) setKeyboard(m.keyboard);
        return;
      }
      const bytes = new Uint8Array(event.data);
      if (bytes.length !== FRAME || bytes[0] !== 0x53) return;
      frame = bytes;
      draw();
    };
    socket.onclose = () => {
      setKeyboard(false);
      link.textContent = "reconnecting";
      link.className = "link gone";
      setTimeout(connect, wait);
      wait = Math.min(wait * 2, 5000);
    };
  }

  take.addEventListener("click", () => say(keyboard ? "release" : "take"));
  for (const b of buttons) {
    b.addEventListener("click", () => {
      say("key " + b.dataset.key);
      canvas.focus();
    });
  }

  const NAMED = {
    Enter: "Enter", Backspace: "Backspace", Escape: "Escape", Tab: "Tab",
    ArrowLeft: "Left", ArrowRight: "Right", ArrowUp: "Up", ArrowDown: "Down",
    Home: "Home", End: "End", PageUp: "PageUp", PageDown: "PageDown", Insert: "Insert", Delete: "Delete",
  };
  document.addEventListener("keydown", (event) => {
    if (!keyboard || event.ctrlKey || event.metaKey) return;
    if (event.target instanceof HTMLButtonElement && (event.key === "Enter" || event.key === " ")) return;
    let message = null;
    const fn = /^F([1-9]|1[0-2])$/.exec(event.key);
    if (fn) {
      message = "key " + (event.altKey && Number(fn[1]) <= 10 ? "Alt-" : "") + event.key;
    } else if (NAMED[event.key]) {
      message = "key " + NAMED[event.key];
    } else if (event.key.length === 1 && !event.altKey) {
      message = "text " + event.key;
    }
    if (message) {
      event.preventDefault();
      say(message);
    }
  });

  fetch("/font", { credentials: "same-origin" })
    .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error("font " + r.status))))
    .then((buffer) => {
      font = new Uint8Array(buffer);
      draw();
    });
  connect();
})();
