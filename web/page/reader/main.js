// The reader's page at start-up: the screen fitted, the controls listening, the program loaded.
// SPDX-License-Identifier: GPL-2.0-or-later
import { bridge } from './bridge.js';
import { listenForDisks, mounted } from './disk.js';
import { edition } from './edition.js';
import { keyCode, onKeyDown } from './keys.js';
import { fail, failedLoad, fetchWhole, hideLoading, loadScript, tellProgress } from './loading.js';
import { followHashes, place } from './place.js';
import { buildTouchPanel, listenToPointer, updateTouchPanel } from './pointer.js';
import { listenForPrinting } from './printouts.js';
import { requestRestart, run } from './run.js';
import { canvas, cells, fitScreen, scale, shown } from './screen.js';
import { audioState } from './sound.js';
import { sayStatus } from './speech.js';
import { tell } from './watch.js';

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
    if (run.state === 'loading') fail(`Il lettore non è partito: ${event.message}`);
  });
  try {
    const [wasm, data] = await Promise.all([
      fetchWhole(`${edition}.wasm`, 'il programma'),
      fetchWhole(`${edition}.data`, 'il dischetto di esempio'),
    ]);
    window.Module = {
      brugnafoPage: bridge,
      canvas,
      wasmBinary: wasm,
      getPreloadedPackage: () => data,
      print: () => {},
      printErr: (text) => console.warn(text),
      locateFile: (path) => path,
      onAbort: (what) => fail(`Il lettore si è fermato per un errore (${what}). Ricarica la pagina.`),
      onRuntimeInitialized: hideLoading,
    };
    await loadScript(`${edition}.js`, 'il programma');
  } catch (error) {
    fail(error.message);
  }
}

// A watcher (the browser tests' probe) reads the page's state as it goes.
tell('opened', { run, place, cells, shown, scale, mounted, keyCode, audioState });
buildTouchPanel();
updateTouchPanel();
fitScreen();
document.documentElement.classList.remove('fitting');
listenForPrinting();
window.addEventListener('resize', fitScreen);
if (window.ResizeObserver) new ResizeObserver(() => fitScreen()).observe(document.getElementById('touch'));
canvas.addEventListener('keydown', onKeyDown);
listenToPointer();
document.getElementById('restart').addEventListener('click', () => {
  requestRestart();
  canvas.focus();
});
document.getElementById('read-status').addEventListener('click', sayStatus);
listenForDisks();
followHashes();
canvas.focus({ preventScroll: true });
start();
