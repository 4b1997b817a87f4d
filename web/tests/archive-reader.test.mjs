// From the archive into the reader: a text page's "Apri nel lettore qui" opens the reader on the
// same text at the same line, the screen a reader gets by typing there.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, waitIdle, screenOf, oracle, screenDifferences, kColumns } from './reader.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

for (const { path, edition, keys, line } of [
  { path: 'numero10/M.html#L120', edition: 'issue10', keys: ['m', ...Array(119).fill('Down')], line: 120 },
  { path: 'numero8/C.html', edition: 'issue8', keys: ['c'], line: 1 },
]) {
  test(`${path}: the reader link opens the viewer there, cell for cell`, async () => {
    const page = await session.browser.newPage();
    await page.goto(`${session.server.url}/${path}`);
    const text = await page.$eval('pre.text', (pre) => pre.textContent.split('\n'));
    await Promise.all([page.waitForNavigation(), page.click('a.reader')]);
    await waitIdle(page);
    const expected = oracle(edition, [' ', 'End', ...keys]);
    const screen = await screenOf(page);
    assert.equal(screenDifferences(screen, expected, expected.codePoints), '', path);
    const row2 = String.fromCodePoint(...screen.glyphs.slice(kColumns, 2 * kColumns)
      .map((g) => expected.codePoints[g])).replace(/ +$/, '');
    assert.equal(row2, text[line - 1]);
    await page.close();
  });
}
