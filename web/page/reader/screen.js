// The screen on a canvas: the program's cells painted in the font, blinking, fitted to the room.
// SPDX-License-Identifier: GPL-2.0-or-later
import { fitTextLayer } from './textlayer.js';
import { tell } from './watch.js';

export const kColumns = 80;
export const kRows = 25;
const kFontWidth = 8;
const kFontHeight = 16;
// VGA text blink: one cycle every 32 frames at the 70 Hz refresh, half of it shown.
const kBlinkPhaseMs = (16 * 1000) / 70.086;
// Whole device pixels per screen pixel while that fills at least this share of the room.
const kWholeScaleShare = 3 / 4;
// A phone held sideways: the screen as tall as the phone, the header and the keys beside it
// (reader.css has the same query), in at least this many CSS pixels.
const sideways = window.matchMedia('(orientation: landscape) and (max-height: 560px)');
const kSideRoom = 200;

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

// The layout counts in 64ths of a CSS pixel. A length of this many device pixels fits that
// count exactly when (64 / ratio) of them make a whole number of 64ths.
const kUnits = 64;
const fitsUnits = (devicePixels, ratio) => {
  const units = (devicePixels * kUnits) / ratio;
  return Math.abs(units - Math.round(units)) < 1e-6;
};

// The least number of device pixels from `devicePixels` on that the layout takes exactly.
function wholeLength(devicePixels, ratio) {
  for (let length = devicePixels; length < devicePixels + kUnits; ++length) {
    if (fitsUnits(length, ratio)) return length;
  }
  return devicePixels;
}

// A CSS length of `units` 64ths, written a little over so that neither rounding nor cutting
// takes it to the 64th below.
const cssUnits = (units, ratio) => `${(units + 0.1 / Math.max(ratio, 1)) / kUnits}px`;

// The least move right or down from `at` (in 64ths of a CSS pixel) to a whole device pixel.
function toWholePixel(at, ratio) {
  for (let move = 0; move < 16 * kUnits; ++move) {
    const device = ((at + move) * ratio) / kUnits;
    if (Math.abs(device - Math.round(device)) < 1e-6) return move;
  }
  return 0;
}

function cornerIn64ths() {
  const box = canvas.getBoundingClientRect();
  return [Math.round((box.left + window.scrollX) * kUnits), Math.round((box.top + window.scrollY) * kUnits)];
}

// The scale is chosen in device pixels: whole device pixels per screen pixel wherever that
// still fills most of the room, else each glyph drawn at a whole-pixel cell size of the
// device, the same for every cell. The room leaves the page's header and the buttons in view,
// or beside the screen on a phone held sideways. The canvas is sized and placed on whole
// device pixels, so that each of its pixels is one of the device's.
export function fitScreen() {
  const ratio = window.devicePixelRatio || 1;
  const header = document.querySelector('header');
  let width;
  let height;
  if (sideways.matches) {
    width = Math.max(window.innerWidth - kSideRoom - 16, 100);
    height = Math.max(window.innerHeight - 8, 100);
  } else {
    width = frame.clientWidth || window.innerWidth;
    const taken = (header ? header.offsetHeight : 0) + touchPanel.offsetHeight + 40;
    height = Math.max(window.innerHeight - taken, 100);
  }
  const fit = Math.min((width * ratio) / (kColumns * kFontWidth),
    (height * ratio) / (kRows * kFontHeight));
  const whole = Math.floor(fit);
  let cellWidth;
  if (whole >= 1 && whole / fit >= kWholeScaleShare) cellWidth = whole * kFontWidth;
  else cellWidth = Math.max(4, Math.floor(fit * kFontWidth));
  const cellHeight = 2 * cellWidth;
  const changed = cellWidth !== scale.cellWidth || !fitted;
  Object.assign(scale, { cellWidth, cellHeight, whole: cellWidth % kFontWidth === 0, ratio });
  // The canvas is a little larger than the screen where the layout could not take the screen's
  // own size exactly: the screen is drawn in its top left corner, on black.
  const deviceWidth = wholeLength(kColumns * cellWidth, ratio);
  const deviceHeight = wholeLength(kRows * cellHeight, ratio);
  const cssWidth = Math.round((deviceWidth * kUnits) / ratio);
  const cssHeight = Math.round((deviceHeight * kUnits) / ratio);
  canvas.style.width = cssUnits(cssWidth, ratio);
  canvas.style.height = cssUnits(cssHeight, ratio);
  document.documentElement.style.setProperty('--screen-width', cssUnits(cssWidth, ratio));
  // Centred (in the column of a phone held upright), then moved on to the next device pixel.
  canvas.style.marginLeft = '0px';
  canvas.style.marginTop = '0px';
  const [x, y] = cornerIn64ths();
  const centre = sideways.matches ? 0 : Math.max(0, Math.floor(((width * kUnits) - cssWidth) / 2));
  const left = centre + toWholePixel(x + centre, ratio);
  const top = toWholePixel(y, ratio);
  canvas.style.marginLeft = cssUnits(left, ratio);
  canvas.style.marginTop = cssUnits(top, ratio);
  fitTextLayer(left / kUnits, top / kUnits, (kColumns * cellWidth) / ratio, (kRows * cellHeight) / ratio);
  if (changed && globalThis.brugnafoFont) {
    canvas.width = deviceWidth;
    canvas.height = deviceHeight;
    fitted = true;
    drawn.fill(-1);
    draw();
  }
}
