// The bridge to the program: what backends/web/WebBridge.js calls as Module.brugnafoPage.
// SPDX-License-Identifier: GPL-2.0-or-later
import { setContents, textOfEntry } from './contents.js';
import { mountDisk } from './disk.js';
import { kDown, setCodePoints } from './keys.js';
import { followAddress, kScreens, place } from './place.js';
import { labelLetterButtons, updateTouchPanel } from './pointer.js';
import { showPrintout, showPrintProgress } from './printouts.js';
import { run, wakeNow } from './run.js';
import { cells, draw, kRows, setPalette, shown, updateBlinkTimer } from './screen.js';
import { bell, tone } from './sound.js';
import { clean, menuEntries, say, sentences, summary } from './speech.js';
import { updateTextLayer } from './textlayer.js';
import { tell } from './watch.js';

const screenText = document.getElementById('screen-text');
const endPanel = document.getElementById('ended');
const restartButton = document.getElementById('restart');

// Types the next key of the page's own script when the screen is the one it is meant for.
// A Down that did not move the window found the end of the text: the Downs stop there.
let topBeforeDown = 0;
function nextScriptKey() {
  if (topBeforeDown && place.top === topBeforeDown) run.script = [];
  topBeforeDown = 0;
  while (run.script.length > 0) {
    const step = run.script.shift();
    if (step.when === place.screen) {
      if (step.code === kDown) topBeforeDown = place.top;
      run.keys.push(step.code);
      return true;
    }
    run.script = [];
  }
  return false;
}

// A replay gives the browser a turn every few milliseconds, so that reaching a deep link's place
// is no long task: input and painting are never held up for long while it runs.
const kReplaySliceMs = 8;
let sliceStart = 0;
const turn = new MessageChannel();
turn.port1.onmessage = () => {
  sliceStart = performance.now();
  wakeNow();
};
function wakeSoon() {
  const now = performance.now();
  if (!run.replaying || !sliceStart || now - sliceStart < kReplaySliceMs) {
    if (!sliceStart) sliceStart = now;
    queueMicrotask(wakeNow);
    return;
  }
  turn.port2.postMessage(null);
}

function updateScreenText(speak) {
  const text = summary(place.screen, shown.rows);
  screenText.textContent = text;
  updateTextLayer();
  if (speak) say(text);
  if (place.screen === 'menu') labelLetterButtons(menuEntries(shown.rows));
  followAddress();
  updateTouchPanel();
}

function finishReplay() {
  if (!run.replaying) return;
  run.replaying = false;
  draw();
  tell('placeReached');
  updateBlinkTimer();
  updateScreenText(true);
}

export const bridge = {
  setTables(palette, codePoints) {
    setPalette(palette);
    setCodePoints(codePoints);
  },
  setContents,
  sleep(milliseconds, resume) {
    run.wake = resume;
    if (run.keys.length > 0 || run.restart) {
      queueMicrotask(wakeNow);
      return;
    }
    if (milliseconds < 0 && nextScriptKey()) {
      wakeSoon();
      return;
    }
    sliceStart = 0;
    if (milliseconds < 0) finishReplay();
    run.state = milliseconds < 0 ? 'waiting' : 'timed';
    run.waitingForKey = milliseconds < 0;
    if (!run.waitingForKey) run.wakeTimer = setTimeout(wakeNow, milliseconds);
    if (run.waitingForKey) tell('waiting');
  },
  takeKey() {
    return run.keys.length > 0 ? run.keys.shift() : -1;
  },
  restartAsked() {
    return run.restart;
  },
  // The screen's cells and rows, the file read, and where the program is: { screen (a number
  // of kScreens), entry (of the contents, 0 for none), top (the viewer's first line) }.
  present(newCells, rowsText, file, where) {
    cells.set(newCells);
    const before = shown.rows;
    const rows = rowsText.split('\n').slice(0, kRows);
    shown.rows = rows;
    const lastScreen = place.screen;
    const lastText = place.text;
    const lastTop = place.top;
    const kind = kScreens[where.screen];
    const text = textOfEntry(where.entry);
    if (kind === 'viewer') place.top = where.top;
    place.screen = kind;
    place.file = file;
    place.text = text;
    if (run.replaying) return;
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
    } else if (shown.once && (kind !== lastScreen || text !== lastText ||
        before.slice(0, 20).join('\n') !== rows.slice(0, 20).join('\n'))) {
      speech = summary(kind, rows);
    }
    shown.once = true;
    updateScreenText(false);
    if (speech !== null) say(speech);
  },
  tone,
  bell,
  printProgress(bytes, resume) {
    draw();
    showPrintProgress(bytes);
    tell('printProgress', shown.rows);
    setTimeout(resume, 0);
  },
  print: showPrintout,
  diskDirectory(FS) {
    tell('started');
    run.restart = false;
    run.keys = [];
    run.script = run.pendingScript;
    run.pendingScript = [];
    run.replaying = run.script.length > 0;
    // The program's start counts in the replay's first slice.
    sliceStart = performance.now();
    place.screen = 'title';
    place.text = '';
    place.top = 1;
    return mountDisk(FS);
  },
  ended(status, resume) {
    run.endWake = resume;
    run.state = 'ended';
    run.keys = [];
    run.script = [];
    run.replaying = false;
    place.screen = 'ended';
    followAddress();
    endPanel.hidden = false;
    updateTouchPanel();
    screenText.textContent = sentences(shown.rows);
    restartButton.focus();
    tell('ended', status);
  },
};
