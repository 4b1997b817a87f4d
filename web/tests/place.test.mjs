// Where the reader is, in Chromium: deep links reach the screen typing reaches, the address and
// the tab title follow the screen, Back from a text returns to the menu, a reload returns to the
// same place; and a tap, a swipe, the wheel and a click by script act as the keys would.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, openReader, press, screenOf, oracle, screenDifferences, waitIdle } from './reader.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

async function assertScreen(page, edition, keys, what) {
  const expected = oracle(edition, keys);
  assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '', what);
}

const downs = (count) => Array(count).fill('Down');

const kLinks = [
  { edition: 'issue10', hash: '#C', keys: [' ', 'End', 'c'] },
  { edition: 'issue10', hash: '#K/12', keys: [' ', 'End', 'k', ...downs(11)] },
  { edition: 'issue8', hash: '#T/120', keys: [' ', 'End', 't', ...downs(119)] },
  { edition: 'issue8', hash: '#menu', keys: [' ', 'End'] },
  { edition: 'issue8', hash: '#00/5', keys: [' ', ...downs(4)] },
  { edition: 'issue10', hash: '#V/2', keys: [' ', 'End', 'v', 'Down'] }, // the last letter
  { edition: 'issue8', hash: '#v', keys: [' ', 'End', 'v'] },
  { edition: 'issue10', hash: '#Z/3', keys: [] }, // no such text: the title
];

test('a deep link past the end of a text stops at its end', async () => {
  const page = await openReader(session, 'issue10', { query: '#C/5000' });
  const { top } = await page.evaluate(() => window.brugnafo.place());
  assert.ok(top > 20 && top < 5000, `line ${top} at the top`);
  // The Downs that moved the window, and the one that found the end and sounded the bound.
  const keys = [' ', 'End', 'c', ...downs(top)];
  await assertScreen(page, 'issue10', keys, 'at the end');
  const tones = await page.evaluate(() => window.brugnafo.tones.filter((tone) => !tone.bell)
    .map((tone) => [tone.hz, tone.seconds]));
  const expected = oracle('issue10', keys).tones;
  assert.ok(expected.length > 0, 'the bound sounds');
  assert.deepEqual(tones, expected);
  await page.close();
});

test('a deep link shows, cell for cell, the screen typing gets there', async () => {
  for (const { edition, hash, keys } of kLinks) {
    const page = await openReader(session, edition, { query: hash });
    await assertScreen(page, edition, keys, hash);
    const tones = await page.evaluate(() => window.brugnafo.tones.filter((tone) => !tone.bell)
      .map((tone) => [tone.hz, tone.seconds]));
    assert.deepEqual(tones, oracle(edition, keys).tones, `${hash}: the same tones on the way`);
    await page.close();
  }
});

test('the address and the tab title follow the screen; Back returns to the menu; reload stays', async () => {
  const page = await openReader(session, 'issue8');
  const where = () => page.evaluate(() => [location.hash, document.title]);
  assert.deepEqual(await where(), ['', 'BRUGNAFO numero 8: il lettore']);
  await press(page, [' ', 'End']);
  assert.deepEqual(await where(), ['#menu', 'Indice dei testi – BRUGNAFO numero 8']);
  await press(page, ['b', 'Down', 'Down']);
  assert.deepEqual(await where(), ['#B/3', 'IL FARO SPENTO – BRUGNAFO numero 8']);
  await press(page, ['Up']);
  assert.equal((await where())[0], '#B/2');
  await press(page, ['Home']);
  assert.equal((await where())[0], '#B');

  await press(page, ['Down', 'Down', 'Down']);
  await page.reload();
  await waitIdle(page);
  await assertScreen(page, 'issue8', [' ', 'End', 'b', 'Down', 'Down', 'Down'], 'after the reload');

  await page.goBack();
  await page.waitForFunction(() => location.hash === '#menu');
  await page.evaluate(() => window.brugnafo.whenIdle());
  await assertScreen(page, 'issue8', [' ', 'End'], 'Back');
  assert.equal((await where())[1], 'Indice dei testi – BRUGNAFO numero 8');
  await page.goForward();
  await page.waitForFunction(() => window.brugnafo.place().text === 'B');
  await page.evaluate(() => window.brugnafo.whenIdle());
  assert.equal((await where())[0], '#B/4');
  await assertScreen(page, 'issue8', [' ', 'End', 'b', 'Down', 'Down', 'Down'], 'Forward');
  await page.close();
});

