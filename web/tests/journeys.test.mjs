// Journeys through both editions in Chromium: every screen compared cell by cell (glyph byte and
// attribute) with the native headless reader after the same keys, plus the texts users see.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  kEditions, kViewerTopLine, kMenuTopLine, kQuitMessage, startSession, openReader, press,
  screenOf, rowsOf, oracle, screenDifferences, textAt, diskCopy, openFolder, rmSync,
} from './reader.mjs';
import { join } from 'node:path';

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

// Key scripts from the title screen, each compared with the native reader's screen after them.
const kJourneys = [
  { name: 'title screen', keys: [] },
  { name: 'opening text', keys: [' '], top: kViewerTopLine },
  { name: 'Down', keys: [' ', 'Down'], top: kViewerTopLine },
  { name: 'Down twice, then Up', keys: [' ', 'Down', 'Down', 'Up'], top: kViewerTopLine },
  { name: 'Up at the top', keys: [' ', 'Up'], top: kViewerTopLine },
  { name: 'Home after Downs', keys: [' ', 'Down', 'Down', 'Down', 'Home'], top: kViewerTopLine },
  { name: 'End to the menu', keys: [' ', 'End'], top: kMenuTopLine },
  { name: 'menu letter b', keys: [' ', 'End', 'b'], top: kViewerTopLine },
  { name: 'menu letter V', keys: [' ', 'End', 'V'], top: kViewerTopLine },
  { name: 'a letter the menu ignores', keys: [' ', 'End', 'z'], top: kMenuTopLine },
  { name: 'text K scrolled', keys: [' ', 'End', 'k', 'Down', 'Down', 'Down', 'Down', 'Down'] },
  { name: 'Home, then Up', keys: [' ', 'End', 'c', 'Down', 'Home', 'Up'], top: kViewerTopLine },
];

for (const edition of kEditions) {
  for (const journey of kJourneys) {
    test(`${edition.name}: ${journey.name}`, async () => {
      const page = await openReader(session, edition.name);
      await press(page, journey.keys);
      const expected = oracle(edition.name, journey.keys);
      assert.equal(expected.status, -1, 'the native reader still waits for a key');
      const differences = screenDifferences(await screenOf(page), expected, expected.codePoints);
      assert.equal(differences, '', 'cells differ from the native reader');
      const rows = await rowsOf(page);
      if (journey.top) assert.ok(rows[0].includes(journey.top), `row 1 is '${rows[0]}'`);
      if (journey.keys.length === 0) {
        assert.equal(textAt(rows, 25, edition.promptColumn, edition.titlePrompt.length),
          edition.titlePrompt);
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test(`${edition.name}: Esc ends, the last screen stays, and the issue starts again`, async () => {
    const page = await openReader(session, edition.name);
    await press(page, [' ', 'End', 'Esc']);
    await page.waitForFunction(() => window.brugnafo.state === 'ended');
    const expected = oracle(edition.name, [' ', 'End', 'Esc']);
    assert.equal(expected.status, 0);
    assert.equal(await page.evaluate(() => window.brugnafo.status), 0);
    assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
    assert.equal((await rowsOf(page))[0], kQuitMessage.trimEnd());
    // Keys after the end change nothing.
    await page.keyboard.press('KeyA');
    assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
    assert.equal(await page.$eval('#ended', (panel) => panel.hidden), false);

    await page.click('#restart');
    await page.evaluate(() => window.brugnafo.whenIdle());
    const title = oracle(edition.name, []);
    assert.equal(screenDifferences(await screenOf(page), title, title.codePoints), '');
    assert.equal(await page.$eval('#ended', (panel) => panel.hidden), true);
    await press(page, [' ']);
    assert.ok((await rowsOf(page))[0].startsWith(kViewerTopLine));
    await page.close();
  });

  test(`${edition.name}: a text deleted from the disk gives the missing-file notice`, async () => {
    const files = oracle(edition.name, []).files;
    const missing = files[1]; // the text under B
    const disk = diskCopy(edition.name, (dir) => rmSync(join(dir, missing)));
    try {
      const page = await openReader(session, edition.name);
      await openFolder(page, disk.dir);
      assert.equal(await page.evaluate((name) => name in window.brugnafo.diskFiles(), missing), false);
      const keys = [' ', 'End', 'b'];
      await press(page, keys);
      const expected = oracle(edition.name, keys, { deletions: [missing] });
      assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
      assert.ok((await rowsOf(page)).some((row) => row.includes(missing)), 'the notice names the file');
      // The alarm: the same tones, frequencies and lengths as the native reader's.
      const tones = await page.evaluate(() => window.brugnafo.tones.filter((tone) => !tone.bell));
      assert.deepEqual(tones.map((tone) => [tone.hz, tone.seconds]), expected.tones);
      // The probe left the missing name behind as an empty file, as on a real disk.
      assert.equal(await page.evaluate((name) => window.brugnafo.diskFiles()[name], missing), 0);

      const again = [' ', 'b'];
      await press(page, again);
      const second = oracle(edition.name, [...keys, ...again], { deletions: [missing] });
      assert.equal(screenDifferences(await screenOf(page), second, second.codePoints), '');
      await page.close();
    } finally {
      disk.remove();
    }
  });
}
