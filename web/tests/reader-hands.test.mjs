// The reader in a reader's hands: a phone either way up, each canvas pixel a device pixel, the
// screen's text found by the browser and selected by a pointer, deep links that name nothing,
// the way to the archive's page of the place and back, and the page with JavaScript off.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { AxePuppeteer } from '@axe-core/puppeteer';
import {
  startSession, openReader, press, screenOf, oracle, screenDifferences, rowsOf,
} from './reader.mjs';
import { isLogoFragment } from '../page/reader/logo.js';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.close(); });

const kPortrait = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const kLandscape = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function axeViolations(page) {
  const { violations } = await new AxePuppeteer(page).analyze();
  return violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`);
}

const screenBox = (page) => page.evaluate(() => {
  const box = document.getElementById('screen').getBoundingClientRect();
  const keys = [...document.querySelectorAll('#touch button')]
    .filter((button) => getComputedStyle(button).visibility === 'visible')
    .map((button) => button.getBoundingClientRect());
  return {
    left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height,
    view: [innerWidth, innerHeight], keys: keys.map((key) => [key.left, key.top, key.right, key.bottom]),
  };
});

// The pixels the page shows where the canvas is (a screenshot in device pixels) against the
// canvas's own: how many differ.
async function pixelsOtherThanDrawn(page) {
  const box = await screenBox(page);
  const shot = await page.screenshot({
    clip: { x: box.left, y: box.top, width: box.width, height: box.height }, encoding: 'base64',
    // As the page is, in its own viewport: a larger one would lay it out again.
    captureBeyondViewport: false,
  });
  return page.evaluate(async (png) => {
    const picture = new Image();
    picture.src = `data:image/png;base64,${png}`;
    await picture.decode();
    const canvas = document.getElementById('screen');
    if (picture.naturalWidth !== canvas.width || picture.naturalHeight !== canvas.height) {
      return `${picture.naturalWidth}x${picture.naturalHeight} shown for ${canvas.width}x${canvas.height}`;
    }
    const scratch = document.createElement('canvas');
    scratch.width = canvas.width;
    scratch.height = canvas.height;
    const context = scratch.getContext('2d');
    context.drawImage(picture, 0, 0);
    const shown = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const drawn = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differ = 0;
    for (let at = 0; at < drawn.length; at += 4) {
      if (shown[at] !== drawn[at] || shown[at + 1] !== drawn[at + 1] || shown[at + 2] !== drawn[at + 2]) differ += 1;
    }
    return differ;
  }, shot);
}

test('on a phone either way up the screen takes the room, keys beside it sideways, each pixel a device pixel', async () => {
  const cases = [
    { viewport: kPortrait, check: (box) => box.width >= 0.9 * box.view[0] },
    { viewport: kLandscape, check: (box) => box.height >= 0.9 * box.view[1] &&
      box.keys.every(([left]) => left >= box.right) },
    { viewport: { width: 1440, height: 900, deviceScaleFactor: 1.25 }, check: () => true },
    { viewport: { width: 1280, height: 800, deviceScaleFactor: 1.5 }, check: () => true },
  ];
  for (const { viewport, check } of cases) {
    const what = `${viewport.width}x${viewport.height}@${viewport.deviceScaleFactor}`;
    const page = await openReader(session, 'issue10', { viewport });
    // The presentation and the menu: neither blinks, so the canvas holds still.
    for (const keys of [[' '], ['End']]) {
      await press(page, keys);
      assert.equal((await screenOf(page)).attrs.some((attr) => attr & 0x80), false);
      const box = await screenBox(page);
      assert.ok(check(box), `${what}: ${JSON.stringify(box)}`);
      assert.ok(box.keys.length > 0 && box.keys.every(([, , right, bottom]) => right <= box.view[0] &&
        bottom <= box.view[1]), `${what}: the keys in view`);
      assert.equal(await pixelsOtherThanDrawn(page), 0, `${what}: pixels other than drawn`);
    }
    assert.deepEqual(await axeViolations(page), [], what);
    await page.close();
  }
});

test('the browser\'s find finds the screen\'s words, and a selection of a row copies its text', async () => {
  const page = await openReader(session, 'issue10');
  await press(page, [' ', 'Down', 'Down']);
  const rows = await rowsOf(page);
  const layerRows = () => page.$$eval('#screen-layer > div', (lines) => lines.map((line) => line.textContent));
  assert.deepEqual(await layerRows(), rows);
  // A word of the lowest line of the text that has one, found as a reader finds it.
  const word = rows.slice(1, 20).map((line) => line.split(/[^\p{L}]+/u).filter((w) => w.length >= 5).pop())
    .filter(Boolean).pop();
  assert.ok(word, rows.join('\n'));
  const found = await page.evaluate((word) => {
    getSelection().removeAllRanges();
    const hit = window.find(word, true);
    const selection = getSelection();
    return { hit, text: selection.toString(),
      inLayer: Boolean(selection.anchorNode && selection.anchorNode.parentElement.closest('#screen-layer')) };
  }, word);
  assert.deepEqual(found, { hit: true, text: word, inLayer: true });

  // A pointer dragged along a row, from its first letter to its last, selects that row's text.
  const row = rows.findIndex((line, i) => i > 0 && i < 20 && line.trim().length > 30);
  const line = rows[row];
  const first = line.search(/\S/);
  const last = line.trimEnd().length - 1;
  const at = (column) => page.$eval('#screen', (canvas, row, column) => {
    const box = canvas.getBoundingClientRect();
    const { cellWidth, cellHeight, ratio } = window.brugnafo.scale();
    return { x: box.left + ((column + 0.5) * cellWidth) / ratio, y: box.top + ((row + 0.5) * cellHeight) / ratio };
  }, row, column);
  const from = await at(first);
  const to = await at(last);
  await page.mouse.move(from.x - 2, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.move(to.x + 3, to.y);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => getSelection().toString()), line.slice(first, last + 1));
  // The keys still go to the screen, and the selection stays on the rows that did not change.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  // What a screen reader hears is the screen's description, not the layer.
  const layer = await page.$('#screen-layer');
  assert.equal(await page.accessibility.snapshot({ root: layer, interestingOnly: false }), null);
  assert.deepEqual(await axeViolations(page), []);
  await press(page, ['Down']);
  assert.deepEqual(await layerRows(), await rowsOf(page), 'in step after a Down');
  const expected = oracle('issue10', [' ', 'Down', 'Down', 'Down']);
  assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
  await page.close();
});

test('a light desk gets a light page around the screen, which keeps its colours', async () => {
  for (const [scheme, background] of [['light', 'rgb(242, 242, 238)'], ['dark', 'rgb(0, 0, 0)']]) {
    const page = await session.browser.newPage();
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    await page.goto(`${session.server.url}/issue8/#Z`);
    await page.waitForFunction(() => window.brugnafo && window.brugnafo.state !== 'loading', { timeout: 15000 });
    await page.evaluate(() => window.brugnafo.whenIdle());
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), background);
    assert.deepEqual(await axeViolations(page), [], `${scheme}, the title with its notice`);
    await press(page, [' ', 'End', 'c', 'p']);
    await page.waitForFunction(() => !document.getElementById('printed').hidden);
    const expected = oracle('issue8', [' ', 'End', 'c', 'p']);
    assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '', scheme);
    assert.equal(await pixelsOtherThanDrawn(page), 0, scheme);
    assert.deepEqual(await axeViolations(page), [], `${scheme}, a text and its printout`);
    await page.close();
  }
});

