// The page around the reader in Chromium: canvas pixels, blink, scaling, focus and the live
// region, the key buffer, touch buttons, a folder of one's own and issue8's printout.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { gunzipSync } from 'node:zlib';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  kViewerTopLine, startSession, openReader, press, screenOf, rowsOf, oracle,
  screenDifferences, openFolder, sourceRoot, kColumns,
} from './reader.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

// ---- Independent readings of the font and the palette ---------------------------------------

// The PSF font as the console reads it: glyph bitmaps and the Unicode table.
function loadFont(path) {
  const data = gunzipSync(readFileSync(path));
  let count;
  let height;
  let offset;
  let bytesPerGlyph;
  let tableAt = -1;
  let psf2 = false;
  if (data[0] === 0x36 && data[1] === 0x04) {
    count = data[2] & 1 ? 512 : 256;
    height = data[3];
    bytesPerGlyph = height;
    offset = 4;
    if (data[2] & 2) tableAt = offset + count * bytesPerGlyph;
  } else {
    assert.equal(data.readUInt32LE(0), 0x864ab572, 'a PSF font');
    psf2 = true;
    offset = data.readUInt32LE(8);
    count = data.readUInt32LE(16);
    bytesPerGlyph = data.readUInt32LE(20);
    height = data.readUInt32LE(24);
    if (data.readUInt32LE(12) & 1) tableAt = offset + count * bytesPerGlyph;
  }
  assert.equal(height, 16);
  const glyphOf = new Map();
  if (tableAt >= 0) {
    let at = tableAt;
    for (let glyph = 0; glyph < count; ++glyph) {
      if (psf2) {
        while (data[at] !== 0xff) {
          if (data[at] === 0xfe) { // a sequence: skipped up to the next separator
            while (data[at] !== 0xff && data[at] !== 0xfe) ++at;
            if (data[at] === 0xfe) ++at;
            continue;
          }
          const text = data.subarray(at).toString('utf8', 0, 4);
          const point = text.codePointAt(0);
          if (!glyphOf.has(point)) glyphOf.set(point, glyph);
          at += Buffer.byteLength(String.fromCodePoint(point));
        }
        ++at;
      } else {
        let sequence = false;
        for (;;) {
          const value = data.readUInt16LE(at);
          at += 2;
          if (value === 0xffff) break;
          if (value === 0xfffe) sequence = true;
          else if (!sequence && !glyphOf.has(value)) glyphOf.set(value, glyph);
        }
      }
    }
  }
  return {
    rows(codePoint) {
      const glyph = tableAt >= 0 ? glyphOf.get(codePoint) : codePoint;
      assert.notEqual(glyph, undefined, `the font has U+${codePoint.toString(16)}`);
      return data.subarray(offset + glyph * bytesPerGlyph, offset + glyph * bytesPerGlyph + 16);
    },
  };
}

// The palette as backends/palette/VgaPalette.h spells it.
function loadPalette() {
  const source = readFileSync(join(sourceRoot, 'backends', 'palette', 'VgaPalette.h'), 'utf8');
  const colours = [...source.matchAll(/\{0x([0-9A-F]{2}), 0x([0-9A-F]{2}), 0x([0-9A-F]{2})\}/gi)]
    .map((m) => [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)]);
  assert.equal(colours.length, 16);
  return colours;
}

const font = loadFont('/usr/share/consolefonts/default8x16.psf.gz');
const palette = loadPalette();

async function cellPixels(page, row, column) {
  return page.evaluate((x, y) => Array.from(document.getElementById('screen')
    .getContext('2d').getImageData(x, y, 8, 16).data), (column - 1) * 8, (row - 1) * 16);
}

// The pixels a cell must show: the font's bits in the foreground, the rest in the background.
function expectedPixels(codePoint, foreground, background) {
  const pixels = [];
  const rows = font.rows(codePoint);
  for (let y = 0; y < 16; ++y) {
    for (let x = 0; x < 8; ++x) pixels.push(...(rows[y] & (0x80 >> x) ? foreground : background), 255);
  }
  return pixels;
}

