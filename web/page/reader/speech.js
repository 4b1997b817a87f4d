// What a screen reader is given: the screen as sentences, without its box art, and what changed.
// SPDX-License-Identifier: GPL-2.0-or-later
import { textTitle } from './contents.js';
import { logoOnce } from './logo.js';
import { place } from './place.js';
import { kRows, shown } from './screen.js';
import { tell } from './watch.js';

const said = document.getElementById('said');

// A line without box art: frames, rules and blocks go, and so do runs of dashes.
export function clean(line) {
  return line.replace(/[\u2500-\u25ff]/g, ' ').replace(/([-=_*~#.])\1{2,}/g, ' ')
    .replace(/\s+/g, ' ').trim();
}

export function menuEntries(lines) {
  const entries = [];
  for (let row = 2; row < kRows; ++row) {
    const line = Array.from(lines[row] || '').join('');
    for (const half of [line.slice(0, 42), line.slice(42)]) {
      const match = clean(half).match(/^([A-V]) (.+)$/);
      if (match) entries.push({ letter: match[1], title: match[2] });
    }
  }
  return entries.sort((a, b) => a.letter.localeCompare(b.letter));
}

export function sentences(lines) {
  return lines.map(clean).filter((line) => line !== '').join('\n');
}

// What the screen says, as read on focus.
export function summary(kind, lines) {
  if (kind === 'viewer') {
    const title = textTitle(place.text);
    const head = title ? `Testo ${place.text}, ${title}` : 'Testo';
    return `${head}, righe da ${place.top} a ${place.top + 18}:\n${sentences(lines.slice(1, 20))}`;
  }
  if (kind === 'menu') {
    const entries = menuEntries(lines).map((entry) => `${entry.letter}: ${entry.title}`);
    return `Indice dei testi, una lettera per testo; Esc per finire. ${entries.join('; ')}.`;
  }
  return logoOnce(sentences(lines));
}

export function say(text) {
  said.textContent = text;
  tell('said', text);
}

// The status line and the help box, or the screen's prompt, when asked for.
export function sayStatus() {
  const rows = shown.rows;
  if (place.screen === 'viewer') say(sentences(rows.slice(20, 24)));
  else if (place.screen === 'menu') say(clean(rows[0]));
  else say(sentences(rows.slice(-3)));
}
