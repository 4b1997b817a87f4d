// The reader page's layout in Chromium: no shift while it loads, the scale chosen in device
// pixels on phones, odd ratios and large windows, refitted on rotation with the buttons in view,
// only live controls, and printing one printout page per sheet.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  startSession, openReader, press, waitIdle, screenOf, oracle, diskCopy, openFolder, writeFileSync,
} from './reader.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

test('nothing shifts while the page loads, on a desktop and on a phone', async () => {
  const kViewports = [{ width: 1350, height: 940 }, { width: 1280, height: 800 },
    { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }];
  for (const edition of ['issue8', 'issue10']) {
    for (const viewport of kViewports) {
      const page = await session.browser.newPage();
      await page.setViewport(viewport);
      await page.evaluateOnNewDocument(() => {
        window.shifts = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.shifts.push(entry.value);
        }).observe({ type: 'layout-shift', buffered: true });
      });
      await page.goto(`${session.server.url}/${edition}/`);
      await waitIdle(page);
      // Two frames more, so that the observer has seen what the title's frame did.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.deepEqual(await page.evaluate(() => window.shifts), [], `${edition} ${viewport.width}x${viewport.height}`);
      await page.close();
    }
  }
});

// The canvas as the device shows it: its pixels, its CSS size, the view and the buttons.
function measure(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    const buttons = [...document.querySelectorAll('#touch button')]
      .filter((button) => getComputedStyle(button).visibility === 'visible')
      .map((button) => button.getBoundingClientRect().bottom);
    return {
      ratio: devicePixelRatio, pixels: [canvas.width, canvas.height], css: [box.width, box.height],
      left: box.left + scrollX, top: box.top + scrollY, bottom: box.bottom, view: [innerWidth, innerHeight], buttonsBottom: Math.max(...buttons),
      scale: window.brugnafo.scale(),
    };
  });
}

// Device pixels per screen pixel are the same for every cell, and each canvas pixel is one
// device pixel: nothing is resampled.
// The canvas is sized and placed on whole device pixels: each of its pixels is one of the
// device's. It holds the screen in its corner, a few pixels larger only where the layout could
// not take the screen's own size.
function assertCrisp(shown, what) {
  const { cellWidth, cellHeight } = shown.scale;
  for (const [pixels, screen] of [[shown.pixels[0], 80 * cellWidth], [shown.pixels[1], 25 * cellHeight]]) {
    assert.ok(pixels >= screen && pixels < screen + 8 * shown.ratio, `${what}: ${pixels} pixels for ${screen}`);
  }
  const whole = (css) => Math.abs(css * shown.ratio - Math.round(css * shown.ratio)) < 1e-3;
  assert.ok(Math.abs(shown.css[0] * shown.ratio - shown.pixels[0]) < 1e-3, `${what}: ${shown.css[0]} css px`);
  assert.ok(Math.abs(shown.css[1] * shown.ratio - shown.pixels[1]) < 1e-3, `${what}: ${shown.css[1]} css px`);
  assert.ok(whole(shown.left) && whole(shown.top), `${what}: starts on a device pixel, ${shown.left}, ${shown.top}`);
}

const kScales = [
  // A phone upright: a sharp cell of whole device pixels that fills the width.
  { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }, whole: false,
    check: (shown) => shown.css[0] >= 0.9 * shown.view[0] && shown.scale.cellWidth === 14 },
  // The same phone on its side: the screen shrinks so that the menu's buttons stay in view.
  { viewport: { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 },
    check: (shown) => shown.buttonsBottom <= shown.view[1] && shown.bottom <= shown.view[1] },
  // 1.25: two device pixels per screen pixel, so both lines of a double rule are as thick.
  { viewport: { width: 1440, height: 900, deviceScaleFactor: 1.25 }, whole: true,
    check: (shown) => shown.scale.cellWidth === 16 },
  // 2 in a wide, low window: the screen takes most of the room, not 44% of the width.
  { viewport: { width: 1440, height: 790, deviceScaleFactor: 2 },
    check: (shown) => shown.css[0] >= 0.6 * shown.view[0] && shown.buttonsBottom <= shown.view[1] },
];

