// What the browser tests read as window.brugnafo: the screen model, the frames, tones and printouts.
// SPDX-License-Identifier: GPL-2.0-or-later
import { mounted } from './disk.js';
import { edition } from './edition.js';
import { keyCode } from './keys.js';
import { place } from './place.js';
import { run } from './run.js';
import { cells, kColumns, kRows, scale, shown } from './screen.js';
import { audioState, audioStates } from './sound.js';

export const probe = {
  edition,
  frames: 0,
  starts: 0,
  lastFrameAt: 0,
  titleDrawnAt: 0,
  tones: [],
  sounded: 0, // tones handed to WebAudio
  audioState: () => audioState(),
  audioStates,
  prints: [],
  get state() {
    return run.state;
  },
  get diskCount() {
    return mounted.count || undefined;
  },
  cells() {
    const glyphs = [];
    const attrs = [];
    for (let i = 0; i < kColumns * kRows; ++i) {
      glyphs.push(cells[2 * i]);
      attrs.push(cells[2 * i + 1]);
    }
    return { glyphs, attrs };
  },
  rows() {
    return shown.rows.slice();
  },
  // Resolves once the program waits for a key with none queued.
  whenIdle() {
    if ((run.waitingForKey && run.keys.length === 0 && run.script.length === 0) || run.state === 'ended' ||
        run.state === 'failed') {
      return Promise.resolve();
    }
    return new Promise((resolve) => run.idleWaiters.push(resolve));
  },
  // The files of the disk being read, with their lengths.
  diskFiles() {
    const { fileSystem, directory } = mounted;
    if (!fileSystem) return {};
    const files = {};
    for (const name of fileSystem.readdir(directory)) {
      if (name !== '.' && name !== '..') files[name] = fileSystem.stat(`${directory}/${name}`).size;
    }
    return files;
  },
  // Every folder in the in-memory file system's root.
  folders() {
    const { fileSystem } = mounted;
    return fileSystem ? fileSystem.readdir('/').filter((name) => /^folder|^disk$/.test(name)) : [];
  },
  place: () => ({ ...place }),
  scale: () => ({ ...scale }),
  // The key code a keydown event with these properties gives the reader (-1: none).
  keyCodeOf: (init) => keyCode(new KeyboardEvent('keydown', init)),
};
window.brugnafo = probe;
