// Bundles the reader page's modules into one minified script named by its content's digest,
// with its source map, and writes each edition's page naming that script.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node bundle-page.mjs SITE_DIR EDITION...
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const page = join(dirname(fileURLToPath(import.meta.url)), '..', 'page');
const [site, ...editions] = process.argv.slice(2);
if (!site || editions.length === 0) {
  console.error('usage: node bundle-page.mjs SITE_DIR EDITION...');
  process.exit(2);
}

const result = await build({
  entryPoints: [join(page, 'reader', 'main.js')],
  bundle: true,
  format: 'iife',
  minify: true,
  target: 'es2020',
  sourcemap: 'external',
  sourcesContent: true,
  banner: { js: '// SPDX-License-Identifier: GPL-2.0-or-later' },
  outfile: join(site, 'reader.js'),
  write: false,
  logLevel: 'warning',
});
const code = result.outputFiles.find((file) => file.path.endsWith('.js')).text;
const map = JSON.parse(result.outputFiles.find((file) => file.path.endsWith('.map')).text);
const digest = createHash('sha256').update(code).update(JSON.stringify(map)).digest('hex').slice(0, 10);
const name = `reader.${digest}.js`;
map.file = name;

mkdirSync(site, { recursive: true });
// The scripts of earlier builds go: only this build's is served.
for (const file of readdirSync(site)) {
  if (/^reader(\.[0-9a-f]+)?\.js(\.map)?(\.gz|\.br)?$/.test(file)) rmSync(join(site, file));
}
writeFileSync(join(site, name), `${code}//# sourceMappingURL=${name}.map\n`);
writeFileSync(join(site, `${name}.map`), JSON.stringify(map));

const template = readFileSync(join(page, 'reader.html'), 'utf8');
for (const edition of editions) {
  mkdirSync(join(site, edition), { recursive: true });
  writeFileSync(join(site, edition, 'index.html'), template.replaceAll('@EDITION@', edition)
    .replaceAll('@NUMBER@', edition.replace(/^issue/, '')).replaceAll('@READER_SCRIPT@', name));
}
