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
const waitForAudio = (page, state) =>
  page.waitForFunction((wanted) => window.brugnafo.audioState() === wanted, { polling: 10 }, state);

test('the audio context is suspended while no tone sounds and resumed for the next tone', async () => {
  const page = await openReader(session, 'issue10');
  assert.equal(await audioState(page), 'none');
  await press(page, [' ']); // the first key: the audio may start, and rests while nothing sounds
  await waitForAudio(page, 'suspended');
  const heard = await page.evaluate(() => window.brugnafo.sounded);
  await press(page, ['ArrowUp']); // at the top of the opening text: the bound tone
  await page.waitForFunction((before) => window.brugnafo.sounded === before + 1, { polling: 10 }, heard);
  assert.equal(await audioState(page), 'running', 'the tone woke the audio');
  await waitForAudio(page, 'suspended');
  await press(page, ['ArrowUp']);
  await page.waitForFunction((before) => window.brugnafo.sounded === before + 2, { polling: 10 }, heard);
  await waitForAudio(page, 'suspended');
  await page.close();
});
