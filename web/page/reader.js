// The browser edition's page: the screen on a canvas, keys and buttons, tones, disks, printouts.
// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';

(function () {
  const kColumns = 80;
  const kRows = 25;
  const kFontWidth = 8;
  const kFontHeight = 16;
  // VGA text blink: one cycle every 32 frames at the 70 Hz refresh, half of it shown.
  const kBlinkPhaseMs = (16 * 1000) / 70.086;
  const kBellHz = 800;
  const kBellSeconds = 0.1;
  const kVolume = 0.08;
  const kSuspendAfterMs = 250; // of silence, before the audio context is suspended
  // Whole device pixels per screen pixel while that fills at least this share of the room.
  const kWholeScaleShare = 2 / 3;
  // What a chosen disk may put in memory, read or unpacked.
  const kDiskBytesCap = 64 * 1024 * 1024;
  const kMegabyte = 1024 * 1024;

  // Scan codes of the PC keyboard for keys without a character.
  const kScanCodes = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F7: 65, F8: 66, F9: 67, F10: 68,
  };
  const kControlKeys = { Escape: 27, Enter: 13 };
  const kExtended = 256;
  const kDown = kExtended + 80;
  const kUp = kExtended + 72;
  const kHome = kExtended + 71;
  const kEnd = kExtended + 79;

  const edition = document.documentElement.dataset.edition;
  const number = edition.replace(/^issue/, '');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const frame = document.getElementById('frame');
  const loading = document.getElementById('loading');
  const screenText = document.getElementById('screen-text');
  const said = document.getElementById('said');
  const endPanel = document.getElementById('ended');
  const restartButton = document.getElementById('restart');
  const printPanel = document.getElementById('printed');
  const printingPanel = document.getElementById('printing');
  const printout = document.getElementById('printout');
  const touchPanel = document.getElementById('touch');
  const soundSwitch = document.getElementById('sound');
  const folderInput = document.getElementById('folder');
  const diskFileInput = document.getElementById('disk-file');
  // Set here, not in the page: the attribute is no standard HTML, the property is what browsers read.
  folderInput.webkitdirectory = true;
  const diskName = document.getElementById('disk-name');
  const diskMessage = document.getElementById('disk-message');
  const sampleButton = document.getElementById('sample');

  const cells = new Uint8Array(kColumns * kRows * 2);
  const drawn = new Int32Array(kColumns * kRows).fill(-1);
  let colours = new Uint32Array(16);
  const byteOfCodePoint = new Map();

  let keys = [];
  let script = []; // keys the page types itself to reach a place: { code, when }
  let wake = null; // the suspended program's continuation
  let wakeTimer = 0;
  let waitingForKey = false;
  let restart = false;
  let endWake = null;
  let blinkHidden = false;
  let blinkTimer = 0;
  let audio = null;
  let audioAllowed = false; // the context has run once
  let tonesSounding = 0;
  let suspendTimer = 0;
  let idleWaiters = [];
  let lastPrintUrl = null;
  let fileSystem = null;
  let directory = '/disk';
  let userDirectory = null; // the folder of the user's disk in the in-memory file system
  let pendingDisk = null; // the disk the next start reads: { files, label } or 'sample'
  let choice = 0; // the latest disk choice; an older one still loading is dropped
  let rows = new Array(kRows).fill('');
  let shownOnce = false;

  // The names that tell a disk apart, from the program: this issue's and the other's.
  const contents = { other: '', extra: [], own: [], others: [] };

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
    audioStates: [], // the audio context's states, its first and each change, in order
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
      return rows.slice();
    },
    // Resolves once the program waits for a key with none queued.
    whenIdle() {
      if ((waitingForKey && keys.length === 0 && script.length === 0) || probe.state === 'ended' ||
          probe.state === 'failed') {
        return Promise.resolve();
      }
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
    // Every folder in the in-memory file system's root.
    folders() {
      return fileSystem ? fileSystem.readdir('/').filter((name) => /^folder|^disk$/.test(name)) : [];
    },
    place: () => ({ ...place }),
    scale: () => ({ ...scale }),
  };
  window.brugnafo = probe;

  function settleIdleWaiters() {
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const resolve of waiters) resolve();
  }

  // ---- Told failures and progress ----------------------------------------------------------

  function showLoading(text, progress) {
    loading.hidden = false;
    loading.replaceChildren();
    const line = document.createElement('p');
    line.textContent = text;
    loading.appendChild(line);
    if (progress !== undefined) {
      const bar = document.createElement('progress');
      bar.max = 100;
      bar.value = progress;
      bar.setAttribute('aria-label', 'Caricamento del lettore');
      loading.appendChild(bar);
    }
  }

  // Says what went wrong, in place of the screen, with a way on: try again, or the archive.
  function fail(text) {
    if (probe.state === 'failed') return;
    probe.state = 'failed';
    probe.failure = text;
    loading.hidden = false;
    loading.setAttribute('role', 'alert');
    loading.replaceChildren();
    const line = document.createElement('p');
    line.textContent = text;
    const again = document.createElement('button');
    again.type = 'button';
    again.textContent = 'Riprova';
    again.addEventListener('click', () => location.reload());
    const away = document.createElement('a');
    away.href = '../';
    away.textContent = 'Leggi i testi nelle pagine dell\u2019archivio';
    const ways = document.createElement('p');
    ways.append(again, ' ', away);
    loading.append(line, ways);
    settleIdleWaiters();
  }

  function failedLoad(what, status) {
    if (status) return `Non riesco a caricare ${what}: il server risponde con l\u2019errore ${status}.`;
    if (!navigator.onLine) {
      return `Sei senza rete: non riesco a caricare ${what}. Ricollegati e riprova.`;
    }
    return `Non riesco a caricare ${what}: la rete non risponde.`;
  }

  // Fetches a file whole, telling the progress of all the fetches together.
  const fetches = [];
  function tellProgress() {
    let loaded = 0;
    let total = 0;
    let known = true;
    for (const item of fetches) {
      loaded += item.loaded;
      if (item.total > 0) total += item.total;
      else known = false;
    }
    if (probe.state === 'failed') return;
    if (known && total > 0) {
      const percent = Math.min(100, Math.round((loaded / total) * 100));
      showLoading(`Caricamento... ${percent}%`, percent);
    } else {
      showLoading(`Caricamento... ${Math.round(loaded / 1024)} KB`);
    }
  }

  async function fetchWhole(url, what) {
    const item = { loaded: 0, total: 0 };
    fetches.push(item);
    let response;
    try {
      response = await fetch(url);
    } catch {
      throw new Error(failedLoad(what, 0));
    }
    if (!response.ok) throw new Error(failedLoad(what, response.status));
    // Compressed answers give the packed length: their progress counts bytes only.
    if (!response.headers.get('Content-Encoding')) {
      item.total = Number(response.headers.get('Content-Length')) || 0;
    }
    if (!response.body) {
      const whole = await response.arrayBuffer();
      item.loaded = whole.byteLength;
      tellProgress();
      return whole;
    }
    const reader = response.body.getReader();
    const parts = [];
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        item.loaded += value.length;
        tellProgress();
      }
    } catch {
      throw new Error(failedLoad(what, 0));
    }
    const whole = new Uint8Array(item.loaded);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole.buffer;
  }

  function loadScript(src, what) {
    return new Promise((resolve, reject) => {
      const element = document.createElement('script');
      element.src = src;
      element.onload = resolve;
      element.onerror = () => reject(new Error(failedLoad(what, 0)));
      document.body.appendChild(element);
    });
  }

  // ---- Screen ------------------------------------------------------------------------------

  // The screen's size in device pixels: a cell of cellWidth x cellHeight.
  const scale = { cellWidth: kFontWidth, cellHeight: kFontHeight, whole: true, ratio: 1 };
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
  function draw() {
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
    probe.lastPainted = painted;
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

  // The scale is chosen in device pixels: whole device pixels per screen pixel wherever that
  // still fills most of the room, else each glyph drawn at a whole-pixel cell size of the
  // device, the same for every cell. The room leaves the page's header and the buttons in view.
  function fitScreen() {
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

  // ---- Keys --------------------------------------------------------------------------------

  // The key code the program gets for a key event, -1 for the keys the browser keeps: Tab,
  // the function keys it uses (F5, F6, F11, F12), Backspace, and every Ctrl, Alt or Meta
  // combination; AltGr, which types characters, goes to the program.
  function keyCode(event) {
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const typing = altGraph || (event.ctrlKey && event.altKey);
    if (!typing && (event.ctrlKey || event.metaKey || event.altKey)) return -1;
    if (event.key in kScanCodes) return kExtended + kScanCodes[event.key];
    if (event.key in kControlKeys) return kControlKeys[event.key];
    const points = Array.from(event.key);
    if (points.length !== 1) return -1; // Shift, Tab, Dead, Unidentified and the like
    const byte = byteOfCodePoint.get(points[0].codePointAt(0));
    return byte === undefined ? -1 : byte;
  }

  // The key code a keydown event with these properties gives the reader (-1: none).
  probe.keyCodeOf = (init) => keyCode(new KeyboardEvent('keydown', init));

  function queueKey(code) {
    startAudio();
    if (probe.state === 'ended' || probe.state === 'failed' || code < 0) return;
    script = [];
    keys.push(code);
    probe.keyQueuedAt = performance.now();
    if (wake) wakeNow();
  }

  function onKeyDown(event) {
    const code = keyCode(event);
    if (code < 0) return;
    event.preventDefault();
    probe.keyEventAt = event.timeStamp;
    queueKey(code);
  }

  // ---- Buttons and pointer -----------------------------------------------------------------

  const kTouchKeys = { up: kUp, down: kDown, home: kHome, end: kEnd, esc: 27, enter: 13, p: 112 };

  function buildTouchPanel() {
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

  function labelLetterButtons(entries) {
    for (const button of touchPanel.querySelectorAll('#touch-letters button[data-key]')) {
      const letter = button.textContent;
      const entry = entries.find((item) => item.letter === letter);
      button.setAttribute('aria-label', entry ? `${letter}: ${entry.title}` : `Testo ${letter}`);
    }
  }

  // The group of buttons that fits the screen shown; none once the program has ended.
  function updateTouchPanel() {
    const kind = probe.state === 'ended' ? 'none'
      : place.screen === 'menu' ? 'menu' : place.screen === 'viewer' ? 'viewer'
        : place.screen === 'loading' ? 'none' : 'key';
    touchPanel.dataset.screen = kind;
  }

  // A tap on a menu line opens its text; a swipe or the wheel scrolls the viewer by lines.
  let gesture = null;
  function cellAt(event) {
    const box = canvas.getBoundingClientRect();
    return {
      row: Math.floor(((event.clientY - box.top) / box.height) * kRows) + 1,
      column: Math.floor(((event.clientX - box.left) / box.width) * kColumns) + 1,
    };
  }

  function menuLetterAt(row, column, above = false) {
    const line = Array.from(rows[row - 1] || '').join('');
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
    return canvas.getBoundingClientRect().height / kRows;
  }

  function onPointerMove(event) {
    if (!gesture || event.pointerType === 'mouse') return;
    if (Math.abs(event.clientY - gesture.startY) > 8) gesture.moved = true;
    if (place.screen !== 'viewer') return;
    const step = lineHeightCss();
    while (Math.abs(event.clientY - gesture.y) >= step) {
      const up = event.clientY > gesture.y; // the finger drags the text down: earlier lines
      gesture.y += up ? step : -step;
      if (keys.length < 2) queueKey(up ? kUp : kDown);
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

  let wheelRest = 0;
  function onWheel(event) {
    if (place.screen !== 'viewer') return;
    event.preventDefault();
    const step = event.deltaMode === 1 ? 1 : event.deltaMode === 2 ? kRows : lineHeightCss();
    wheelRest += event.deltaY;
    while (Math.abs(wheelRest) >= step) {
      const down = wheelRest > 0;
      wheelRest += down ? -step : step;
      if (keys.length < 2) queueKey(down ? kDown : kUp);
    }
  }

  // ---- What a screen reader is given -------------------------------------------------------

  // A line without box art: frames, rules and blocks go, and so do runs of dashes.
  function clean(line) {
    return line.replace(/[\u2500-\u25ff]/g, ' ').replace(/([-=_*~#.])\1{2,}/g, ' ')
      .replace(/\s+/g, ' ').trim();
  }

  function menuEntries(lines) {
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

  function screenKind(lines) {
    const top = lines[0] || '';
    if (top.startsWith('Funzione di visualizzazione')) return 'viewer';
    if (top.includes('BRUGNAFO') && top.includes('Esc=fine')) return 'menu';
    if (top.includes('non è presente sul disco')) return 'notice';
    return 'title';
  }

  function sentences(lines) {
    return lines.map(clean).filter((line) => line !== '').join('\n');
  }

  // What the screen says, as read on focus.
  function summary(kind, lines) {
    if (kind === 'viewer') {
      const title = textTitle(place.text);
      const head = title ? `Testo ${place.text}, ${title}` : 'Testo';
      return `${head}, righe da ${place.top} a ${place.top + 18}:\n${sentences(lines.slice(1, 20))}`;
    }
    if (kind === 'menu') {
      const entries = menuEntries(lines).map((entry) => `${entry.letter}: ${entry.title}`);
      return `Indice dei testi, una lettera per testo; Esc per finire. ${entries.join('; ')}.`;
    }
    return sentences(lines);
  }

  function say(text) {
    said.textContent = text;
    probe.said = text;
  }

  // The status line and the help box, or the screen's prompt, when asked for.
  function sayStatus() {
    if (place.screen === 'viewer') say(sentences(rows.slice(20, 24)));
    else if (place.screen === 'menu') say(clean(rows[0]));
    else say(sentences(rows.slice(-3)));
  }

  // ---- Where the reader is: title, menu, or a text at a line -------------------------------

  const place = { screen: 'loading', file: '', text: '', top: 1 };

  function textOfFile(file) {
    if (file === contents.extra[0]) return '00';
    const at = contents.own.findIndex((entry) => entry.file === file);
    return at >= 0 ? String.fromCharCode(65 + at) : '';
  }

  function textTitle(text) {
    if (text === '00') return 'presentazione';
    const at = text ? text.charCodeAt(0) - 65 : -1;
    return at >= 0 && at < contents.own.length ? contents.own[at].title : '';
  }

  function sameRows(before, after, shift) {
    for (let row = 1; row <= 19; ++row) {
      const from = row + shift;
      if (from < 1 || from > 19) continue;
      if (before[from] !== after[row]) return false;
    }
    return true;
  }

  // The line at the top of the viewer's window, from the band's scroll and the status numbers
  // (which give the window as it was before the last key).
  function viewerTop(before, after, sameText) {
    const status = (after[22] || '').match(/(\d+) To +(\d+)/);
    if (!sameText || !status) return 1;
    const shown = Number(status[1]) + 1;
    for (const shift of [0, 1, -1]) {
      const top = place.top + shift;
      if (top >= shown - 1 && top <= shown + 1 && top >= 1 && sameRows(before, after, shift)) return top;
    }
    return shown;
  }

  function hashOf() {
    if (place.screen === 'viewer' && place.text) {
      return place.top > 1 ? `#${place.text}/${place.top}` : `#${place.text}`;
    }
    if (place.screen === 'menu') return '#menu';
    return '';
  }

  function titleOf() {
    const issue = `BRUGNAFO numero ${number}`;
    if (place.screen === 'viewer' && place.text) return `${textTitle(place.text)} \u2013 ${issue}`;
    if (place.screen === 'menu') return `Indice dei testi \u2013 ${issue}`;
    return `${issue}: il lettore`;
  }

  // The address follows the screen; a text opened from the menu gets its own history entry,
  // so that Back returns to the menu.
  let addressScreen = 'loading';
  function followAddress() {
    const hash = hashOf();
    const before = addressScreen;
    addressScreen = place.screen;
    document.title = titleOf();
    if (hash === location.hash) return;
    const url = `${location.pathname}${location.search}${hash}`;
    if (before === 'menu' && place.screen === 'viewer' && script.length === 0 && !replaying) {
      history.pushState(null, '', url);
    } else {
      history.replaceState(null, '', url);
    }
    expectedHash = location.hash;
  }

  // A place named by an address: #menu, #C, #C/120, #00/30; anything else is the title.
  function placeOfHash(hash) {
    const match = hash.match(/^#(?:(menu)|([A-Va-v]|00)(?:\/(\d{1,6}))?)$/);
    if (!match) return { screen: 'title' };
    if (match[1]) return { screen: 'menu' };
    return { screen: 'viewer', text: match[2].toUpperCase(), top: Math.max(1, Number(match[3] || 1)) };
  }

  // The keys a reader types from the title to the place, each with the screen it is typed on.
  function keysFromTitle(target) {
    if (target.screen === 'title') return [];
    const steps = [{ code: 32, when: 'title' }];
    if (target.screen === 'menu' || target.text !== '00') steps.push({ code: kEnd, when: 'viewer' });
    if (target.screen === 'viewer' && target.text !== '00') {
      steps.push({ code: target.text.toLowerCase().charCodeAt(0), when: 'menu' });
    }
    if (target.screen === 'viewer') {
      for (let line = 1; line < target.top; ++line) steps.push({ code: kDown, when: 'viewer' });
    }
    return steps;
  }

  let replaying = false;
  let expectedHash = '';

  function goTo(target) {
    if (target.screen === 'menu' && place.screen === 'viewer') {
      script = [{ code: kEnd, when: 'viewer' }];
    } else if (target.screen === 'viewer' && place.screen === 'menu' && target.text !== '00') {
      script = keysFromTitle(target).slice(2);
    } else {
      // From anywhere else a fresh start, typed from the title.
      pendingScript = keysFromTitle(target);
      requestRestart();
      return;
    }
    replaying = true;
    if (wake && waitingForKey) wakeNow();
  }

  let pendingScript = [];

  function onHashChange() {
    if (location.hash === expectedHash) return;
    expectedHash = location.hash;
    goTo(placeOfHash(location.hash));
  }

  // ---- Sound -------------------------------------------------------------------------------

  // Browsers allow sound only after a gesture: the first key or touch starts it. While no tone
  // sounds the context is suspended, so that a page waiting for a key keeps the machine idle;
  // a tone resumes it and is scheduled at once, to sound as soon as the audio runs.
  function startAudio() {
    if (audio) {
      if (!audioAllowed && audio.state === 'suspended') audio.resume();
      return;
    }
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return;
    audio = new AudioContext();
    audio.addEventListener('statechange', onAudioState);
    onAudioState();
  }

  function onAudioState() {
    probe.audioStates.push(audio.state);
    if (audio.state !== 'running') return;
    audioAllowed = true; // from now on it resumes without a gesture
    suspendWhenSilent();
  }

  // Suspends the context a moment after the last tone has ended, unless another has begun.
  function suspendWhenSilent() {
    clearTimeout(suspendTimer);
    suspendTimer = setTimeout(() => {
      if (tonesSounding === 0 && audio.state === 'running') audio.suspend();
    }, kSuspendAfterMs);
  }

  function squareWave(hz, seconds) {
    if (replaying || !audio || !audioAllowed || !soundSwitch.checked || seconds <= 0) return;
    if (audio.state !== 'running') audio.resume();
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    gain.gain.value = kVolume;
    oscillator.connect(gain).connect(audio.destination);
    const start = audio.currentTime;
    oscillator.start(start);
    oscillator.stop(start + seconds);
    tonesSounding += 1;
    oscillator.addEventListener('ended', () => {
      tonesSounding -= 1;
      if (tonesSounding === 0) suspendWhenSilent();
    });
    probe.sounded += 1;
  }

  // ---- Disks -------------------------------------------------------------------------------

  // A disk the user chose is a list of entries, { path, size, bytes() }, read only when taken.

  function tellDisk(text, link) {
    diskMessage.replaceChildren(text);
    if (link) {
      const away = document.createElement('a');
      away.href = link.href;
      away.textContent = link.text;
      diskMessage.append(' ', away, '.');
    }
  }

  const folderOf = (path) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');
  const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);

  // Names match as on DOS, without regard to case; the one spelt exactly wins, else the first
  // in byte order.
  function findName(entries, name) {
    const exact = entries.find((entry) => baseName(entry.path) === name);
    if (exact) return exact;
    const folded = name.toUpperCase();
    const matches = entries.filter((entry) => baseName(entry.path).toUpperCase() === folded);
    matches.sort((a, b) => (baseName(a.path) < baseName(b.path) ? -1 : 1));
    return matches[0];
  }

  function countNames(entries, names) {
    return names.filter((name) => findName(entries, name)).length;
  }

  // Picks the folder of the disk among the entries: the top, or the one sub-folder that holds
  // the issue's texts. Says what is wrong when none does.
  function pickFolder(entries) {
    const folders = new Map();
    for (const entry of entries) {
      const folder = folderOf(entry.path);
      if (!folders.has(folder)) folders.set(folder, []);
      folders.get(folder).push(entry);
    }
    const ownNames = contents.own.map((entry) => entry.file);
    const otherNames = contents.others.map((entry) => entry.file).filter((name) => !ownNames.includes(name));
    let best = null;
    let otherSeen = false;
    for (const [folder, list] of [...folders].sort((a, b) => a[0].split('/').length - b[0].split('/').length)) {
      const score = countNames(list, ownNames) + (findName(list, contents.extra[0]) ? 1 : 0);
      if (countNames(list, otherNames) > 0 && countNames(list, ownNames) === 0) otherSeen = true;
      if (score > 0 && (!best || score > best.score)) best = { folder, list, score };
    }
    if (best && countNames(best.list, ownNames) > 0) return best;
    if (otherSeen) {
      const other = contents.other.replace(/^issue/, '');
      throw Object.assign(new Error(`Questo sembra il dischetto del numero ${other}, non del numero ${number}.`),
        { link: { href: `../${contents.other}/`, text: `Aprilo nella pagina del numero ${other}` } });
    }
    if (best) return best;
    throw new Error(`Qui non c'è nessuno dei testi del numero ${number}: il dischetto resta quello di prima.`);
  }

  // Reads the files the program can open from the chosen folder, names in any case.
  async function takeDisk(entries, label) {
    const mine = ++choice;
    tellDisk(`Apro ${label}...`);
    try {
      if (entries.length === 0) throw new Error(`${label} è vuoto: il dischetto resta quello di prima.`);
      const { folder, list } = pickFolder(entries);
      const files = [];
      const unreadable = [];
      let total = 0;
      for (const name of [...contents.extra, ...contents.own.map((entry) => entry.file)]) {
        const entry = findName(list, name);
        if (!entry || files.some((file) => file.name === baseName(entry.path))) continue;
        total += entry.size;
        if (total > kDiskBytesCap) throw new Error(`${label} è troppo grande: più di 64 MB di testi.`);
        try {
          files.push({ name: baseName(entry.path), bytes: await entry.bytes() });
        } catch (error) {
          if (error.refusal) throw error;
          unreadable.push(baseName(entry.path));
        }
        if (mine !== choice) return;
      }
      if (mine !== choice) return;
      const where = folder ? `${label}/${folder}` : label;
      pendingDisk = { files, label: `dischetto: ${where}, ${list.length} file` };
      tellDisk(unreadable.length ? `Non si leggono: ${unreadable.join(', ')}.` : '');
      requestRestart();
    } catch (error) {
      if (mine !== choice) return;
      tellDisk(error.message, error.link);
    }
  }

  function fileEntry(path, file) {
    return { path, size: file.size, bytes: async () => new Uint8Array(await file.arrayBuffer()) };
  }

  function onFolderPicked() {
    const entries = [];
    let label = 'la cartella';
    for (const file of folderInput.files) {
      const parts = (file.webkitRelativePath || file.name).split('/');
      if (parts.length > 1) label = parts[0];
      entries.push(fileEntry(parts.slice(parts.length > 1 ? 1 : 0).join('/'), file));
    }
    folderInput.value = '';
    takeDisk(entries, label);
  }

  async function onDiskFilePicked() {
    const file = diskFileInput.files[0];
    diskFileInput.value = '';
    if (file) takeFile(file);
  }

  // A zip (stored or deflated entries, unpacked by the browser) or a floppy image.
  async function takeFile(file) {
    const mine = ++choice;
    try {
      const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
      if (head[0] === 0x50 && head[1] === 0x4b) {
        const entries = await zipEntries(file);
        if (mine !== choice) return;
        const images = entries.filter((entry) => isImageSize(entry.size));
        if (images.length === 1 && entries.length === 1) {
          takeImage(await images[0].bytes(), `${file.name}/${images[0].path}`);
          return;
        }
        takeDisk(entries, file.name);
      } else {
        takeImage(new Uint8Array(await file.arrayBuffer()), file.name);
      }
    } catch (error) {
      if (mine === choice) tellDisk(error.message);
    }
  }

  const isImageSize = (size) => size >= 160 * 1024 && size <= 2880 * 1024 && size % 512 === 0;

  // A floppy image, read by the program's own FAT reader.
  function takeImage(bytes, label) {
    const read = window.Module && Module.brugnafoReadImage;
    if (!read) throw new Error(`${label}: il lettore non è ancora pronto, riprova tra poco.`);
    let files;
    try {
      files = read(bytes);
    } catch (error) {
      throw new Error(`Non riesco ad aprire ${label} come dischetto: ${error.message}.`);
    }
    takeDisk(files.map(({ name, data }) => ({ path: name, size: data.length, bytes: async () => data })), label);
  }

  // The entries of a zip from its central directory; each unpacks when read.
  async function zipEntries(file) {
    const refuse = (text) => Object.assign(new Error(`${file.name}: ${text}`), { refusal: true });
    const tailLength = Math.min(file.size, 65536 + 22);
    const tail = new DataView(await file.slice(file.size - tailLength).arrayBuffer());
    let end = -1;
    for (let at = tailLength - 22; at >= 0; --at) {
      if (tail.getUint32(at, true) === 0x06054b50) {
        end = at;
        break;
      }
    }
    if (end < 0) throw refuse('non è uno zip leggibile (manca la sua fine: è troncato?).');
    const count = tail.getUint16(end + 10, true);
    const size = tail.getUint32(end + 12, true);
    const offset = tail.getUint32(end + 16, true);
    if (offset + size > file.size) throw refuse('lo zip è troncato.');
    const directory = new DataView(await file.slice(offset, offset + size).arrayBuffer());
    const entries = [];
    let at = 0;
    for (let i = 0; i < count; ++i) {
      if (at + 46 > size || directory.getUint32(at, true) !== 0x02014b50) throw refuse('l\u2019indice dello zip è rovinato.');
      const flags = directory.getUint16(at + 8, true);
      const method = directory.getUint16(at + 10, true);
      const packed = directory.getUint32(at + 20, true);
      const unpacked = directory.getUint32(at + 24, true);
      const nameLength = directory.getUint16(at + 28, true);
      const extraLength = directory.getUint16(at + 30, true);
      const commentLength = directory.getUint16(at + 32, true);
      const local = directory.getUint32(at + 42, true);
      const nameBytes = new Uint8Array(directory.buffer, at + 46, nameLength);
      const name = new TextDecoder(flags & 0x800 ? 'utf-8' : 'latin1').decode(nameBytes);
      at += 46 + nameLength + extraLength + commentLength;
      if (name.endsWith('/')) continue;
      // Names are names in memory only: a path that climbs out is just its last part.
      const path = name.split('/').filter((part) => part && part !== '.' && part !== '..').join('/');
      entries.push({
        path,
        size: unpacked,
        async bytes() {
          if (flags & 1) throw refuse(`${name} è cifrato: questa pagina non apre voci con la password.`);
          if (method !== 0 && method !== 8) throw refuse(`${name} è compresso in un modo che questa pagina non legge.`);
          const header = new DataView(await file.slice(local, local + 30).arrayBuffer());
          if (header.byteLength < 30 || header.getUint32(0, true) !== 0x04034b50) throw refuse('lo zip è rovinato.');
          const start = local + 30 + header.getUint16(26, true) + header.getUint16(28, true);
          const data = file.slice(start, start + packed);
          if (method === 0) return new Uint8Array(await data.arrayBuffer());
          return inflate(data, unpacked, refuse, name);
        },
      });
    }
    return entries;
  }

  // Unpacks a deflated entry, refusing one that grows past its stated length or the cap.
  async function inflate(blob, expected, refuse, name) {
    const reader = blob.stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const limit = Math.min(expected, kDiskBytesCap);
    const out = new Uint8Array(limit);
    let length = 0;
    for (;;) {
      let step;
      try {
        step = await reader.read();
      } catch {
        throw refuse(`${name} è rovinato.`);
      }
      if (step.done) break;
      if (length + step.value.length > limit) {
        reader.cancel();
        throw refuse(`${name} si spacchetta in più byte di quanti ne dichiara.`);
      }
      out.set(step.value, length);
      length += step.value.length;
    }
    return out.subarray(0, length);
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

  const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));

  // The files of a dropped folder, two levels deep, as entries that read when taken.
  async function dropEntries(folder, prefix, depth, out) {
    for (const entry of await readEntries(folder)) {
      if (entry.isFile) {
        const file = await fileOf(entry);
        out.push(fileEntry(`${prefix}${entry.name}`, file));
      } else if (entry.isDirectory && depth > 0) {
        await dropEntries(entry, `${prefix}${entry.name}/`, depth - 1, out);
      }
    }
  }

  async function onDrop(event) {
    event.preventDefault();
    const items = [...event.dataTransfer.items];
    const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    const folder = entries.find((entry) => entry.isDirectory);
    if (folder) {
      const found = [];
      await dropEntries(folder, '', 2, found);
      takeDisk(found, folder.name);
      return;
    }
    const files = [...event.dataTransfer.files];
    if (files.length === 1 && !(await looksLikeText(files[0]))) {
      takeFile(files[0]);
      return;
    }
    takeDisk(files.map((file) => fileEntry(file.name, file)), 'i file trascinati');
  }

  // A lone dropped file is a disk (zip or image) unless its name is one of the issue's.
  async function looksLikeText(file) {
    const names = [...contents.extra, ...contents.own.map((entry) => entry.file)].map((name) => name.toUpperCase());
    return names.includes(file.name.toUpperCase());
  }

  // Gives the memory of the user's last disk back.
  function freeUserDisk() {
    if (!userDirectory || !fileSystem) return;
    for (const name of fileSystem.readdir(userDirectory)) {
      if (name !== '.' && name !== '..') fileSystem.unlink(`${userDirectory}/${name}`);
    }
    fileSystem.rmdir(userDirectory);
    userDirectory = null;
  }

  // ---- Printouts ---------------------------------------------------------------------------

  // The printout as sheets: one per page of the printout, as its form feeds end them.
  function layPrintout(text) {
    const pages = text.replace(/\r/g, '').split('\f');
    if (pages.length > 1 && pages[pages.length - 1].trim() === '') pages.pop();
    printout.replaceChildren(...pages.map((lines) => {
      const sheet = document.createElement('pre');
      sheet.className = 'sheet';
      sheet.textContent = lines.replace(/^\n/, '');
      return sheet;
    }));
    document.body.classList.add('has-printout');
  }

  function printName(text) {
    const match = text.match(/^Stampa file \[ ?([^\]]*)\]/);
    const name = match ? match[1].trim().replace(/[^A-Za-z0-9]+/g, '-').replace(/^-|-$/g, '') : '';
    return `${edition}-${name || 'stampa'}.txt`;
  }

  // ---- The program's side ------------------------------------------------------------------

  function wakeNow() {
    clearTimeout(wakeTimer);
    wakeTimer = 0;
    const resume = wake;
    wake = null;
    waitingForKey = false;
    if (probe.state !== 'ended' && probe.state !== 'failed') probe.state = 'running';
    if (resume) resume();
  }

  function requestRestart() {
    restart = true;
    keys = [];
    script = [];
    printPanel.hidden = true;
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

  // Types the next key of the page's own script when the screen is the one it is meant for.
  // A Down that did not move the window found the end of the text: the Downs stop there.
  let topBeforeDown = 0;
  function nextScriptKey() {
    if (topBeforeDown && place.top === topBeforeDown) script = [];
    topBeforeDown = 0;
    while (script.length > 0) {
      const step = script.shift();
      if (step.when === place.screen) {
        if (step.code === kDown) topBeforeDown = place.top;
        keys.push(step.code);
        return true;
      }
      script = [];
    }
    return false;
  }

  function finishReplay() {
    if (!replaying) return;
    replaying = false;
    draw();
    probe.placeReachedAt = performance.now();
    updateBlinkTimer();
    updateScreenText(true);
  }

  function updateScreenText(speak) {
    const text = summary(place.screen, rows);
    screenText.textContent = text;
    if (speak) say(text);
    if (place.screen === 'menu') labelLetterButtons(menuEntries(rows));
    followAddress();
    updateTouchPanel();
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
    setContents(text) {
      const lines = text.split('\n');
      const fields = (line) => line.split('\t');
      contents.other = fields(lines[0])[1];
      contents.extra = fields(lines[1]);
      const entry = (line) => ({ file: fields(line)[0], title: fields(line)[1] });
      contents.own = lines.slice(2, 24).map(entry);
      contents.others = lines.slice(24, 46).map(entry);
    },
    sleep(milliseconds, resume) {
      wake = resume;
      if (keys.length > 0 || restart) {
        queueMicrotask(wakeNow);
        return;
      }
      if (milliseconds < 0 && nextScriptKey()) {
        queueMicrotask(wakeNow);
        return;
      }
      if (milliseconds < 0) finishReplay();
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
    present(newCells, rowsText, file) {
      cells.set(newCells);
      const before = rows;
      rows = rowsText.split('\n').slice(0, kRows);
      const lastScreen = place.screen;
      const lastText = place.text;
      const lastTop = place.top;
      const kind = screenKind(rows);
      const text = file ? textOfFile(file) : '';
      if (kind === 'viewer') place.top = viewerTop(before, rows, lastScreen === 'viewer' && text === lastText);
      place.screen = kind;
      place.file = file;
      place.text = text;
      if (replaying) return;
      draw();
      updateBlinkTimer();
      // Speech: a scrolled viewer says the line that came in; a new screen says itself; the
      // status numbers alone say nothing.
      const scrolled = kind === 'viewer' && lastScreen === 'viewer' && text === lastText;
      const shift = scrolled ? place.top - lastTop : 0;
      let speech = null;
      if (scrolled && Math.abs(shift) === 1) {
        const line = clean(rows[shift > 0 ? 19 : 1] || '');
        speech = line || 'riga vuota';
      } else if (shownOnce && (kind !== lastScreen || text !== lastText ||
          before.slice(0, 20).join('\n') !== rows.slice(0, 20).join('\n'))) {
        speech = summary(kind, rows);
      }
      shownOnce = true;
      updateScreenText(false);
      if (speech !== null) say(speech);
    },
    tone(hz, seconds) {
      probe.tones.push({ hz, seconds });
      squareWave(hz, seconds);
    },
    bell() {
      probe.tones.push({ hz: kBellHz, seconds: kBellSeconds, bell: true, at: performance.now() });
      squareWave(kBellHz, kBellSeconds);
    },
    printProgress(bytes, resume) {
      draw();
      printingPanel.hidden = false;
      printingPanel.textContent = `Stampo... ${Math.round(bytes / 1024)} KB`;
      probe.printProgress = (probe.printProgress || 0) + 1;
      probe.rowsWhilePrinting = rows.slice();
      setTimeout(resume, 0);
    },
    print(text) {
      printingPanel.hidden = true;
      probe.prints.push(text);
      if (lastPrintUrl) URL.revokeObjectURL(lastPrintUrl);
      lastPrintUrl = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
      const link = document.getElementById('download');
      link.href = lastPrintUrl;
      link.download = printName(text);
      layPrintout(text);
      printPanel.hidden = false;
      link.click();
    },
    diskDirectory(FS) {
      fileSystem = FS;
      probe.starts += 1;
      restart = false;
      keys = [];
      script = pendingScript;
      pendingScript = [];
      replaying = script.length > 0;
      place.screen = 'title';
      place.text = '';
      place.top = 1;
      if (pendingDisk === 'sample') {
        freeUserDisk();
        directory = '/disk';
        diskName.textContent = `il dischetto di esempio del numero ${number}`;
        sampleButton.hidden = true;
      } else if (pendingDisk) {
        freeUserDisk();
        probe.diskCount = (probe.diskCount || 0) + 1;
        userDirectory = `/folder${probe.diskCount}`;
        FS.mkdir(userDirectory);
        for (const { name, bytes } of pendingDisk.files) FS.writeFile(`${userDirectory}/${name}`, bytes);
        directory = userDirectory;
        diskName.textContent = pendingDisk.label;
        sampleButton.hidden = false;
      }
      pendingDisk = null;
      return directory;
    },
    ended(status, resume) {
      endWake = resume;
      probe.state = 'ended';
      probe.status = status;
      keys = [];
      script = [];
      replaying = false;
      place.screen = 'ended';
      followAddress();
      endPanel.hidden = false;
      updateTouchPanel();
      screenText.textContent = sentences(rows);
      restartButton.focus();
      settleIdleWaiters();
    },
  };

  // ---- Start -------------------------------------------------------------------------------

  async function start() {
    if (typeof WebAssembly !== 'object') {
      fail('Questo browser non esegue WebAssembly, che serve al lettore: prova con un browser recente.');
      return;
    }
    if (!globalThis.brugnafoFont) {
      fail(failedLoad('il carattere dello schermo', 0));
      return;
    }
    fitScreen();
    tellProgress();
    window.addEventListener('error', (event) => {
      if (probe.state === 'loading') fail(`Il lettore non è partito: ${event.message}`);
    });
    try {
      const [wasm, data] = await Promise.all([
        fetchWhole(`${edition}.wasm`, 'il programma'),
        fetchWhole(`${edition}.data`, 'il dischetto di esempio'),
      ]);
      window.Module = {
        brugnafoPage: page,
        canvas,
        wasmBinary: wasm,
        getPreloadedPackage: () => data,
        print: () => {},
        printErr: (text) => console.warn(text),
        locateFile: (path) => path,
        onAbort: (what) => fail(`Il lettore si è fermato per un errore (${what}). Ricarica la pagina.`),
        onRuntimeInitialized: () => {
          loading.hidden = true;
        },
      };
      await loadScript(`${edition}.js`, 'il programma');
    } catch (error) {
      fail(error.message);
    }
  }

  buildTouchPanel();
  updateTouchPanel();
  fitScreen();
  document.documentElement.classList.remove('fitting');
  if (edition !== 'issue8') {
    document.getElementById('no-printout').textContent = `Il lettore del numero ${number} non stampa: ` +
      'i suoi testi si stampano dalle loro pagine dell\u2019archivio.';
  }
  window.addEventListener('resize', fitScreen);
  if (window.ResizeObserver) new ResizeObserver(() => fitScreen()).observe(touchPanel);
  canvas.addEventListener('keydown', onKeyDown);
  canvas.addEventListener('pointerdown', onPointerDown);
  canvas.addEventListener('pointermove', onPointerMove);
  canvas.addEventListener('pointerup', onPointerUp);
  canvas.addEventListener('pointercancel', () => { gesture = null; });
  canvas.addEventListener('wheel', onWheel, { passive: false });
  restartButton.addEventListener('click', () => {
    requestRestart();
    canvas.focus();
  });
  document.getElementById('print').addEventListener('click', () => window.print());
  document.getElementById('read-status').addEventListener('click', sayStatus);
  document.getElementById('open-folder').addEventListener('click', () => folderInput.click());
  document.getElementById('open-file').addEventListener('click', () => diskFileInput.click());
  sampleButton.addEventListener('click', () => {
    ++choice;
    tellDisk('');
    pendingDisk = 'sample';
    requestRestart();
    canvas.focus();
  });
  folderInput.addEventListener('change', onFolderPicked);
  diskFileInput.addEventListener('change', onDiskFilePicked);
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', onDrop);
  window.addEventListener('hashchange', onHashChange);
  expectedHash = location.hash;
  pendingScript = keysFromTitle(placeOfHash(location.hash));
  canvas.focus({ preventScroll: true });
  start();
})();