test('the canvas shows chosen cells in the font and the exact palette', async () => {
  const page = await openReader(session, 'issue10');
  await press(page, [' ']);
  const screen = await screenOf(page);
  const codePoints = oracle('issue10', []).codePoints;
  // Letters, a box corner, a line, a blank and a cell of every colour pair on the screen.
  const chosen = new Map();
  for (let i = 0; i < screen.glyphs.length; ++i) {
    const key = `${screen.glyphs[i]}/${screen.attrs[i]}`;
    if (!chosen.has(key) && chosen.size < 40) chosen.set(key, i);
  }
  assert.ok(chosen.size >= 10, 'enough different cells to check');
  for (const i of chosen.values()) {
    const row = Math.floor(i / kColumns) + 1;
    const column = (i % kColumns) + 1;
    const attr = screen.attrs[i];
    const expected = expectedPixels(codePoints[screen.glyphs[i]], palette[attr & 15],
      palette[(attr >> 4) & 7]);
    assert.deepEqual(await cellPixels(page, row, column), expected, `cell ${row},${column}`);
  }
  await page.close();
});

test('blinking cells alternate between their glyph and their background', async () => {
  // The page's repeating timers, as it asks for them: the blink's is the only one.
  const page = await openReader(session, 'issue8', {
    beforeLoad: (opened) => opened.evaluateOnNewDocument(() => {
      const every = window.setInterval;
      window.intervals = [];
      window.setInterval = (run, milliseconds, ...rest) => {
        window.intervals.push(milliseconds);
        return every(run, milliseconds, ...rest);
      };
    }),
  });
  // A VGA blink phase: 16 frames of the 70.086 Hz refresh.
  const intervals = await page.evaluate(() => window.intervals);
  assert.equal(intervals.length, 1, `${intervals}`);
  assert.ok(Math.abs(intervals[0] - 16000 / 70.086) < 0.01, `${intervals[0]} ms a phase`);
  const screen = await screenOf(page);
  const i = screen.attrs.findIndex((attr) => attr & 0x80);
  assert.ok(i >= 0, 'the title screen has a blinking prompt');
  const row = Math.floor(i / kColumns) + 1;
  const column = (i % kColumns) + 1;
  const codePoints = oracle('issue8', []).codePoints;
  const attr = screen.attrs[i];
  const background = palette[(attr >> 4) & 7];
  const shown = expectedPixels(codePoints[screen.glyphs[i]], palette[attr & 15], background);
  const hidden = expectedPixels(32, background, background);
  assert.notDeepEqual(shown, hidden);
  const phase = async (want) => page.waitForFunction((x, y, pixels) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(x, y, 8, 16).data;
    return pixels.every((value, k) => data[k] === value);
  }, { timeout: 3000, polling: 20 }, (column - 1) * 8, (row - 1) * 16, want);
  await phase(hidden);
  await phase(shown);
  await phase(hidden);
  await page.close();
});

