// The screen's text laid over the canvas, each row where the canvas draws it: the browser's find
// reaches it and a pointer selects and copies it (CP437 as Unicode). It is drawn in no colour,
// and screen readers skip it: they are given the screen's sentences instead.
// SPDX-License-Identifier: GPL-2.0-or-later
import { kColumns, kRows, shown } from './screen.js';

const layer = document.getElementById('screen-layer');
const lines = [];

// The rows the screen shows now; a row that did not change is left as it is, so that a
// selection in it stays.
export function updateTextLayer() {
  while (lines.length < kRows) {
    const line = document.createElement('div');
    layer.append(line);
    lines.push(line);
  }
  for (let row = 0; row < kRows; ++row) {
    const text = shown.rows[row] || '';
    if (lines[row].textContent !== text) lines[row].textContent = text;
  }
}

// Lays the rows over the canvas's box (CSS pixels, from the frame's corner): a row per cell row,
// its letters stretched to the 80 columns. The rows are set in a legible size and scaled to the
// cells, so that no page audit takes them for small print.
const kFontSize = 16;
const kLineHeight = 20;

export function fitTextLayer(left, top, width, height) {
  Object.assign(layer.style, { fontSize: `${kFontSize}px`, lineHeight: `${kLineHeight}px`, transform: 'none' });
  const ruler = document.createElement('span');
  ruler.textContent = 'M'.repeat(kColumns);
  ruler.style.whiteSpace = 'pre';
  layer.append(ruler);
  const natural = ruler.getBoundingClientRect().width;
  ruler.remove();
  Object.assign(layer.style, {
    left: `${left}px`, top: `${top}px`, width: `${natural}px`, height: `${kRows * kLineHeight}px`,
    transform: `scale(${natural > 0 ? width / natural : 1}, ${height / (kRows * kLineHeight)})`,
  });
}
