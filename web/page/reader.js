// The browser edition's page: the screen on a canvas, keys and touch buttons, tones, disks, printouts.
// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';

(function () {
  const kColumns = 80;
  const kRows = 25;
  const kCellWidth = 8;
  const kCellHeight = 16;
  const kWidth = kColumns * kCellWidth;
  const kHeight = kRows * kCellHeight;
  // VGA text blink: one cycle every 32 frames at the 70 Hz refresh, half of it shown.
  const kBlinkPhaseMs = (16 * 1000) / 70.086;
  const kBellHz = 800;
  const kBellSeconds = 0.1;
  const kVolume = 0.08;

  // Scan codes of the PC keyboard for keys without a character.
  const kScanCodes = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    F11: 133, F12: 134,
  };
  const kControlKeys = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
  const kExtended = 256;

  const edition = document.documentElement.dataset.edition;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(kWidth, kHeight);
  const pixels = new Uint32Array(image.data.buffer);
  const rowsRegion = document.getElementById('rows');
  const endPanel = document.getElementById('ended');
  const restartButton = document.getElementById('restart');
  const printPanel = document.getElementById('printed');
  const printout = document.getElementById('printout');
  const touchPanel = document.getElementById('touch');
  const soundSwitch = document.getElementById('sound');
  const folderInput = document.getElementById('folder');
  // Set here, not in the page: the attribute is no standard HTML, the property is what browsers read.
  folderInput.webkitdirectory = true;
  const diskName = document.getElementById('disk-name');

  const cells = new Uint8Array(kColumns * kRows * 2);
  const drawn = new Int32Array(kColumns * kRows).fill(-1);
  let colours = new Uint32Array(16);
  const byteOfCodePoint = new Map();

  let keys = [];
  let wake = null; // the suspended program's continuation
  let wakeTimer = 0;
  let waitingForKey = false;
  let restart = false;
  let endWake = null;
  let blinkHidden = false;
  let blinkTimer = 0;
  let pendingFolder = null;
  let folderCount = 0;
  let directory = '/disk';
  let audio = null;
  let idleWaiters = [];
  let lastPrintUrl = null;
  let fileSystem = null;

  // What the tests read: the screen model, the frames, the tones and the printouts.
  const probe = {
    edition,
    frames: 0,
    starts: 0,
    lastFrameAt: 0,
    titleDrawnAt: 0,
    tones: [],
    sounded: 0, // tones handed to WebAudio
    audioState: () => (audio ? audio.state : 'none'),
    prints: [],
    state: 'loading',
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
      return rowLines.map((line) => line.textContent);
    },
    // Resolves once the program waits for a key with none queued.
    whenIdle() {
      if ((waitingForKey && keys.length === 0) || probe.state === 'ended') return Promise.resolve();
      return new Promise((resolve) => idleWaiters.push(resolve));
    },
    // The files of the disk being read, with their lengths.
    diskFiles() {
      if (!fileSystem) return {};
      const files = {};
      for (const name of fileSystem.readdir(directory)) {
        if (name !== '.' && name !== '..') files[name] = fileSystem.stat(`${directory}/${name}`).size;
      }
      return files;
    },
  };
  window.brugnafo = probe;

  function settleIdleWaiters() {
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const resolve of waiters) resolve();
  }

  // ---- Screen ----------------------------------------------------------------------------

  function paintCell(index, glyph, foreground, background) {
    const font = globalThis.brugnafoFont;
    const x0 = (index % kColumns) * kCellWidth;
    const y0 = Math.floor(index / kColumns) * kCellHeight;
    for (let y = 0; y < kCellHeight; ++y) {
      const bits = font[glyph * kCellHeight + y];
      let at = (y0 + y) * kWidth + x0;
      for (let x = 0; x < kCellWidth; ++x) {
        pixels[at++] = bits & (0x80 >> x) ? foreground : background;
      }
    }
  }

  // Paints the cells that differ from what the canvas shows and copies only their rectangle.
  function draw() {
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
    probe.lastPainted = painted;
    if (bottom < 0) return;
    context.putImageData(image, 0, 0, left * kCellWidth, top * kCellHeight,
      (right - left + 1) * kCellWidth, (bottom - top + 1) * kCellHeight);
    probe.frames += 1;
    probe.lastFrameAt = performance.now();
  }

  function anyBlinking() {
    for (let i = 1; i < cells.length; i += 2) if (cells[i] & 0x80) return true;
    return false;
  }

  function updateBlinkTimer() {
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

  // Whole-number scaling keeps every pixel square and crisp; below 640 pixels it shrinks to fit.
  function fitScreen() {
    const frame = document.getElementById('frame');
    const width = frame.clientWidth || window.innerWidth;
    const height = window.innerHeight - (touchPanel.hidden ? 0 : touchPanel.offsetHeight) - 96;
    const fit = Math.min(width / kWidth, Math.max(height, kHeight / 2) / kHeight);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = `${kWidth * scale}px`;
    canvas.style.height = `${kHeight * scale}px`;
  }

  // ---- Keys --------------------------------------------------------------------------------

  function keyCode(event) {
    // AltGr types characters (Ctrl+Alt on some systems); Ctrl or Meta alone are the browser's.
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const typing = altGraph || (event.ctrlKey && event.altKey);
    if (!typing && (event.ctrlKey || event.metaKey)) return -1;
    if (event.key in kScanCodes) return event.altKey ? kExtended : kExtended + kScanCodes[event.key];
    if (event.key in kControlKeys) return kControlKeys[event.key];
    const points = Array.from(event.key);
    if (points.length !== 1) return -1; // Shift, Dead, Unidentified and the like
    if (event.altKey && !typing) return kExtended; // Alt with a character: an extended key
    const byte = byteOfCodePoint.get(points[0].codePointAt(0));
    return byte === undefined ? -1 : byte;
  }

  // The key code a keydown event with these properties gives the reader (-1: none).
  probe.keyCodeOf = (init) => keyCode(new KeyboardEvent('keydown', init));

  function queueKey(code) {
    startAudio();
    if (probe.state === 'ended' || code < 0) return;
    keys.push(code);
    probe.keyQueuedAt = performance.now();
    if (wake) wakeNow();
  }

  function onKeyDown(event) {
    const target = event.target;
    if (target instanceof HTMLButtonElement || target instanceof HTMLInputElement) return;
    const code = keyCode(event);
    if (code < 0) return;
    event.preventDefault();
    probe.keyEventAt = event.timeStamp;
    queueKey(code);
  }

  // Buttons for the keys the screen shown needs, for touch screens.
  const kTouchKeys = {
    up: kExtended + 72, down: kExtended + 80, home: kExtended + 71, end: kExtended + 79,
    esc: 27, enter: 13, p: 'p'.charCodeAt(0),
  };

  function buildTouchPanel() {
    const letters = document.getElementById('touch-letters');
    for (let code = 65; code <= 86; ++code) {
      const button = document.createElement('button');
      button.textContent = String.fromCharCode(code);
      button.dataset.key = String(code);
      letters.appendChild(button);
    }
    for (const button of touchPanel.querySelectorAll('button[data-name]')) {
      button.dataset.key = String(kTouchKeys[button.dataset.name]);
    }
    if (edition !== 'issue8') touchPanel.querySelector('[data-name="p"]').remove();
    touchPanel.addEventListener('pointerdown', (event) => {
      const button = event.target.closest('button[data-key]');
      if (!button) return;
      event.preventDefault(); // the focus stays on the screen
      queueKey(Number(button.dataset.key));
    });
    const touch = matchMedia('(pointer: coarse)').matches || location.search.includes('touch=1');
    touchPanel.hidden = !touch;
  }

  // The group of buttons that fits the screen: the menu's letters, the viewer's keys, or a key.
  function updateTouchPanel(rows) {
    if (touchPanel.hidden) return;
    const top = rows[0] || '';
    const screen = top.includes('BRUGNAFO') && top.includes('Esc') ? 'menu'
      : top.startsWith('Funzione di visualizzazione') ? 'viewer' : 'key';
    touchPanel.dataset.screen = screen;
  }

  // ---- Sound -------------------------------------------------------------------------------

  // Browsers allow sound only after a gesture: the first key or touch starts it.
  function startAudio() {
    if (audio) {
      if (audio.state === 'suspended') audio.resume();
      return;
    }
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (AudioContext) audio = new AudioContext();
  }

  function squareWave(hz, seconds) {
    if (!audio || audio.state !== 'running' || !soundSwitch.checked || seconds <= 0) return;
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    gain.gain.value = kVolume;
    oscillator.connect(gain).connect(audio.destination);
    const start = audio.currentTime;
    oscillator.start(start);
    oscillator.stop(start + seconds);
    probe.sounded += 1;
  }

  // ---- Disks -------------------------------------------------------------------------------

  // Only the folder's own files count: the reader looks names up bare, as on the disk.
  async function takeFolder(files) {
    const chosen = [];
    for (const { name, file } of files) {
      if (!name || name === '.' || name === '..' || name.includes('/')) continue;
      chosen.push({ name, bytes: new Uint8Array(await file.arrayBuffer()) });
    }
    if (chosen.length === 0) return;
    pendingFolder = chosen;
    requestRestart();
  }

  function onFolderPicked() {
    const files = [];
    for (const file of folderInput.files) {
      const parts = (file.webkitRelativePath || file.name).split('/');
      if (parts.length <= 2) files.push({ name: parts[parts.length - 1], file });
    }
    folderInput.value = '';
    takeFolder(files);
  }

  function readEntries(directoryEntry) {
    return new Promise((resolve, reject) => {
      const all = [];
      const reader = directoryEntry.createReader();
      const next = () => reader.readEntries((batch) => {
        if (batch.length === 0) resolve(all);
        else {
          all.push(...batch);
          next();
        }
      }, reject);
      next();
    });
  }

  function fileOf(entry) {
    return new Promise((resolve, reject) => entry.file(resolve, reject));
  }

  async function onDrop(event) {
    event.preventDefault();
    const items = [...event.dataTransfer.items];
    const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    let fileEntries = entries.filter((entry) => entry.isFile);
    const folder = entries.find((entry) => entry.isDirectory);
    if (folder) fileEntries = (await readEntries(folder)).filter((entry) => entry.isFile);
    const files = [];
    for (const entry of fileEntries) files.push({ name: entry.name, file: await fileOf(entry) });
    if (files.length === 0) {
      for (const file of event.dataTransfer.files) files.push({ name: file.name, file });
    }
    takeFolder(files);
  }

  // ---- The program's side ------------------------------------------------------------------

  function wakeNow() {
    clearTimeout(wakeTimer);
    wakeTimer = 0;
    const resume = wake;
    wake = null;
    waitingForKey = false;
    if (probe.state !== 'ended') probe.state = 'running';
    if (resume) resume();
  }

  function requestRestart() {
    restart = true;
    keys = [];
    if (endWake) {
      const resume = endWake;
      endWake = null;
      endPanel.hidden = true;
      probe.state = 'running';
      resume();
    } else if (wake) {
      wakeNow();
    }
  }

  const page = {
    setTables(palette, codePoints) {
      colours = new Uint32Array(16);
      const bytes = new Uint8Array(colours.buffer);
      for (let colour = 0; colour < 16; ++colour) {
        // ImageData is RGBA in memory order.
        bytes.set([palette[3 * colour], palette[3 * colour + 1], palette[3 * colour + 2], 255], 4 * colour);
      }
      byteOfCodePoint.clear();
      for (let byte = 255; byte >= 1; --byte) byteOfCodePoint.set(codePoints[byte], byte);
      for (let byte = 32; byte < 127; ++byte) byteOfCodePoint.set(byte, byte);
      drawn.fill(-1);
    },
    sleep(milliseconds, resume) {
      wake = resume;
      if (keys.length > 0 || restart) {
        queueMicrotask(wakeNow);
        return;
      }
      probe.state = milliseconds < 0 ? 'waiting' : 'timed';
      waitingForKey = milliseconds < 0;
      if (!waitingForKey) wakeTimer = setTimeout(wakeNow, milliseconds);
      if (waitingForKey) {
        if (!probe.titleDrawnAt) probe.titleDrawnAt = performance.now();
        settleIdleWaiters();
      }
    },
    takeKey() {
      return keys.length > 0 ? keys.shift() : -1;
    },
    restartAsked() {
      return restart;
    },
    present(newCells, rowsText) {
      cells.set(newCells);
      draw();
      updateBlinkTimer();
      // Only rows whose text changed are touched, so a screen reader reads out just those.
      const rows = rowsText.split('\n');
      for (let row = 0; row < kRows; ++row) {
        if (rowLines[row].textContent !== rows[row]) rowLines[row].textContent = rows[row];
      }
      updateTouchPanel(rows);
    },
    tone(hz, seconds) {
      probe.tones.push({ hz, seconds });
      squareWave(hz, seconds);
    },
    bell() {
      probe.tones.push({ hz: kBellHz, seconds: kBellSeconds, bell: true, at: performance.now() });
      squareWave(kBellHz, kBellSeconds);
    },
    print(text) {
      probe.prints.push(text);
      if (lastPrintUrl) URL.revokeObjectURL(lastPrintUrl);
      lastPrintUrl = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
      const link = document.getElementById('download');
      link.href = lastPrintUrl;
      link.download = `${edition}-stampa.txt`;
      printout.textContent = text;
      printPanel.hidden = false;
      link.click();
    },
    diskDirectory(FS) {
      fileSystem = FS;
      probe.starts += 1;
      restart = false;
      keys = [];
      if (pendingFolder) {
        folderCount += 1;
        directory = `/folder${folderCount}`;
        FS.mkdir(directory);
        for (const { name, bytes } of pendingFolder) FS.writeFile(`${directory}/${name}`, bytes);
        diskName.textContent = `la tua cartella (${pendingFolder.length} file)`;
        pendingFolder = null;
      }
      return directory;
    },
    ended(status, resume) {
      endWake = resume;
      probe.state = 'ended';
      probe.status = status;
      keys = [];
      endPanel.hidden = false;
      restartButton.focus();
      settleIdleWaiters();
    },
  };

  // ---- Start -------------------------------------------------------------------------------

  const rowLines = [];
  for (let row = 0; row < kRows; ++row) {
    const line = document.createElement('div');
    rowsRegion.appendChild(line);
    rowLines.push(line);
  }
  canvas.width = kWidth;
  canvas.height = kHeight;
  buildTouchPanel();
  fitScreen();
  window.addEventListener('resize', fitScreen);
  document.addEventListener('keydown', onKeyDown);
  canvas.addEventListener('pointerdown', () => {
    startAudio();
    canvas.focus();
  });
  restartButton.addEventListener('click', () => {
    requestRestart();
    canvas.focus();
  });
  document.getElementById('print').addEventListener('click', () => window.print());
  folderInput.addEventListener('change', onFolderPicked);
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', onDrop);
  canvas.focus();

  window.Module = {
    brugnafoPage: page,
    canvas,
    print: () => {},
    printErr: (text) => console.warn(text),
    locateFile: (path) => path,
  };
})();
