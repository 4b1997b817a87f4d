// The archive read offline: the service worker keeps the site and its search after one visit,
// once the page is idle and only when the connection does not ask to save data; a new build
// replaces the old cache without showing an old page twice.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { appendFileSync, cpSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { startBrowser } from './harness.mjs';
import { siteDir, waitIdle } from './reader.mjs';
import { writeServiceWorker } from '../site/generate.mjs';

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json' };

// A static server that can be switched off the network: then every request gets 503, so a page
// that still shows came from the service worker's cache.
async function switchableServer(root) {
  const state = { online: true, offlineRequests: [] };
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (!state.online) {
      state.offlineRequests.push(path);
      response.writeHead(503).end();
      return;
    }
    let file = normalize(join(root, path));
    if (!file.startsWith(root)) return response.writeHead(403).end();
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache' });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  state.url = `http://127.0.0.1:${server.address().port}`;
  state.close = () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); });
  return state;
}

const cacheNames = (page) => page.evaluate(() => caches.keys());

// A copy of the built site (without its compressed twins) served by a switchable server, and a
// fresh browser; `body` gets them and everything is removed after it.
async function withSiteCopy(body) {
  const copy = mkdtempSync(join(tmpdir(), 'brugnafo-offline-'));
  cpSync(siteDir, copy, { recursive: true, filter: (path) => !/\.(gz|br)$/.test(path) });
  const server = await switchableServer(copy);
  const chromium = await startBrowser();
  try {
    await body({ copy, server, browser: chromium.browser });
  } finally {
    await chromium.close();
    await server.close();
    rmSync(copy, { recursive: true, force: true });
  }
}

// The results of a search as the page shows them, once it has run.
async function searchResults(page, url, query) {
  await page.goto(`${url}/cerca.html?q=${encodeURIComponent(query)}`);
  await page.waitForFunction((q) => window.brugnafoSearched && window.brugnafoSearched.query === q,
    { timeout: 15000 }, query);
  return page.evaluate(() => ({
    failed: Boolean(window.brugnafoSearched.failed),
    status: document.getElementById('status').textContent,
    results: [...document.querySelectorAll('ol.results li')].map((item) =>
      [item.querySelector('a').getAttribute('href'), item.querySelector('.excerpt').textContent]),
  }));
}

// Every address the worker's cache holds, without its origin.
const cachedPaths = (page) => page.evaluate(async () => {
  const cache = await caches.open((await caches.keys())[0]);
  return (await cache.keys()).map((request) => request.url.slice(location.origin.length));
});

test('after the front page and one search, searches work with no network, each search file kept once', async () => {
  await withSiteCopy(async ({ server, browser }) => {
    const page = await browser.newPage();
    // When the worker is registered: after the page has loaded, never while it loads.
    await page.evaluateOnNewDocument(() => {
      const register = ServiceWorkerContainer.prototype.register;
      ServiceWorkerContainer.prototype.register = function (...args) {
        const [entry] = performance.getEntriesByType('navigation');
        window.registeredAt = { state: document.readyState, loaded: entry ? entry.loadEventEnd > 0 : false };
        return register.apply(this, args);
      };
    });
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => window.brugnafoOffline === 'kept', { timeout: 15000 });
    assert.deepEqual(await page.evaluate(() => window.registeredAt), { state: 'complete', loaded: true });
    // Said once, on the page where the copy was made.
    assert.match(await page.$eval('footer .note', (note) => note.textContent), /conservato.*senza rete/);
    const online = await searchResults(page, server.url, 'gelsi');
    assert.equal(online.failed, false);
    assert.ok(online.results.length >= 1, online.status);
    assert.equal(await page.$eval('footer .note', (note) => note.textContent), '');
    // A second visit asks for the index again, with another query string.
    await searchResults(page, server.url, 'gelsi');
    const entries = (await cachedPaths(page)).filter((path) => path.includes('pagefind-entry.json'));
    assert.deepEqual(entries, ['/pagefind/pagefind-entry.json']);

    server.online = false;
    assert.deepEqual(await searchResults(page, server.url, 'gelsi'), online);
    // A word never searched before is found too: the whole index is kept.
    const other = await searchResults(page, server.url, 'mulino');
    assert.equal(other.failed, false);
    assert.ok(other.results.length >= 1, other.status);
    // The installed archive opens on its start page.
    const manifest = JSON.parse(readFileSync(join(siteDir, 'manifest.webmanifest'), 'utf8'));
    await page.goto(new URL(manifest.start_url, `${server.url}/manifest.webmanifest`).href);
    assert.equal(await page.$$eval('ul.covers > li', (items) => items.length), 2);
    assert.deepEqual(server.offlineRequests.filter((path) => !path.endsWith('sw.js')), []);
    await page.close();
  });
});

