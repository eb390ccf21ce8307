// Bundles the simulation into atc-core.js (+ core.html) and the engine folder.
// Usage: node core/build.mjs <out dir>   (defaults to ./dist)
import { build } from 'esbuild';
import { mkdirSync, copyFileSync, cpSync, existsSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const sim = resolve(here, '..');
const out = resolve(process.argv[2] || join(sim, 'dist'));
mkdirSync(out, { recursive: true });

await build({
  entryPoints: [join(here, 'entry.js')], bundle: true, format: 'iife', platform: 'neutral', target: 'es2020',
  outfile: join(out, 'atc-core.js'), legalComments: 'none', logLevel: 'warning',
  banner: { js: '// atc-core: the simulation core (built from sim/). Data notices: engine/routes/NOTICE.md' },
});
copyFileSync(join(here, 'core.html'), join(out, 'core.html'));

const engine = join(out, 'engine');
mkdirSync(join(engine, 'routes'), { recursive: true });
await build({
  entryPoints: [join(sim, 'engine', 'sim-server.mjs')], bundle: true, format: 'esm', platform: 'node', target: 'node20',
  outfile: join(engine, 'sim-server.mjs'), external: ['ws'], logLevel: 'warning',
});
copyFileSync(join(sim, 'src', 'data', 'NOTICE.md'), join(engine, 'routes', 'NOTICE.md'));
copyFileSync(join(sim, 'engine', 'news-sample.json'), join(engine, 'news-sample.json'));
const wsDir = join(engine, 'node_modules', 'ws');
if (existsSync(wsDir)) rmSync(wsDir, { recursive: true, force: true });
cpSync(join(sim, 'node_modules', 'ws'), wsDir, { recursive: true });
// A real copy of node, not a link: the program recognises its engine by this executable's path.
const node = join(engine, 'node');
if (existsSync(node)) rmSync(node, { force: true });
copyFileSync(process.execPath, node);
console.log('built', out);