test('keys typed while a tone sounds wait in a buffer of 15; more are dropped with a bell', async () => {
  const files = oracle('issue10', []).files;
  const disk = mkdtempSync(join(tmpdir(), 'brugnafo-web-buffer-'));
  try {
    const from = join(sourceRoot, 'disks', 'issue10');
    for (const name of readdirSync(from)) {
      if (name !== files[21]) writeFileSync(join(disk, name), readFileSync(join(from, name)));
    }
    const page = await openReader(session, 'issue10');
    await openFolder(page, disk);
    await press(page, [' ', 'End']);
    // Bells closer than 0.1 s ring once: let the End's bell pass first.
    await page.waitForFunction(() => {
      const bells = window.brugnafo.tones.filter((tone) => tone.bell);
      return bells.length > 0 && performance.now() - bells[bells.length - 1].at > 150;
    }, { polling: 20 });
    const bellsBefore = await page.evaluate(() => window.brugnafo.tones.filter((t) => t.bell).length);
    // V opens the missing-file notice, whose alarm sounds for about half a second: the next
    // 20 keys, typed in one go, arrive while it sounds.
    const typed = [' ', 'a', ...Array(18).fill('ArrowDown')];
    await page.evaluate((keys) => {
      for (const key of ['v', ...keys]) {
        document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      }
    }, typed);
    await page.evaluate(() => window.brugnafo.whenIdle());
    const bells = await page.evaluate(() => window.brugnafo.tones.filter((t) => t.bell).length);
    assert.equal(bells - bellsBefore, 1, 'the keys beyond 15 ring the bell, once for the burst');
    // The notice took the blank, the menu took A, and the viewer the 13 Downs that fitted.
    const kept = [' ', 'End', 'v', ' ', 'a', ...Array(13).fill('Down')];
    const expected = oracle('issue10', kept, { deletions: [files[21]] });
    const unbounded = oracle('issue10', [...kept, 'Down'], { deletions: [files[21]] });
    assert.notEqual(screenDifferences(unbounded, expected, expected.codePoints), '',
      'one more Down would show');
    assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
    await page.close();
  } finally {
    rmSync(disk, { recursive: true, force: true });
  }
});

test('touch buttons give each screen its keys', async () => {
  const page = await openReader(session, 'issue8');
  const shown = () => page.$eval('#touch', (panel) => [panel.hidden, panel.dataset.screen,
    [...panel.querySelectorAll('button')].filter((b) => getComputedStyle(b).visibility === 'visible')
      .map((b) => b.textContent)]);
  const [hidden, screen, buttons] = await shown();
  assert.equal(hidden, false);
  assert.equal(screen, 'key');
  assert.deepEqual(buttons, ['Batti un tasto']);
  const tap = async (label) => {
    const handles = await page.$$('#touch button');
    for (const handle of handles) {
      if ((await handle.evaluate((b) => b.textContent)) === label) {
        await handle.click();
        await page.evaluate(() => window.brugnafo.whenIdle());
        return;
      }
    }
    assert.fail(`no button ${label}`);
  };
  await tap('Batti un tasto');
  assert.deepEqual((await shown()).slice(1), ['viewer', ['↑', '↓', 'Home', 'Fine', 'P']]);
  await tap('↓');
  await tap('↓');
  await tap('↑');
  let expected = oracle('issue8', [' ', 'Down', 'Down', 'Up']);
  assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
  await tap('Fine');
  const [, menuScreen, menuButtons] = await shown();
  assert.equal(menuScreen, 'menu');
  assert.equal(menuButtons.length, 23);
  assert.equal(menuButtons.join(''), 'EscABCDEFGHIJKLMNOPQRSTUV');
  await tap('D');
  expected = oracle('issue8', [' ', 'Down', 'Down', 'Up', 'End', 'D']);
  assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.close();
});

test('a folder of ones own texts is read as the disk', async () => {
  const disk = mkdtempSync(join(tmpdir(), 'brugnafo-web-own-'));
  try {
    // The opening text with CR line ends, a line longer than the screen, and a Ctrl-Z end.
    writeFileSync(join(disk, '00'), Buffer.concat([
      Buffer.from('Prima riga del mio testo\r\nSeconda riga\r\n', 'latin1'),
      Buffer.from(`${'x'.repeat(100)}\r\n\x85 fine\r\n\x1aNon letto\r\n`, 'latin1')]));
    const page = await openReader(session, 'issue10');
    await openFolder(page, disk);
    assert.match(await page.$eval('#disk-name', (name) => name.textContent), /^dischetto: .+, 1 file$/);
    await press(page, [' ']);
    const expected = oracle('issue10', [' '], { disk });
    assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
    const rows = await rowsOf(page);
    assert.equal(rows[1], 'Prima riga del mio testo');
    assert.equal(rows[5], 'à fine');
    assert.ok(!rows.some((row) => row.includes('Non letto')));
    // The colour settings file, missing from this folder, was probed and left empty.
    assert.equal(await page.evaluate(() => window.brugnafo.diskFiles()['brucolor.xam']), 0);
    await page.close();
  } finally {
    rmSync(disk, { recursive: true, force: true });
  }
});

