// The names that tell a disk apart, from the program: this texts and the other issue's.
// SPDX-License-Identifier: GPL-2.0-or-later

export const contents = { other: '', extra: [], own: [], others: [] };

// The program's table: the other issue's name, the extra files, then 22 lines of this issue's
// texts and 22 of the other's, each a file name and a title apart by a tab.
export function setContents(text) {
  const lines = text.split('\n');
  const fields = (line) => line.split('\t');
  contents.other = fields(lines[0])[1];
  contents.extra = fields(lines[1]);
  const entry = (line) => ({ file: fields(line)[0], title: fields(line)[1] });
  contents.own = lines.slice(2, 24).map(entry);
  contents.others = lines.slice(24, 46).map(entry);
}

// The letter of a contents entry as the program numbers them: 1 to 22 are A to V, 23 the
// opening text ('00'); '' for none.
export function textOfEntry(entry) {
  if (entry === 23) return '00';
  return entry >= 1 && entry <= 22 ? String.fromCharCode(64 + entry) : '';
}

export function textTitle(text) {
  if (text === '00') return 'presentazione';
  const at = text ? text.charCodeAt(0) - 65 : -1;
  return at >= 0 && at < contents.own.length ? contents.own[at].title : '';
}
