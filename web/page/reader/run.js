// The program's run as the page sees it: its keys, its wait, a restart asked for, its state.
// SPDX-License-Identifier: GPL-2.0-or-later

export const run = {
  state: 'loading', // loading, running, waiting (for a key), timed, ended or failed
  keys: [],
  script: [], // keys the page types itself to reach a place: { code, when }
  pendingScript: [], // the script the next start types
  replaying: false, // the script runs: nothing is drawn, said or sounded until it ends
  wake: null, // the suspended program's continuation
  wakeTimer: 0,
  waitingForKey: false,
  restart: false,
  endWake: null, // the ended program's continuation: a restart
};

const endPanel = document.getElementById('ended');
const printPanel = document.getElementById('printed');

export const stopped = () => run.state === 'ended' || run.state === 'failed';

export function wakeNow() {
  clearTimeout(run.wakeTimer);
  run.wakeTimer = 0;
  const resume = run.wake;
  run.wake = null;
  run.waitingForKey = false;
  if (!stopped()) run.state = 'running';
  if (resume) resume();
}

export function requestRestart() {
  run.restart = true;
  run.keys = [];
  run.script = [];
  printPanel.hidden = true;
  if (run.endWake) {
    const resume = run.endWake;
    run.endWake = null;
    endPanel.hidden = true;
    run.state = 'running';
    resume();
  } else if (run.wake) {
    wakeNow();
  }
}
