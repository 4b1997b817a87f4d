// The archive read offline: the service worker keeps the site after one visit, and a new build
// replaces the old cache.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { appendFileSync, cpSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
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
