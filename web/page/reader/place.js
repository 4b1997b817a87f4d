// Where the reader is (title, menu, or a text at a line), in the address, and reached from one.
// SPDX-License-Identifier: GPL-2.0-or-later
import { textTitle } from './contents.js';
import { number } from './edition.js';
import { kDown, kEnd } from './keys.js';
import { requestRestart, run, wakeNow } from './run.js';

export const place = { screen: 'loading', file: '', text: '', top: 1 };
// The screens by the numbers the program gives them.
export const kScreens = ['title', 'menu', 'viewer', 'notice'];

let addressScreen = 'loading';
let expectedHash = '';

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
export function followAddress() {
  const hash = hashOf();
  const before = addressScreen;
  addressScreen = place.screen;
  document.title = titleOf();
  if (hash === location.hash) return;
  const url = `${location.pathname}${location.search}${hash}`;
  if (before === 'menu' && place.screen === 'viewer' && run.script.length === 0 && !run.replaying) {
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

function goTo(target) {
  if (target.screen === 'menu' && place.screen === 'viewer') {
    run.script = [{ code: kEnd, when: 'viewer' }];
  } else if (target.screen === 'viewer' && place.screen === 'menu' && target.text !== '00') {
    run.script = keysFromTitle(target).slice(2);
  } else {
    // From anywhere else a fresh start, typed from the title.
    run.pendingScript = keysFromTitle(target);
    requestRestart();
    return;
  }
  run.replaying = true;
  if (run.wake && run.waitingForKey) wakeNow();
}

function onHashChange() {
  if (location.hash === expectedHash) return;
  expectedHash = location.hash;
  goTo(placeOfHash(location.hash));
}

// The first start goes to the place the address names; a changed address goes there too.
export function followHashes() {
  window.addEventListener('hashchange', onHashChange);
  expectedHash = location.hash;
  run.pendingScript = keysFromTitle(placeOfHash(location.hash));
}
