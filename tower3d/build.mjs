// Bundles the page into one classic script in <out>/tower3d/ beside the page and three's licence.
// The fields' runways come from the simulation's data, so the picture and the traffic agree.
import { build } from 'esbuild';
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { dataset } from '../sim/src/dataset.js';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(resolve(process.argv[2] || join(here, 'dist')), 'tower3d');
mkdirSync(out, { recursive: true });

// The tower cab each field's page looks from.
const CABS = { KSAN: { lat: 32.736507, lon: -117.187975, eyeHeightFt: 200, headingDeg: 200 } };
const REF = { KSAN: { lat: 32.733564, lon: -117.189664 } };

const fields = {};
for (const icao of Object.keys(REF)) {
  const a = dataset().airports.find((x) => x.icao === icao);
  if (!a) throw new Error(`no ${icao} in the simulation's data`);
  fields[icao] = {
    ...REF[icao],
    elevFt: a.elevFt,
    cab: CABS[icao],
    runways: a.runways.map((r) => ({ ident: r.ident, lat: r.lat, lon: r.lon, hdgTrue: r.hdgTrue, lengthFt: r.lengthFt, widthFt: r.widthFt })),
  };
}

await build({
  entryPoints: [join(here, 'src/page.js')],
  bundle: true,
  format: 'iife',
  minify: true,
  target: 'chrome100',
  outfile: join(out, 'tower3d.js'),
  define: { __QF_FIELDS__: JSON.stringify(fields) },
  legalComments: 'none',
  logLevel: 'warning',
});
copyFileSync(join(here, 'tower3d.html'), join(out, 'tower3d.html'));
copyFileSync(join(here, 'node_modules/three/LICENSE'), join(out, 'three-LICENSE.txt'));
