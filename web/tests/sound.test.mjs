// The browser edition's audio rests between tones and wakes for the next one.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openReader, press, startSession } from './reader.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

const audioState = (page) => page.evaluate(() => window.brugnafo.audioState());
const audioStates = (page) => page.evaluate(() => window.brugnafo.audioStates.length);
// Waits until the audio context's states since the `from`th show it running and then
// suspended again: read from the page's record of every change, so that no state is missed
// however late this side looks.
const waitForRunThenRest = (page, from) => page.waitForFunction((first) => {
  const states = window.brugnafo.audioStates.slice(first);
  const running = states.indexOf('running');
  return running >= 0 && states.indexOf('suspended', running) > running;
}, {}, from);

test('the audio context is suspended while no tone sounds and resumed for the next tone', async () => {
  const page = await openReader(session, 'issue10');
  assert.equal(await audioState(page), 'none');
  await press(page, [' ']); // the first key: the audio may start, and rests while nothing sounds
  await waitForRunThenRest(page, 0);
  const heard = await page.evaluate(() => window.brugnafo.sounded);
  for (const tone of [1, 2]) {
    const from = await audioStates(page);
    assert.equal(await audioState(page), 'suspended', `before tone ${tone}`);
    await press(page, ['ArrowUp']); // at the top of the opening text: the bound tone
    await page.waitForFunction((before) => window.brugnafo.sounded === before, {}, heard + tone);
    await waitForRunThenRest(page, from); // the tone woke the audio, which rested after it
  }
  await page.close();
});
