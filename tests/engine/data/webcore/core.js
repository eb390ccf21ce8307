// A small core for the web-page host's tests: the page drives its own pump and says "ready"
// once atcCore exists.
let ticks = 0;
setInterval(() => { ticks++; }, 4);

var atcCore = {
  echo: (x) => String(x),
  args: (...a) => JSON.stringify(a),
  number: () => 42,
  boom: () => { throw new Error("boom"); },
  post: (s) => { __native.post(s); return "posted"; },
  log: (s) => { __native.log(s); return ""; },
  raw: (json) => { window.webkit.messageHandlers.core.postMessage(JSON.parse(json)); return ""; },
  ticks: () => String(ticks),
  pageError: () => { setTimeout(() => { throw new Error("late"); }, 0); return ""; },
  spin: () => { for (;;) {} },
};

window.webkit.messageHandlers.core.postMessage({ t: "ready" });
