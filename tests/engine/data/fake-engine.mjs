// A stand-in engine for the process tests, placed as engine/sim-server.mjs.
// Its behaviour is chosen by words in the file "mode" in SIM_ROUTES_DIR:
//   (none)    answers /api/health with 200
//   silent    accepts connections and never answers
//   unhealthy answers /api/health with 503
//   die       exits with status 3 before listening
//   flap      exits with status 1 shortly after its first 200
//   noisy     writes half a megabyte to stdout
// Without SIM_PORT it just idles (a leftover engine for the stale-pid checks).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const env = process.env;
if (!env.SIM_PORT) {
  setInterval(() => {}, 1000);
} else {
  let words = '';
  try { words = fs.readFileSync(path.join(env.SIM_ROUTES_DIR, 'mode'), 'utf8'); } catch {}
  const mode = new Set(words.split(/\s+/).filter(Boolean));
  console.log(`fake engine [${[...mode].join(' ')}] on ${env.SIM_HOST}:${env.SIM_PORT}`);

  if (mode.has('die')) {
    setTimeout(() => process.exit(3), 50);
  } else {
    let answered = false;
    const server = http.createServer((req, res) => {
      if (mode.has('silent')) return;
      if (req.url !== '/api/health') { res.writeHead(404); res.end(); return; }
      if (mode.has('unhealthy')) { res.writeHead(503); res.end('warming'); return; }
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end('{"ok":true}');
      if (mode.has('flap') && !answered) setTimeout(() => process.exit(1), 150);
      answered = true;
    });
    server.listen(Number(env.SIM_PORT), env.SIM_HOST);
    if (mode.has('noisy')) {
      const line = 'x'.repeat(1023) + '\n';
      let n = 0;
      const t = setInterval(() => {
        for (let i = 0; i < 64; ++i) process.stdout.write(line);
        if (++n === 8) clearInterval(t);
      }, 5);
    }
  }
}
