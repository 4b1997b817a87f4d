// The built web edition as files: what cmake --install puts where, and what each edition links.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { siteDir } from './reader.mjs';

test('cmake --install puts the static files under share/brugnafo/web', () => {
  const prefix = mkdtempSync(join(tmpdir(), 'brugnafo-web-install-'));
  try {
    execFileSync('cmake', ['--install', dirname(siteDir), '--prefix', prefix], { stdio: 'pipe' });
    const web = join(prefix, 'share', 'brugnafo', 'web');
    for (const file of ['index.html', 'reader.js', 'reader.css', 'font.js',
      'issue8/index.html', 'issue8/issue8.js', 'issue8/issue8.wasm', 'issue8/issue8.data',
      'issue10/index.html', 'issue10/issue10.js', 'issue10/issue10.wasm', 'issue10/issue10.data']) {
      assert.ok(existsSync(join(web, file)), file);
      assert.deepEqual(readFileSync(join(web, file)), readFileSync(join(siteDir, file)), file);
    }
  } finally {
    rmSync(prefix, { recursive: true, force: true });
  }
});

test('only issue8 links the print job', () => {
  // The print job's header text lives in printing/ and nowhere else.
  const header = Buffer.from('Stampa file [ ');
  assert.ok(readFileSync(join(siteDir, 'issue8', 'issue8.wasm')).includes(header));
  assert.ok(!readFileSync(join(siteDir, 'issue10', 'issue10.wasm')).includes(header));
});

test('each edition page loads its own program', () => {
  for (const edition of ['issue8', 'issue10']) {
    const html = readFileSync(join(siteDir, edition, 'index.html'), 'utf8');
    assert.match(html, new RegExp(`data-edition="${edition}"`));
    assert.match(html, new RegExp(`<script src="${edition}.js"></script>`));
    assert.doesNotMatch(html, /@EDITION@/);
  }
});
