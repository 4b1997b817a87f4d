// A text with tabs, control codes, markup and long lines, through the archive: its page shows the
// rows the viewer draws, and search shows its words as text, never as markup.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { startBrowser, startStaticServer } from './harness.mjs';
import { diskCopy, oracle, siteDir, sourceRoot, kColumns } from './reader.mjs';
import { generate } from '../site/generate.mjs';

// CP437 bytes: the glyphs here are all ASCII but for the control codes written as escapes.
const kLines = [
  'Colonna\tdopo\tle\ttabulazioni',
  'campanello\x07 e faccina \x01 e freccia \x18 e fuga \x1b',
  '<img src=x onerror="window.hacked=1"> &amp; <b>grassetto</b> zanzariera',
  'x'.repeat(81),
  'riga con\nun a capo dentro, e poi\x1d indietro',
  '',
  'riga 8',
  // Slots 9 to 44, then a word past the 32nd line, where the search index keeps an anchor.
  ...Array.from({ length: 36 }, (_, i) => `riga di riempimento ${i + 9}`),
  'qui, alla riga 45, un ornitorinco',
];

test('tabs, control codes and markup: the page shows the viewer\'s rows, search shows text', async () => {
  const files = oracle('issue10', []).files;
  const disk = diskCopy('issue10', (dir) => {
    writeFileSync(join(dir, files[0]), Buffer.from(`${kLines.join('\r\n')}\r\n`, 'latin1'));
  });
  const out = mkdtempSync(join(tmpdir(), 'brugnafo-archive-texts-'));
  const server = { close: async () => {} };
  let chromium = null;
  try {
    const tool = join(dirname(siteDir), 'native', 'brugnafo-site-data');
    for (const [edition, dir] of [['issue8', join(sourceRoot, 'disks', 'issue8')], ['issue10', disk.dir]]) {
      execFileSync(tool, ['--edition', edition, '--disk', dir, '--out', join(out, edition)], { stdio: 'pipe' });
    }
    const site = join(out, 'site');
    mkdirSync(site);
    generate({ site, siteUrl: 'http://127.0.0.1/', data: { issue8: join(out, 'issue8'), issue10: join(out, 'issue10') } });
    execFileSync(join(sourceRoot, 'web', 'node_modules', '.bin', 'pagefind'), ['--site', site], { stdio: 'pipe' });

    const viewer = oracle('issue10', [' ', 'End', 'a'], { disk: disk.dir });
    const rows = [];
    for (let row = 2; row <= 20; ++row) {
      const glyphs = viewer.glyphs.slice((row - 1) * kColumns, row * kColumns);
      rows.push(String.fromCodePoint(...glyphs.map((g) => viewer.codePoints[g])).replace(/ +$/, ''));
    }
    // The tab moves to column 9, 17, ...; the bell draws nothing; codes 1, 24 and 27 are glyphs.
    assert.equal(rows[0], 'Colonna dopo    le      tabulazioni');
    assert.equal(rows[1], 'campanello e faccina ☺ e freccia ↑ e fuga ←');

    Object.assign(server, await startStaticServer(site));
    chromium = await startBrowser();
    const page = await chromium.browser.newPage();
    await page.goto(`${server.url}/numero10/A.html`);
    // The search index keeps every 32nd line's anchor: lines 1 and 33 of these 47.
    const kept = await page.$$eval('pre.text span[id]:not([data-pagefind-ignore])', (spans) => spans.map((span) => span.id));
    assert.deepEqual(kept, ['L1', 'L33']);
    const lines = await page.$eval('pre.text', (pre) => pre.textContent.split('\n'));
    assert.deepEqual(lines.slice(0, 19).concat(Array(19).fill('')).slice(0, 19), rows);
    assert.equal(await page.$$eval('pre.text img, pre.text b', (found) => found.length), 0);

    for (const [word, line] of [['ornitorinco', 45], ['zanzariera', 3]]) {
      await page.goto(`${server.url}/cerca.html?q=${word}`);
      await page.waitForSelector('ol.results li');
      const hrefs = await page.$$eval('ol.results a', (links) => links.map((a) => a.getAttribute('href')));
      assert.deepEqual(hrefs, [`/numero10/A.html#L${line}`], word);
    }
    const shown = await page.evaluate(() => ({
      text: document.querySelector('ol.results li').textContent,
      markup: document.querySelectorAll('ol.results img, ol.results b').length,
      hacked: window.hacked ?? null,
    }));
    assert.ok(shown.text.includes('<img src=x'), shown.text);
    assert.deepEqual([shown.markup, shown.hacked], [0, null]);
  } finally {
    await chromium?.close();
    await server.close();
    disk.remove();
    rmSync(out, { recursive: true, force: true });
  }
});
