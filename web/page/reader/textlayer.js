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
// its letters stretched to the 80 columns.
export function fitTextLayer(left, top, width, height) {
  const rowHeight = height / kRows;
  Object.assign(layer.style, {
    left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px`,
    fontSize: `${rowHeight * 0.75}px`, lineHeight: `${rowHeight}px`,
  });
  const ruler = document.createElement('span');
  ruler.textContent = 'M'.repeat(kColumns);
  ruler.style.whiteSpace = 'pre';
  layer.append(ruler);
  const natural = ruler.getBoundingClientRect().width;
  ruler.remove();
  layer.style.setProperty('--stretch', natural > 0 ? String(width / natural) : '1');
}
