// The node list: vyx-web sends the list whenever it changes; the page draws
// it and reconnects by itself when the connection goes.
"use strict";
(function () {
  const link = document.getElementById("link");
  const sessions = document.querySelector("#sessions tbody");
  const ends = document.querySelector("#ends tbody");
  // What a session says of itself: "CALLER" SCRIPT, N min left, idle N s, LINE
  const ABOUT = /^"(.*)" (\S+), (\d+) min left, idle (\d+) s, (.*)$/;
  let wait = 1000;

  function cell(row, text) {
    const td = document.createElement("td");
    td.textContent = text;
    row.appendChild(td);
    return td;
  }

  function nodeCell(row, node, linked) {
    const td = cell(row, "");
    if (!linked) {
      td.textContent = "Node " + node;
      return;
    }
    const a = document.createElement("a");
    a.href = "/node/" + node;
    a.textContent = "Node " + node;
    td.appendChild(a);
  }

  function show(list) {
    sessions.replaceChildren();
    for (const n of list.nodes) {
      const row = document.createElement("tr");
      nodeCell(row, n.node, true);
      const parts = n.about !== undefined ? ABOUT.exec(n.about) : null;
      if (parts) {
        cell(row, parts[1]);
        cell(row, parts[2]);
        cell(row, parts[3] + " min");
        cell(row, parts[4] + " s");
        cell(row, parts[5]);
      } else {
        cell(row, n.about !== undefined ? n.about : "(" + n.why + ")").colSpan = 5;
      }
      sessions.appendChild(row);
    }
    document.getElementById("no-sessions").hidden = list.nodes.length > 0;
    ends.replaceChildren();
    for (const e of list.ends) {
      const row = document.createElement("tr");
      nodeCell(row, e.node, false);
      cell(row, "ended " + e.end);
      ends.appendChild(row);
    }
    document.getElementById("no-ends").hidden = list.ends.length > 0;
  }

  function connect() {
    const ws = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws/list");
    ws.onopen = () => {
      wait = 1000;
      link.textContent = "live";
      link.className = "link live";
    };
    ws.onmessage = (event) => {
      if (typeof event.data === "string") show(JSON.parse(event.data));
    };
    ws.onclose = () => {
      link.textContent = "reconnecting";
      link.className = "link gone";
      setTimeout(connect, wait);
      wait = Math.min(wait * 2, 5000);
    };
  }
  connect();
})();