test('the title screen is described with its logo said once', async () => {
  for (const edition of ['issue8', 'issue10']) {
    const page = await openReader(session, edition);
    const words = (await page.$eval('#screen-text', (text) => text.textContent)).split(/\s+/);
    assert.deepEqual(words.filter(isLogoFragment), edition === 'issue10' ? ['BRUGNAFO'] : [], edition);
    assert.ok(words.includes('NUMERO'), edition);
    await page.close();
  }
});

test('a deep link that names nothing says so on the title screen, until a key is typed', async () => {
  const title = oracle('issue10', []);
  for (const [hash, said] of [['#Z', 'Testo Z non presente nel numero 10'],
    ['#C/abc', 'Riga abc non presente nel testo C del numero 10'],
    ['#%3Cb%3E', 'Testo <b> non presente nel numero 10'], ['#C', ''], ['', '']]) {
    const page = await openReader(session, 'issue10', { query: hash });
    if (said) {
      assert.equal(screenDifferences(await screenOf(page), title, title.codePoints), '', hash);
      assert.deepEqual(await page.$eval('#link-notice', (notice) =>
        [notice.textContent, notice.getAttribute('role'), notice.children.length,
          getComputedStyle(notice.closest('.keys')).visibility]), [said, 'status', 0, 'visible'], hash);
      assert.deepEqual(await axeViolations(page), [], hash);
      await press(page, [' ']);
    }
    assert.equal(await page.$eval('#link-notice', (notice) => notice.textContent), '', hash);
    await page.close();
  }
});

test('the reader links the archive\'s page of its place, which leads back to the same place', async () => {
  const page = await openReader(session, 'issue10', { query: '#M/120' });
  assert.equal(await page.$eval('#archive-page', (a) => a.getAttribute('href')), '../numero10/M.html#L120');
  assert.match(await page.$eval('#archive-page', (a) => a.getAttribute('aria-label')), /^Nell’archivio: il testo M, .+, alla riga 120$/);
  await Promise.all([page.waitForNavigation(), page.click('#archive-page')]);
  assert.equal(new URL(page.url()).pathname, '/numero10/M.html');
  assert.equal(await page.$eval('#L120', (span) => span.matches(':target')), true);
  assert.equal(await page.$eval('a.reader', (a) => a.getAttribute('href')), '../issue10/#M/120');
  await Promise.all([page.waitForNavigation(), page.click('a.reader')]);
  await page.waitForFunction(() => window.brugnafo && window.brugnafo.placeReachedAt, { timeout: 15000 });
  await page.evaluate(() => window.brugnafo.whenIdle());
  assert.deepEqual(await page.evaluate(() => [window.brugnafo.place().text, window.brugnafo.place().top]), ['M', 120]);
  await press(page, ['End']);
  assert.equal(await page.$eval('#archive-page', (a) => a.getAttribute('href')), '../numero10/');
  await page.close();
});

test('with JavaScript off the reader page has no dead control, and #C leads to text C\'s page', async () => {
  const page = await session.browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(`${session.server.url}/issue8/#C`);
  const shown = await page.evaluate(() => {
    const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    return {
      controls: [...document.querySelectorAll('button, input, select, textarea')].filter(visible).length,
      links: [...document.querySelectorAll('a')].filter(visible).map((a) => a.getAttribute('href')),
    };
  });
  assert.equal(shown.controls, 0);
  assert.deepEqual(shown.links, ['../numero8/', '../', '../numero8/', '../numero8/C.html']);
  await Promise.all([page.waitForNavigation(), page.click('a[href="../numero8/C.html"]')]);
  assert.equal(new URL(page.url()).pathname, '/numero8/C.html');
  assert.ok(await page.$$eval('pre.text .l', (lines) => lines.length) > 19);
  await page.close();
});
