// The archive's service worker: the pages, their search and the readers kept for reading with
// no network.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The build writes the cache's version (a digest of the site) and the files kept when the worker
// installs; whatever else is fetched (a reader's program and disk, the disk opener) is kept as it
// is first used.
// The site's files do not change with an address's query, so each file is kept once, under its
// address without one (Pagefind asks for pagefind-entry.json?ts=<time>). A new build is a new
// worker with a new cache; the old cache goes when it takes over, and until then the pages come
// from the network first, so that no page of the old build is shown twice.
const kVersion = '@VERSION@';
const kPrecache = '@PRECACHE@';
const kCache = `brugnafo-${kVersion}`;

// A connection that asks to save data gets nothing it did not ask for.
const savingData = () => Boolean(self.navigator.connection && self.navigator.connection.saveData);

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
    .then((cache) => (savingData() ? undefined : cache.addAll(kPrecache)))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('brugnafo-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

function keyOf(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  return url.href;
}

// The kept copy first, else the network, whose answer is kept. While a newer build installs,
// the network first, and the kept copy only when it fails.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.headers.has('range')) return;
  event.respondWith((async () => {
    const key = keyOf(request);
    const newer = Boolean(self.registration.installing || self.registration.waiting);
    // Looked up by name: a worker on its way out must not bring back the cache it lost.
    const kept = () => caches.match(key, { cacheName: kCache });
    if (!newer) {
      const copy = await kept();
      if (copy) return copy;
    }
    try {
      const response = await fetch(request);
      if (!newer && response.ok && response.type === 'basic' && !response.redirected) {
        const copy = response.clone();
        event.waitUntil(caches.has(kCache).then((has) => has && caches.open(kCache).then((cache) => cache.put(key, copy))));
      }
      return response;
    } catch (error) {
      const copy = newer ? await kept() : undefined;
      if (copy) return copy;
      throw error;
    }
  })());
});
