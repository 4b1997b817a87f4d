// Writes FILE.gz and FILE.br beside every compressible file of the site, for a server that
// hands out the form a browser accepts. Pictures and Pagefind's own fragments are compressed
// already and stay as they are.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node compress.mjs SITE_DIR
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const kCompressible = /\.(html|css|js|mjs|json|txt|xml|wasm|data|svg|webmanifest)$/;

export function compressSite(dir) {
  let count = 0;
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      count += compressSite(path);
    } else if (kCompressible.test(name)) {
      const bytes = readFileSync(path);
      writeFileSync(`${path}.gz`, gzipSync(bytes, { level: 9 }));
      writeFileSync(`${path}.br`, brotliCompressSync(bytes, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
      }));
      count += 1;
    }
  }
  return count;
}

if (process.argv[2]) process.stderr.write(`  ${compressSite(process.argv[2])} files compressed\n`);