test('the scale is chosen in device pixels and the buttons stay in view', async () => {
  for (const { viewport, whole, check } of kScales) {
    const what = `${viewport.width}x${viewport.height}@${viewport.deviceScaleFactor}`;
    const page = await openReader(session, 'issue8', { viewport });
    await press(page, [' ', 'End']);
    const shown = await measure(page);
    assertCrisp(shown, what);
    if (whole !== undefined) assert.equal(shown.scale.whole, whole, what);
    assert.ok(check(shown), `${what}: ${JSON.stringify(shown)}`);
    await page.close();
  }
});

test('a double rule is drawn with lines of one thickness at 1.25', async () => {
  const page = await openReader(session, 'issue8', { viewport: { width: 1440, height: 900, deviceScaleFactor: 1.25 } });
  await press(page, [' ', 'End']);
  const { glyphs } = await screenOf(page);
  const cell = glyphs.findIndex((glyph, i) => glyph === 0xcd && i >= 80); // ═ on the menu's rule
  assert.ok(cell > 0);
  const runs = await page.evaluate((cell) => {
    const canvas = document.getElementById('screen');
    const { cellWidth, cellHeight } = window.brugnafo.scale();
    const x = (cell % 80) * cellWidth + 1;
    const y0 = Math.floor(cell / 80) * cellHeight;
    const column = canvas.getContext('2d').getImageData(x, y0, 1, cellHeight).data;
    const background = column.slice(0, 3).join();
    const lengths = [];
    let run = 0;
    for (let y = 0; y < cellHeight; ++y) {
      const lit = column.slice(4 * y, 4 * y + 3).join() !== background;
      if (lit) run += 1;
      else if (run) {
        lengths.push(run);
        run = 0;
      }
    }
    if (run) lengths.push(run);
    return lengths;
  }, cell);
  assert.equal(runs.length, 2, `two lines: ${runs}`);
  assert.equal(runs[0], runs[1]);
  await page.close();
});

test('a rotation refits the screen, whatever the screen shown', async () => {
  const page = await openReader(session, 'issue10',
    { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 } });
  const upright = await measure(page);
  await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
  await page.waitForFunction((width) => document.getElementById('screen').width !== width, {}, upright.pixels[0]);
  const onTitle = await measure(page);
  assertCrisp(onTitle, 'landscape');
  assert.ok(onTitle.buttonsBottom <= onTitle.view[1]);
  await press(page, [' ']);
  const inViewer = await measure(page);
  assert.deepEqual(inViewer.pixels, onTitle.pixels, 'the viewer keeps the size of the title');
  assert.ok(inViewer.buttonsBottom <= inViewer.view[1]);
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
  await page.waitForFunction((width) => document.getElementById('screen').width === width, {}, upright.pixels[0]);
  await page.close();
});

test('after Esc only live controls show, and Ricomincia takes the printout away', async () => {
  const page = await openReader(session, 'issue8');
  await press(page, [' ', 'p']);
  await page.waitForFunction(() => !document.getElementById('printed').hidden);
  await press(page, ['End', 'Esc']);
  await page.waitForFunction(() => window.brugnafo.state === 'ended');
  const visibleKeys = () => page.$$eval('#touch button', (buttons) =>
    buttons.filter((button) => getComputedStyle(button).visibility === 'visible').map((b) => b.textContent));
  assert.deepEqual(await visibleKeys(), []);
  await page.click('#restart');
  await page.evaluate(() => window.brugnafo.whenIdle());
  assert.equal(await page.$eval('#printed', (panel) => panel.hidden), true);
  assert.deepEqual(await visibleKeys(), ['Batti un tasto']);
  await page.close();
});

// Pages of a PDF as Chromium writes them.
const pageCount = (pdf) => Buffer.from(pdf).toString('latin1').match(/\/Type\s*\/Page\b/g).length;

