// Touch and mouse: the buttons under the screen, a tap on a menu line, swipes and the wheel.
// SPDX-License-Identifier: GPL-2.0-or-later
import { edition } from './edition.js';
import { kDown, kEnd, kHome, kUp, queueKey } from './keys.js';
import { place } from './place.js';
import { run } from './run.js';
import { canvas, kColumns, kRows, scale, shown } from './screen.js';
import { startAudio } from './sound.js';
import { clean } from './speech.js';

const kTouchKeys = { up: kUp, down: kDown, home: kHome, end: kEnd, esc: 27, enter: 13, p: 112 };
const touchPanel = document.getElementById('touch');

export function buildTouchPanel() {
  const letters = document.getElementById('touch-letters');
  for (let code = 65; code <= 86; ++code) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = String.fromCharCode(code);
    button.dataset.key = String(code);
    button.setAttribute('aria-label', `Testo ${String.fromCharCode(code)}`);
    letters.appendChild(button);
  }
  for (const button of touchPanel.querySelectorAll('button[data-name]')) {
    button.dataset.key = String(kTouchKeys[button.dataset.name]);
  }
  if (edition !== 'issue8') touchPanel.querySelector('[data-name="p"]').remove();
  // A pointer leaves the focus on the screen; the click itself comes from any input.
  touchPanel.addEventListener('pointerdown', (event) => {
    if (event.target.closest('button[data-key]')) event.preventDefault();
  });
  touchPanel.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (button) queueKey(Number(button.dataset.key));
  });
}

export function labelLetterButtons(entries) {
  for (const button of touchPanel.querySelectorAll('#touch-letters button[data-key]')) {
    const letter = button.textContent;
    const entry = entries.find((item) => item.letter === letter);
    button.setAttribute('aria-label', entry ? `${letter}: ${entry.title}` : `Testo ${letter}`);
  }
}

// The group of buttons that fits the screen shown; none once the program has ended.
export function updateTouchPanel() {
  const kind = run.state === 'ended' ? 'none'
    : place.screen === 'menu' ? 'menu' : place.screen === 'viewer' ? 'viewer'
      : place.screen === 'loading' ? 'none' : 'key';
  touchPanel.dataset.screen = kind;
}

// A tap on a menu line opens its text; a swipe or the wheel scrolls the viewer by lines.
let gesture = null;
let wheelRest = 0;

// The canvas may be a little larger than the screen drawn in its corner: cells are counted
// from the corner, in the device pixels of the scale.
function cellAt(event) {
  const box = canvas.getBoundingClientRect();
  const { cellWidth, cellHeight, ratio } = scale;
  return {
    row: Math.min(kRows, Math.floor(((event.clientY - box.top) * ratio) / cellHeight) + 1),
    column: Math.min(kColumns, Math.floor(((event.clientX - box.left) * ratio) / cellWidth) + 1),
  };
}

function menuLetterAt(row, column, above = false) {
  const line = Array.from(shown.rows[row - 1] || '').join('');
  const half = column <= 42 ? line.slice(0, 42) : line.slice(42);
  const match = clean(half).match(/^([A-V]) \S/);
  // The blank row under an entry belongs to it.
  if (!match && !above && row > 1 && !clean(half)) return menuLetterAt(row - 1, column, true);
  return match ? match[1] : null;
}

function onPointerDown(event) {
  startAudio();
  canvas.focus({ preventScroll: true });
  gesture = { x: event.clientX, y: event.clientY, startY: event.clientY, at: event.timeStamp, moved: false };
}

function lineHeightCss() {
  return scale.cellHeight / scale.ratio;
}

function onPointerMove(event) {
  if (!gesture || event.pointerType === 'mouse') return;
  if (Math.abs(event.clientY - gesture.startY) > 8) gesture.moved = true;
  if (place.screen !== 'viewer') return;
  const step = lineHeightCss();
  while (Math.abs(event.clientY - gesture.y) >= step) {
    const up = event.clientY > gesture.y; // the finger drags the text down: earlier lines
    gesture.y += up ? step : -step;
    if (run.keys.length < 2) queueKey(up ? kUp : kDown);
  }
}

function onPointerUp(event) {
  if (!gesture) return;
  const moved = gesture.moved || Math.hypot(event.clientX - gesture.x, event.clientY - gesture.startY) > 8;
  gesture = null;
  if (moved || place.screen !== 'menu') return;
  const { row, column } = cellAt(event);
  const letter = menuLetterAt(row, column);
  if (letter) queueKey(letter.toLowerCase().charCodeAt(0));
}

function onWheel(event) {
  if (place.screen !== 'viewer') return;
  event.preventDefault();
  const step = event.deltaMode === 1 ? 1 : event.deltaMode === 2 ? kRows : lineHeightCss();
  wheelRest += event.deltaY;
  while (Math.abs(wheelRest) >= step) {
    const down = wheelRest > 0;
    wheelRest += down ? -step : step;
    if (run.keys.length < 2) queueKey(down ? kDown : kUp);
  }
}

// The screen's text layer lies over the canvas and takes its pointer: both are the screen. A
// press on the layer takes the focus off the canvas; the keys go back to it (a selection stays).
export function listenToPointer() {
  const layer = document.getElementById('screen-layer');
  layer.addEventListener('click', () => canvas.focus({ preventScroll: true }));
  for (const element of [canvas, layer]) {
    element.addEventListener('pointerdown', onPointerDown);
    element.addEventListener('pointermove', onPointerMove);
    element.addEventListener('pointerup', onPointerUp);
    element.addEventListener('pointercancel', () => { gesture = null; });
    element.addEventListener('wheel', onWheel, { passive: false });
  }
}
