// The browser tests' probe: put in every page before its own scripts (harness.mjs), it is the
// reader page's watcher and shows what the tests read as window.brugnafo.
// SPDX-License-Identifier: GPL-2.0-or-later
(() => {
  let page = null; // the page's own state, as it hands it over at its start
  let waiters = [];
  const settle = () => {
    const resolving = waiters;
    waiters = [];
    for (const resolve of resolving) resolve();
  };
  const stopped = () => page.run.state === 'ended' || page.run.state === 'failed';

  const probe = {
    frames: 0,
    starts: 0,
    lastFrameAt: 0,
    titleDrawnAt: 0,
    tones: [],
    sounded: 0, // tones handed to WebAudio
    audioStates: [], // the audio context's states, its first and each change, in order
    prints: [],
    get edition() {
      return document.documentElement.dataset.edition;
    },
    get state() {
      return page ? page.run.state : 'loading';
    },
    get diskCount() {
      return page && page.mounted.count ? page.mounted.count : undefined;
    },
    audioState: () => (page ? page.audioState() : 'none'),
    cells() {
      const glyphs = [];
      const attrs = [];
      for (let i = 0; i < page.cells.length / 2; ++i) {
        glyphs.push(page.cells[2 * i]);
        attrs.push(page.cells[2 * i + 1]);
      }
      return { glyphs, attrs };
    },
    rows: () => page.shown.rows.slice(),
    // Resolves once the program waits for a key with none queued, or has stopped.
    whenIdle() {
      const run = page.run;
      if ((run.waitingForKey && run.keys.length === 0 && run.script.length === 0) || stopped()) {
        return Promise.resolve();
      }
      return new Promise((resolve) => waiters.push(resolve));
    },
    // The files of the disk being read, with their lengths.
    diskFiles() {
      const { fileSystem, directory } = page.mounted;
      if (!fileSystem) return {};
      const files = {};
      for (const name of fileSystem.readdir(directory)) {
        if (name !== '.' && name !== '..') files[name] = fileSystem.stat(`${directory}/${name}`).size;
      }
      return files;
    },
    // Every folder in the in-memory file system's root.
    folders() {
      const { fileSystem } = page.mounted;
      return fileSystem ? fileSystem.readdir('/').filter((name) => /^folder|^disk$/.test(name)) : [];
    },
    place: () => ({ ...page.place }),
    // The canvas's corner in device pixels of the page.
    get placedAt() {
      const box = document.getElementById('screen').getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      return [(box.left + window.scrollX) * ratio, (box.top + window.scrollY) * ratio];
    },
    scale: () => ({ ...page.scale }),
    // The key code a keydown event with these properties gives the reader (-1: none).
    keyCodeOf: (init) => page.keyCode(new KeyboardEvent('keydown', init)),
  };

  // What the page tells its watcher.
  globalThis.brugnafoWatcher = {
    opened(state) {
      page = state;
    },
    drawn(painted) {
      probe.lastPainted = painted;
      if (painted === 0) return;
      probe.frames += 1;
      probe.lastFrameAt = performance.now();
    },
    keyQueued() {
      probe.keyQueuedAt = performance.now();
    },
    keyEvent(timeStamp) {
      probe.keyEventAt = timeStamp;
    },
    tone(tone) {
      probe.tones.push(tone.bell ? { ...tone, at: performance.now() } : tone);
    },
    sounded() {
      probe.sounded += 1;
    },
    audioState(state) {
      probe.audioStates.push(state);
    },
    said(text) {
      probe.said = text;
    },
    printProgress(rows) {
      probe.printProgress = (probe.printProgress || 0) + 1;
      probe.rowsWhilePrinting = rows.slice();
    },
    printed(text) {
      probe.prints.push(text);
    },
    started() {
      probe.starts += 1;
    },
    waiting() {
      if (!probe.titleDrawnAt) probe.titleDrawnAt = performance.now();
      settle();
    },
    placeReached() {
      probe.placeReachedAt = performance.now();
    },
    failed(text) {
      probe.failure = text;
      settle();
    },
    ended(status) {
      probe.status = status;
      settle();
    },
  };
  window.brugnafo = probe;
})();