test('a search that cannot load its index says so in Italian, and the next one tries again', async () => {
  await withSiteCopy(async ({ server, browser }) => {
    const page = await browser.newPage();
    await page.setRequestInterception(true);
    let blocked = true;
    page.on('request', (request) => {
      if (blocked && new URL(request.url()).pathname.startsWith('/pagefind/')) request.abort();
      else request.continue();
    });
    const failed = await searchResults(page, server.url, 'gelsi');
    assert.equal(failed.failed, true);
    assert.match(failed.status, /^La ricerca di «gelsi» non è riuscita: /);
    assert.deepEqual(failed.results, []);
    blocked = false;
    await page.evaluate(() => { window.brugnafoSearched = null; });
    await page.type('input[type=search]', ' ');
    await page.waitForFunction(() => window.brugnafoSearched, { timeout: 15000 });
    assert.equal(await page.evaluate(() => window.brugnafoSearched.failed ?? false), false);
    assert.ok(await page.$$eval('ol.results li', (items) => items.length) >= 1);
    await page.close();
  });
});

test('a connection that asks to save data gets no copy of the archive', async () => {
  await withSiteCopy(async ({ server, browser }) => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'connection', { get: () => ({ saveData: true }) });
    });
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => window.brugnafoOffline !== 'waiting', { timeout: 15000 });
    assert.equal(await page.evaluate(() => window.brugnafoOffline), 'saving-data');
    assert.deepEqual(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 0);
    assert.deepEqual(await cacheNames(page), []);
    assert.equal(await page.$eval('footer .note', (note) => note.textContent), '');
    await page.close();
  });
});

test('a new build: no old page is shown twice, and an open page says a newer archive is there', async () => {
  await withSiteCopy(async ({ copy, server, browser }) => {
    const page = await browser.newPage();
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => window.brugnafoOffline === 'kept', { timeout: 15000 });
    const open = await browser.newPage();
    await open.goto(`${server.url}/numero10/`);
    await open.waitForFunction(() => window.brugnafoOffline === 'registered', { timeout: 15000 });

    const path = join(copy, 'numero8', 'A.html');
    writeFileSync(path, readFileSync(path, 'utf8').replace('</main>', '<p id="next-build">nuovo</p>\n</main>'));
    writeServiceWorker(copy);
    const fresh = async () => {
      await page.goto(`${server.url}/numero8/A.html`);
      return page.$$eval('#next-build', (found) => found.length === 1);
    };
    // The first visit may still show the old page; it finds the new build, and from then on
    // every page is the new one, whatever the new worker is doing meanwhile.
    await fresh();
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    assert.equal(await fresh(), true, 'the second visit');
    // Polled by time: the page is behind the other one, where no animation frame comes.
    await page.waitForFunction(async () => (await caches.keys()).length === 1, { timeout: 15000, polling: 100 });
    assert.equal(await fresh(), true, 'once the new copy is complete');
    server.online = false;
    assert.equal(await fresh(), true, 'with no network');

    await open.waitForFunction(() => /versione più nuova/.test(document.querySelector('footer .note').textContent),
      { timeout: 15000 });
    assert.equal(await open.$eval('footer .note button', (button) => button.textContent), 'Mostrala');
    await open.close();
    await page.close();
  });
});

test('after one visit the pages and a reader opened once work with no network; a new build replaces the cache', async () => {
  const copy = mkdtempSync(join(tmpdir(), 'brugnafo-offline-'));
  cpSync(siteDir, copy, { recursive: true, filter: (path) => !/\.(gz|br)$/.test(path) });
  const server = await switchableServer(copy);
  const chromium = await startBrowser();
  try {
    const page = await chromium.browser.newPage();
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 15000 });
    const [first] = await cacheNames(page);
    await page.goto(`${server.url}/issue10/`);
    await waitIdle(page);

    server.online = false;
    await page.goto(`${server.url}/numero8/K.html#L3`);
    const lines = await page.$$eval('pre.text span[id^=L]', (spans) => spans.length);
    assert.ok(lines > 19, `${lines} lines`);
    assert.equal(await page.$eval('#L3', (span) => span.matches(':target')), true);
    await page.goto(`${server.url}/numero10/?from=offline`);
    assert.equal(await page.$$eval('ol.contents li', (items) => items.length), 22);
    await page.goto(`${server.url}/issue10/`);
    await waitIdle(page);
    assert.match((await page.evaluate(() => window.brugnafo.rows()))[24], /PUSH ANY KEY/);
    assert.deepEqual(server.offlineRequests.filter((path) => !path.endsWith('sw.js')), []);

    // A new build: one file changed, so a new worker and a new cache.
    server.online = true;
    appendFileSync(join(copy, 'archive.css'), '\n/* the next build */\n');
    writeServiceWorker(copy);
    await page.goto(`${server.url}/`);
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await page.waitForFunction(async (old) => {
      const names = await caches.keys();
      return names.length === 1 && names[0] !== old;
    }, { timeout: 15000 }, first);
    const css = await page.evaluate(async () => (await (await caches.open((await caches.keys())[0]))
      .match('/archive.css')).text());
    assert.match(css, /the next build/);
  } finally {
    await chromium.close();
    await server.close();
    rmSync(copy, { recursive: true, force: true });
  }
});
