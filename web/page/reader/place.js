// Where the reader is (title, menu, or a text at a line), in the address, and reached from one.
// SPDX-License-Identifier: GPL-2.0-or-later
import { textTitle } from './contents.js';
import { number } from './edition.js';
import { kDown, kEnd } from './keys.js';
import { requestRestart, run, wakeNow } from './run.js';

export const place = { screen: 'loading', file: '', text: '', top: 1 };
// The screens by the numbers the program gives them.
export const kScreens = ['title', 'menu', 'viewer', 'notice', 'report'];

let addressScreen = 'loading';
let expectedHash = '';
const archivePage = document.getElementById('archive-page');
const linkNotice = document.getElementById('link-notice');

function hashOf() {
  if (place.screen === 'viewer' && place.text) {
    return place.top > 1 ? `#${place.text}/${place.top}` : `#${place.text}`;
  }
  if (place.screen === 'menu') return '#menu';
  return '';
}

// The archive's page of the place: a text's page at the line on top, else the contents.
function archivePageOf() {
  const folder = `../numero${number}/`;
  if (place.screen === 'viewer' && /^[A-V]$/.test(place.text)) {
    const title = textTitle(place.text);
    return { href: `${folder}${place.text}.html${place.top > 1 ? `#L${place.top}` : ''}`,
      label: `Nell’archivio: il testo ${place.text}${title ? `, ${title}` : ''}, alla riga ${place.top}` };
  }
  return { href: folder, label: `Nell’archivio: il sommario del numero ${number}` };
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
  const page = archivePageOf();
  archivePage.setAttribute('href', page.href);
  archivePage.setAttribute('aria-label', page.label);
  if (place.screen !== 'title' && place.screen !== 'loading') linkNotice.textContent = '';
  if (hash === location.hash) return;
  const url = `${location.pathname}${location.search}${hash}`;
  if (before === 'menu' && place.screen === 'viewer' && run.script.length === 0 && !run.replaying) {
    history.pushState(null, '', url);
  } else {
    history.replaceState(null, '', url);
  }
  expectedHash = location.hash;
}

// What the title screen says of an address that names no place of this issue.
function unknownPlace(hash) {
  let name = hash.slice(1);
  try {
    name = decodeURIComponent(name);
  } catch {
    // shown as it is written
  }
  const text = name.match(/^([^/]*)\/(.*)$/);
  const said = text && /^([A-Va-v]|00)$/.test(text[1])
    ? `Riga ${text[2]} non presente nel testo ${text[1].toUpperCase()} del numero ${number}`
    : `Testo ${name} non presente nel numero ${number}`;
  return said.length > 120 ? `${said.slice(0, 117)}...` : said;
}

// A place named by an address: #menu, #C, #C/120, #00/30; anything else is the title, with a
// word on what the address named.
function placeOfHash(hash) {
  const match = hash.match(/^#(?:(menu)|([A-Va-v]|00)(?:\/(\d{1,6}))?)$/);
  if (!match) return { screen: 'title', unknown: hash.length > 1 ? unknownPlace(hash) : '' };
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
  linkNotice.textContent = target.unknown || '';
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
  const target = placeOfHash(location.hash);
  linkNotice.textContent = target.unknown || '';
  run.pendingScript = keysFromTitle(target);
}