test('issue8 P downloads the printout as UTF-8 text and offers the print dialog', async () => {
  const downloads = mkdtempSync(join(tmpdir(), 'brugnafo-web-downloads-'));
  try {
    const page = await openReader(session, 'issue8');
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads,
      eventsEnabled: true });
    const done = new Promise((resolve) => cdp.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') resolve(event);
    }));
    await press(page, [' ', 'Down', 'Down', 'p']);
    await done;
    const expected = oracle('issue8', [' ', 'Down', 'Down', 'p']);
    // The viewer shows the text from its first line again, as after printing on paper.
    assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
    const [name] = readdirSync(downloads);
    assert.equal(name, 'issue8-00.txt', 'named after the issue and the text');
    const text = readFileSync(join(downloads, name), 'utf8');
    // Back to CP437: line ends and page breaks as they are, every other character its glyph's byte.
    const byteOf = new Map(expected.codePoints.map((point, byte) => [point, byte]));
    for (let byte = 32; byte < 127; ++byte) byteOf.set(byte, byte);
    const bytes = Array.from(text).map((ch) => {
      const point = ch.codePointAt(0);
      return [9, 10, 12, 13].includes(point) ? point : byteOf.get(point);
    });
    assert.deepEqual(bytes, expected.printer);
    assert.ok(text.startsWith('Stampa file [ 00]\r\n'));
    assert.ok(text.endsWith('\f\r\n'));
    assert.ok(expected.printer.some((byte) => byte >= 128), 'the printout has CP437 letters');

    assert.equal(await page.$eval('#printed', (panel) => panel.hidden), false);
    // One sheet per page of the printout, as its form feeds end them.
    const pages = text.replace(/\r/g, '').split('\f').slice(0, -1).map((lines) => lines.replace(/^\n/, ''));
    assert.deepEqual(await page.$$eval('#printout .sheet', (sheets) => sheets.map((s) => s.textContent)), pages);
    const dialogs = await page.evaluate(() => {
      let calls = 0;
      window.print = () => { calls += 1; };
      document.getElementById('print').click();
      return calls;
    });
    assert.equal(dialogs, 1);
    await page.close();
  } finally {
    rmSync(downloads, { recursive: true, force: true });
  }
});

test('issue10 has no printing: P does nothing', async () => {
  const page = await openReader(session, 'issue10');
  await press(page, [' ', 'p']);
  const expected = oracle('issue10', [' ', 'p']);
  assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
  assert.deepEqual(await page.evaluate(() => window.brugnafo.prints), []);
  assert.equal(await page.$eval('#printed', (panel) => panel.hidden), true);
  await page.close();
});

test('a folder dropped on the page is read as the disk', async () => {
  const page = await openReader(session, 'issue10');
  const starts = await page.evaluate(() => window.brugnafo.starts);
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['Testo trascinato\r\nsulla pagina\r\n'], '00'));
    transfer.items.add(new File(['1\r\n'], 'brucolor.xam'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
      cancelable: true }));
  });
  await page.waitForFunction((before) => window.brugnafo.starts > before, {}, starts);
  await page.evaluate(() => window.brugnafo.whenIdle());
  assert.deepEqual(await page.evaluate(() => window.brugnafo.diskFiles()), { '00': 32, 'brucolor.xam': 3 });
  await press(page, [' ']);
  const rows = await rowsOf(page);
  assert.equal(rows[1], 'Testo trascinato');
  assert.equal(rows[2], 'sulla pagina');
  await page.close();
});

