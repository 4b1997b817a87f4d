// The archive's service worker: the pages and the readers kept for reading with no network.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The build writes the cache's version (a digest of the site) and the files kept from the first
// visit on; whatever else is fetched (a reader's program and disk, the search index) is kept as
// it is first used. A new build is a new worker with a new cache; the old cache goes when it
// takes over.
const kVersion = '@VERSION@';
const kPrecache = '@PRECACHE@';
const kCache = `brugnafo-${kVersion}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kPrecache))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('brugnafo-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The cached copy first (an address's query and fragment aside for pages); else the network,
// whose answer is kept.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const cached = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
    if (cached) return cached;
    const response = await fetch(request);
    if (response.ok && response.type === 'basic') cache.put(request, response.clone());
    return response;
  })());
});