// The centre of a screen cell, in page coordinates.
const cellCentre = (page, row, column) => page.$eval('#screen', (canvas, row, column) => {
  const box = canvas.getBoundingClientRect();
  return { x: box.left + ((column - 0.5) * box.width) / 80, y: box.top + ((row - 0.5) * box.height) / 25 };
}, row, column);

test('a tap on a menu line opens its text; a swipe and the wheel scroll by lines', async () => {
  const page = await openReader(session, 'issue10',
    { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 } });
  await press(page, [' ', 'End']);
  // D is in the left column of row 10, P in the right one.
  let at = await cellCentre(page, 10, 12);
  await page.touchscreen.tap(at.x, at.y);
  await page.evaluate(() => window.brugnafo.whenIdle());
  await assertScreen(page, 'issue10', [' ', 'End', 'd'], 'tap on D');
  await press(page, ['End']);
  at = await cellCentre(page, 13, 50); // the blank row under P belongs to it
  await page.touchscreen.tap(at.x, at.y);
  await page.evaluate(() => window.brugnafo.whenIdle());
  await assertScreen(page, 'issue10', [' ', 'End', 'd', 'End', 'p'], 'tap under P');

  // A swipe up of three lines is three Downs.
  const from = await cellCentre(page, 15, 40);
  const line = (await cellCentre(page, 2, 40)).y - (await cellCentre(page, 1, 40)).y;
  await page.touchscreen.touchStart(from.x, from.y);
  for (let step = 1; step <= 7; ++step) await page.touchscreen.touchMove(from.x, from.y - (step * line) / 2);
  await page.touchscreen.touchEnd();
  await page.evaluate(() => window.brugnafo.whenIdle());
  await assertScreen(page, 'issue10', [' ', 'End', 'd', 'End', 'p', ...downs(3)], 'swipe');
  await page.close();

  const desk = await openReader(session, 'issue10');
  await press(desk, [' ']);
  const centre = await cellCentre(desk, 10, 40);
  await desk.mouse.move(centre.x, centre.y);
  const lineHeight = (await cellCentre(desk, 2, 40)).y - (await cellCentre(desk, 1, 40)).y;
  await desk.mouse.wheel({ deltaY: 2 * lineHeight });
  await desk.evaluate(() => window.brugnafo.whenIdle());
  await assertScreen(desk, 'issue10', [' ', 'Down', 'Down'], 'wheel down');
  // Up past the top: as the key, with its tone at the end.
  await desk.mouse.wheel({ deltaY: -3 * lineHeight });
  await desk.evaluate(() => window.brugnafo.whenIdle());
  await assertScreen(desk, 'issue10', [' ', 'Down', 'Down', 'Up', 'Up', 'Up'], 'wheel up');
  const expected = oracle('issue10', [' ', 'Down', 'Down', 'Up', 'Up', 'Up']).tones;
  const tones = await desk.evaluate(() => window.brugnafo.tones.filter((tone) => !tone.bell)
    .map((tone) => [tone.hz, tone.seconds]));
  assert.deepEqual(tones, expected);
  await desk.close();
});

test('the buttons answer a click by script and Enter, as well as a tap', async () => {
  const page = await openReader(session, 'issue8');
  await page.$eval('#touch button[data-name="enter"]', (button) => button.click());
  await page.evaluate(() => window.brugnafo.whenIdle());
  await page.$eval('#touch button[data-name="down"]', (button) => button.click());
  await page.evaluate(() => window.brugnafo.whenIdle());
  await page.focus('#touch button[data-name="down"]');
  await page.keyboard.press('Enter');
  await page.evaluate(() => window.brugnafo.whenIdle());
  await assertScreen(page, 'issue8', [' ', 'Down', 'Down'], 'click and Enter');
  await page.close();
});
