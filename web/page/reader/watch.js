// What a watcher of the page is told, when there is one: the browser tests' probe, put in
// place as brugnafoWatcher before the page's own scripts run. Without one nothing is kept.
// SPDX-License-Identifier: GPL-2.0-or-later

const watcher = globalThis.brugnafoWatcher;

// Tells the watcher of an event of the page, with what it needs to know of it.
export function tell(event, ...details) {
  if (watcher && typeof watcher[event] === 'function') watcher[event](...details);
}
