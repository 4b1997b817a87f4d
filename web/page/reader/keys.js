// Keys: a key event as the program's key code (the PC's scan codes and CP437 bytes), queued.
// SPDX-License-Identifier: GPL-2.0-or-later

import { run, stopped, wakeNow } from './run.js';
import { startAudio } from './sound.js';
import { tell } from './watch.js';

// Scan codes of the PC keyboard for keys without a character.
const kScanCodes = {
  ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
  PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
  F1: 59, F2: 60, F3: 61, F4: 62, F7: 65, F8: 66, F9: 67, F10: 68,
};
const kControlKeys = { Escape: 27, Enter: 13 };
const kExtended = 256;
export const kDown = kExtended + 80;
export const kUp = kExtended + 72;
export const kHome = kExtended + 71;
export const kEnd = kExtended + 79;

const byteOfCodePoint = new Map();

// The CP437 byte of each code point, from the program's table of the 256.
export function setCodePoints(codePoints) {
  byteOfCodePoint.clear();
  for (let byte = 255; byte >= 1; --byte) byteOfCodePoint.set(codePoints[byte], byte);
  for (let byte = 32; byte < 127; ++byte) byteOfCodePoint.set(byte, byte);
}

// The key code the program gets for a key event, -1 for the keys the browser keeps: Tab,
// the function keys it uses (F5, F6, F11, F12), Backspace, and every Ctrl, Alt or Meta
// combination; AltGr, which types characters, goes to the program.
export function keyCode(event) {
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  const typing = altGraph || (event.ctrlKey && event.altKey);
  if (!typing && (event.ctrlKey || event.metaKey || event.altKey)) return -1;
  if (event.key in kScanCodes) return kExtended + kScanCodes[event.key];
  if (event.key in kControlKeys) return kControlKeys[event.key];
  const points = Array.from(event.key);
  if (points.length !== 1) return -1; // Shift, Tab, Dead, Unidentified and the like
  const byte = byteOfCodePoint.get(points[0].codePointAt(0));
  return byte === undefined ? -1 : byte;
}

export function queueKey(code) {
  startAudio();
  if (stopped() || code < 0) return;
  run.script = [];
  run.keys.push(code);
  tell('keyQueued');
  if (run.wake) wakeNow();
}

export function onKeyDown(event) {
  const code = keyCode(event);
  if (code < 0) return;
  event.preventDefault();
  tell('keyEvent', event.timeStamp);
  queueKey(code);
}
