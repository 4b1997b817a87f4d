// The screen on a canvas: the program's cells painted in the font, blinking, fitted to the room.
// SPDX-License-Identifier: GPL-2.0-or-later
import { tell } from './watch.js';

export const kColumns = 80;
export const kRows = 25;
const kFontWidth = 8;
const kFontHeight = 16;
// VGA text blink: one cycle every 32 frames at the 70 Hz refresh, half of it shown.
const kBlinkPhaseMs = (16 * 1000) / 70.086;
// Whole device pixels per screen pixel while that fills at least this share of the room.
const kWholeScaleShare = 2 / 3;

export const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
const frame = document.getElementById('frame');
const touchPanel = document.getElementById('touch');

// The screen as the program gave it: a glyph and an attribute byte per cell, and its rows as
// text (CP437 as Unicode).
export const cells = new Uint8Array(kColumns * kRows * 2);
export const shown = { rows: new Array(kRows).fill(''), once: false };
const drawn = new Int32Array(kColumns * kRows).fill(-1);
let colours = new Uint32Array(16);
let blinkHidden = false;
let blinkTimer = 0;

// The screen's size in device pixels: a cell of cellWidth x cellHeight.
export const scale = { cellWidth: kFontWidth, cellHeight: kFontHeight, whole: true, ratio: 1 };
// The cells are painted at the font's size; a larger scale copies them up with the nearest
// pixel, which, the cell being whole device pixels, is the same for every cell.
const kWidth = kColumns * kFontWidth;
const kHeight = kRows * kFontHeight;
const image = new ImageData(kWidth, kHeight);
const pixels = new Uint32Array(image.data.buffer);
const small = document.createElement('canvas');
small.width = kWidth;
small.height = kHeight;
const smallContext = small.getContext('2d', { alpha: false });
let fitted = false;

// The 16 colours as RGB triples; every cell is painted again.
export function setPalette(palette) {
  colours = new Uint32Array(16);
  const bytes = new Uint8Array(colours.buffer);
  for (let colour = 0; colour < 16; ++colour) {
    // ImageData is RGBA in memory order.
    bytes.set([palette[3 * colour], palette[3 * colour + 1], palette[3 * colour + 2], 255], 4 * colour);
  }
  drawn.fill(-1);
}

function paintCell(index, glyph, foreground, background) {
  const font = globalThis.brugnafoFont;
  const x0 = (index % kColumns) * kFontWidth;
  const y0 = Math.floor(index / kColumns) * kFontHeight;
  for (let y = 0; y < kFontHeight; ++y) {
    const bits = font[glyph * kFontHeight + y];
    let at = (y0 + y) * kWidth + x0;
    for (let x = 0; x < kFontWidth; ++x) pixels[at++] = bits & (0x80 >> x) ? foreground : background;
  }
}

// Paints the cells that differ from what the canvas shows and copies only their rectangle.
export function draw() {
  if (!fitted) return;
  let top = kRows;
  let bottom = -1;
  let painted = 0;
  let left = kColumns;
  let right = -1;
  for (let i = 0; i < kColumns * kRows; ++i) {
    const glyph = cells[2 * i];
    const attr = cells[2 * i + 1];
    const hidden = attr & 0x80 && blinkHidden ? 1 : 0;
    const key = glyph | (attr << 8) | (hidden << 16);
    if (drawn[i] === key) continue;
    drawn[i] = key;
    const background = colours[(attr >> 4) & 7];
    paintCell(i, glyph, hidden ? background : colours[attr & 15], background);
    painted += 1;
    const row = Math.floor(i / kColumns);
    const column = i % kColumns;
    top = Math.min(top, row);
    bottom = Math.max(bottom, row);
    left = Math.min(left, column);
    right = Math.max(right, column);
  }
  tell('drawn', painted);
  if (bottom < 0) return;
  const x = left * kFontWidth;
  const y = top * kFontHeight;
  const width = (right - left + 1) * kFontWidth;
  const height = (bottom - top + 1) * kFontHeight;
  const { cellWidth, cellHeight } = scale;
  if (cellWidth === kFontWidth) {
    context.putImageData(image, 0, 0, x, y, width, height);
  } else {
    smallContext.putImageData(image, 0, 0, x, y, width, height);
    context.imageSmoothingEnabled = false;
    context.drawImage(small, x, y, width, height, left * cellWidth, top * cellHeight,
      (right - left + 1) * cellWidth, (bottom - top + 1) * cellHeight);
  }
}

function anyBlinking() {
  for (let i = 1; i < cells.length; i += 2) if (cells[i] & 0x80) return true;
  return false;
}

export function updateBlinkTimer() {
  const needed = anyBlinking();
  if (needed && !blinkTimer) {
    blinkTimer = setInterval(() => {
      blinkHidden = !blinkHidden;
      draw();
    }, kBlinkPhaseMs);
  } else if (!needed && blinkTimer) {
    clearInterval(blinkTimer);
    blinkTimer = 0;
    blinkHidden = false;
  }
}

// The scale is chosen in device pixels: whole device pixels per screen pixel wherever that
// still fills most of the room, else each glyph drawn at a whole-pixel cell size of the
// device, the same for every cell. The room leaves the page's header and the buttons in view.
export function fitScreen() {
  const ratio = window.devicePixelRatio || 1;
  const header = document.querySelector('header');
  const width = frame.clientWidth || window.innerWidth;
  const taken = (header ? header.offsetHeight : 0) + touchPanel.offsetHeight + 40;
  const height = Math.max(window.innerHeight - taken, 100);
  const fit = Math.min((width * ratio) / (kColumns * kFontWidth),
    (height * ratio) / (kRows * kFontHeight));
  const whole = Math.floor(fit);
  let cellWidth;
  if (whole >= 1 && whole / fit >= kWholeScaleShare) cellWidth = whole * kFontWidth;
  else cellWidth = Math.max(4, Math.floor(fit * kFontWidth));
  const cellHeight = 2 * cellWidth;
  const changed = cellWidth !== scale.cellWidth || !fitted;
  Object.assign(scale, { cellWidth, cellHeight, whole: cellWidth % kFontWidth === 0, ratio });
  const cssWidth = (kColumns * cellWidth) / ratio;
  const cssHeight = (kRows * cellHeight) / ratio;
  canvas.style.width = `${cssWidth}px`;
  canvas.style.height = `${cssHeight}px`;
  // Centred on a device pixel boundary, so that no pixel is split.
  canvas.style.marginLeft = `${Math.max(0, Math.round(((width - cssWidth) / 2) * ratio)) / ratio}px`;
  if (changed && globalThis.brugnafoFont) {
    canvas.width = kColumns * cellWidth;
    canvas.height = kRows * cellHeight;
    fitted = true;
    drawn.fill(-1);
    draw();
  }
}