test('sound starts with the first key and the Sound box silences it, tones kept in time', async () => {
  const files = oracle('issue10', []).files;
  const disk = mkdtempSync(join(tmpdir(), 'brugnafo-web-sound-'));
  try {
    const from = join(sourceRoot, 'disks', 'issue10');
    for (const name of readdirSync(from)) {
      if (name !== files[2]) writeFileSync(join(disk, name), readFileSync(join(from, name)));
    }
    const page = await openReader(session, 'issue10');
    assert.equal(await page.evaluate(() => window.brugnafo.audioState()), 'none');
    await openFolder(page, disk);
    await press(page, [' ', 'End', 'c']); // the first key starts the audio; C's text is missing
    // The audio ran (from the page's record of its states: it may rest again by now).
    await page.waitForFunction(() => window.brugnafo.audioStates.includes('running'));
    const heard = await page.evaluate(() => window.brugnafo.sounded);
    const alarm = oracle('issue10', [' ', 'End', 'c'], { deletions: [files[2]] }).tones;
    assert.ok(alarm.length > 0);
    // The alarm's tones were all heard, besides End's bell.
    assert.ok(heard >= alarm.length, `${heard} tones heard`);

    await page.click('#sound');
    assert.equal(await page.$eval('#sound', (box) => box.checked), false);
    await page.focus('#screen');
    const started = await page.evaluate(() => performance.now());
    await press(page, [' ', 'c']);
    const took = await page.evaluate((from) => performance.now() - from, started);
    assert.equal(await page.evaluate(() => window.brugnafo.sounded), heard, 'nothing more is heard');
    const tones = await page.evaluate(() => window.brugnafo.tones.filter((tone) => !tone.bell));
    assert.deepEqual(tones.slice(-alarm.length).map((tone) => [tone.hz, tone.seconds]), alarm);
    // The silent alarm still takes its time before the notice reads its key.
    const length = alarm.reduce((sum, [, seconds]) => sum + seconds, 0) * 1000;
    assert.ok(took >= length - alarm[alarm.length - 1][1] * 1000 - 5, `${took} ms for ${length} ms`);
    await page.close();
  } finally {
    rmSync(disk, { recursive: true, force: true });
  }
});

test('keyboard events become the PC key codes', async () => {
  const page = await openReader(session, 'issue10');
  const extended = (scan) => 256 + scan;
  const cases = [
    [{ key: 'ArrowUp' }, extended(72)],
    [{ key: 'ArrowDown' }, extended(80)],
    [{ key: 'Home' }, extended(71)],
    [{ key: 'End' }, extended(79)],
    [{ key: 'PageDown' }, extended(81)],
    [{ key: 'F1' }, extended(59)],
    [{ key: 'F10' }, extended(68)],
    [{ key: 'Escape' }, 27],
    [{ key: 'Enter' }, 13],
    [{ key: ' ' }, 32],
    [{ key: 'a' }, 97],
    [{ key: 'P', shiftKey: true }, 80],
    [{ key: 'à' }, 0x85],
    [{ key: '°' }, 0xf8],
    [{ key: '€' }, -1], // not in CP437
    [{ key: '@', ctrlKey: true, altKey: true }, 64], // AltGr on an Italian keyboard
    // The browser's own keys stay the browser's.
    [{ key: 'Tab' }, -1],
    [{ key: 'Tab', shiftKey: true }, -1],
    [{ key: 'F5' }, -1],
    [{ key: 'F6' }, -1],
    [{ key: 'F11' }, -1],
    [{ key: 'F12' }, -1],
    [{ key: 'Backspace' }, -1],
    [{ key: 'd', altKey: true }, -1],
    [{ key: 'f', altKey: true }, -1],
    [{ key: 'ArrowLeft', altKey: true }, -1],
    [{ key: 'r', ctrlKey: true }, -1],
    [{ key: 'p', ctrlKey: true }, -1],
    [{ key: 'Shift', shiftKey: true }, -1],
    [{ key: 'Dead' }, -1],
  ];
  for (const [init, code] of cases) {
    assert.equal(await page.evaluate((i) => window.brugnafo.keyCodeOf(i), init), code, JSON.stringify(init));
  }
  await page.close();
});