test('printing gives one sheet per page of the printout, as its form feeds end them', async () => {
  const page = await openReader(session, 'issue8');
  const keys = [' ', 'End', 't', 'p']; // T is the longest text
  await press(page, keys);
  await page.waitForFunction(() => window.brugnafo.prints.length === 1);
  const printer = oracle('issue8', keys).printer;
  const formFeeds = printer.filter((byte) => byte === 12).length;
  assert.ok(formFeeds >= 5, `${formFeeds} pages`);
  const pdf = await page.pdf({ format: 'A4' });
  assert.equal(pageCount(pdf), formFeeds);
  const font = await page.evaluate(() => {
    const sheet = document.querySelector('#printout .sheet');
    return [sheet.textContent.split('\n').every((line) => line.length <= 80), getComputedStyle(sheet).fontFamily];
  });
  assert.deepEqual(font, [true, 'monospace']);
  await page.close();
});

test('printing with no printout ready says there is nothing to print', async () => {
  const page = await openReader(session, 'issue8');
  const pdf = await page.pdf({ format: 'A4' });
  assert.equal(pageCount(pdf), 1);
  await page.emulateMediaType('print');
  const shown = await page.$eval('#no-printout', (text) => [getComputedStyle(text).display, text.textContent]);
  assert.equal(shown[0], 'block');
  assert.match(shown[1], /nessuna stampa pronta/);
  assert.equal(await page.$eval('main', (main) => getComputedStyle(main).display), 'none');
  await page.close();
});

test('a long print job lets the page paint its progress and answer meanwhile', async () => {
  const lines = Array.from({ length: 200000 }, (_, i) => `riga ${i + 1} di un testo lungo da stampare`);
  const disk = diskCopy('issue8', (dir) => writeFileSync(join(dir, '00'), `${lines.join('\r\n')}\r\n`));
  try {
    const page = await openReader(session, 'issue8');
    await openFolder(page, disk.dir);
    await press(page, [' ']);
    // A message loop of the page's own notes, at the first turn the page gets in each pause of
    // the job, how many pauses it has made and what its progress panel says. Its next message is always posted before
    // the job resumes, so each pause, however many the job makes, shows whether the page
    // answered in it (a timer would not tell: the browser may run the job's resume first).
    await page.evaluate(() => {
      window.turns = [];
      const panel = document.getElementById('printing');
      const note = () => {
        const pause = window.brugnafo.printProgress || 0;
        if (window.turns.at(-1)?.pause !== pause) {
          window.turns.push({ pause, shown: panel.hidden ? '' : panel.textContent });
        }
        if (window.brugnafo.prints.length === 0) channel.port2.postMessage(0);
      };
      const channel = new MessageChannel();
      channel.port1.onmessage = note;
      note();
    });
    await page.keyboard.press('p');
    await page.waitForFunction(() => window.brugnafo.prints.length === 1, { timeout: 60000 });
    const seen = await page.evaluate(() => ({
      pauses: window.brugnafo.printProgress || 0, turns: window.turns,
      indicator: window.brugnafo.rowsWhilePrinting?.some((row) => row.includes('Stampo')),
      panel: document.getElementById('printing').hidden,
    }));
    assert.ok(seen.pauses >= 1, 'the job of 200,000 lines never paused for the page');
    let kilobytes = 0;
    for (let pause = 1; pause <= seen.pauses; ++pause) {
      const turn = seen.turns.find((t) => t.pause === pause);
      assert.ok(turn, `the page had no turn in pause ${pause} of ${seen.pauses}`);
      const shown = /^Stampo\.\.\. (\d+) KB$/.exec(turn.shown);
      assert.ok(shown, `pause ${pause} showed "${turn.shown}"`);
      assert.ok(Number(shown[1]) > kilobytes, `pause ${pause}: ${shown[1]} KB after ${kilobytes} KB`);
      kilobytes = Number(shown[1]);
    }
    assert.deepEqual([seen.indicator, seen.panel], [true, true]);
    assert.equal(await page.evaluate(() => window.brugnafo.prints[0].split('\r\n').length > 200000), true);
    await page.close();
  } finally {
    disk.remove();
  }
});