test('only the cells that changed are painted', async () => {
  const page = await openReader(session, 'issue10');
  await press(page, [' ']);
  const cases = [['Down', 'a one-line scroll'], ['Down', 'another'], ['Up', 'back'], ['Home', 'the page again']];
  for (const [key, what] of cases) {
    const before = await screenOf(page);
    await press(page, [key]);
    const after = await screenOf(page);
    let changed = 0;
    for (let i = 0; i < before.glyphs.length; ++i) {
      if (before.glyphs[i] !== after.glyphs[i] || before.attrs[i] !== after.attrs[i]) changed += 1;
    }
    assert.equal(await page.evaluate(() => window.brugnafo.lastPainted), changed, what);
  }
  // A key the menu ignores changes nothing, and nothing is drawn.
  await press(page, ['End']);
  const frames = await page.evaluate(() => window.brugnafo.frames);
  await press(page, ['z']);
  assert.equal(await page.evaluate(() => window.brugnafo.frames), frames);
  await page.close();
});

test('a failing disk shows the error report, ends on a key and can start again', async () => {
  const disk = mkdtempSync(join(tmpdir(), 'brugnafo-web-failing-'));
  try {
    const from = join(sourceRoot, 'disks', 'issue10');
    for (const name of readdirSync(from)) writeFileSync(join(disk, name), readFileSync(join(from, name)));
    writeFileSync(join(disk, 'brucolor.xam'), '99\r\n'); // no colour has that number
    const page = await openReader(session, 'issue10');
    await openFolder(page, disk);
    const report = oracle('issue10', [], { disk });
    assert.equal(screenDifferences(await screenOf(page), report, report.codePoints), '');
    assert.ok((await rowsOf(page)).some((row) => row.includes('Illegal function call')));
    // The program says it shows its report: the page offers a key, no text's address.
    assert.equal((await page.evaluate(() => window.brugnafo.place())).screen, 'report');
    assert.equal(await page.$eval('#touch', (panel) => panel.dataset.screen), 'key');
    await press(page, [' ']);
    await page.waitForFunction(() => window.brugnafo.state === 'ended');
    assert.equal(await page.evaluate(() => window.brugnafo.status), oracle('issue10', [' '], { disk }).status);
    assert.equal(await page.evaluate(() => window.brugnafo.status), 1);
    await page.click('#restart');
    await page.evaluate(() => window.brugnafo.whenIdle());
    assert.equal(screenDifferences(await screenOf(page), report, report.codePoints), '');
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    rmSync(disk, { recursive: true, force: true });
  }
});

test('on a phone the screen fits the width and the touch buttons show', async () => {
  const page = await openReader(session, 'issue10',
    { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 } });
  const [hidden, width, height, innerWidth] = await page.evaluate(() => [
    document.getElementById('touch').hidden,
    document.getElementById('screen').getBoundingClientRect().width,
    document.getElementById('screen').getBoundingClientRect().height, window.innerWidth]);
  assert.equal(hidden, false);
  assert.ok(width <= innerWidth && width >= innerWidth * 0.9, `${width} of ${innerWidth}`);
  assert.ok(Math.abs(height / width - 400 / 640) < 0.01, 'the screen keeps its proportions');
  await page.tap('#touch button[data-name="enter"]');
  await page.evaluate(() => window.brugnafo.whenIdle());
  assert.ok((await rowsOf(page))[0].startsWith(kViewerTopLine));
  await page.close();
});
