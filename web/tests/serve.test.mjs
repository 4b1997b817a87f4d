// The pages as tools/serve-web serves them: its security headers arrive, and the pages keep to
// its Content-Security-Policy through a journey (no violation, no error): the archive's pages
// with a search and the service worker, and both readers.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { AxePuppeteer } from '@axe-core/puppeteer';
import { startBrowser } from './harness.mjs';
import { siteDir, sourceRoot, waitIdle, press, rowsOf, kMenuTopLine } from './reader.mjs';

async function freePort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

// Ends the server by SIGTERM. One that does not end within a bound far above what that takes
// is killed, and that is a failure: a server left behind would hold the test run open.
const kEndSeconds = 60;
function endServeWeb(child) {
  return new Promise((resolve, reject) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolve();
      return;
    }
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`serve-web did not end within ${kEndSeconds} s of SIGTERM; it was killed`));
    }, kEndSeconds * 1000);
    child.on('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

// Starts the real server and waits for the address it prints once it listens; one that prints
// nothing within the bound is ended.
async function startServeWeb() {
  const port = await freePort();
  const child = spawn(join(sourceRoot, 'tools', 'serve-web'), [siteDir], {
    env: { ...process.env, BRUGNAFO_WEB_PORT: String(port) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  try {
    await new Promise((resolve, reject) => {
      child.stdout.on('data', (data) => {
        output += data;
        if (output.includes('\n')) resolve();
      });
      child.stderr.on('data', (data) => { output += data; });
      child.on('exit', (status) => reject(new Error(`serve-web ended (${status}): ${output}`)));
      setTimeout(() => reject(new Error(`serve-web printed no address within ${kEndSeconds} s`)),
        kEndSeconds * 1000).unref();
    });
  } catch (error) {
    await endServeWeb(child).catch(() => {});
    throw error;
  }
  assert.equal(output, `Serving the web edition at http://127.0.0.1:${port}/ (Ctrl-C stops)\n`);
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => endServeWeb(child),
  };
}

let server;
let chromium;
before(async () => {
  server = await startServeWeb();
  chromium = await startBrowser();
});
after(async () => {
  try {
    await chromium?.close();
  } finally {
    await server?.close();
  }
});

// A page that records every policy violation and every error, from before its first script.
async function watchedPage(path) {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const response = await page.goto(`${server.url}${path}`);
  return { page, problems, response };
}

test('every page arrives with the security headers', async () => {
  for (const path of ['/', '/issue8/', '/issue10/']) {
    const { page, response } = await watchedPage(path);
    const headers = response.headers();
    assert.equal(response.status(), 200, path);
    assert.match(headers['content-security-policy'], /script-src 'self' 'wasm-unsafe-eval'/);
    assert.match(headers['content-security-policy'], /object-src 'none'/);
    assert.equal(headers['x-content-type-options'], 'nosniff');
    assert.equal(headers['referrer-policy'], 'no-referrer');
    assert.equal(headers['cache-control'], 'no-cache');
    await page.close();
  }
});

test('the archive and both readers keep to the policy through a journey', async () => {
  for (const path of ['/', '/numero8/', '/numero10/C.html']) {
    const { page, problems } = await watchedPage(path);
    await page.waitForNetworkIdle({ idleTime: 300 });
    assert.deepEqual(problems, [], path);
    await page.close();
  }
  // The search runs Pagefind's worker and WebAssembly.
  const search = await watchedPage('/cerca.html');
  await search.page.evaluate(() => { window.brugnafoSearched = null; });
  await search.page.type('input[type=search]', 'gelsi');
  await search.page.waitForFunction(() => window.brugnafoSearched?.query === 'gelsi',
    { timeout: 10000 }).catch((error) => {
    throw new Error(`no search result: ${error.message}; ${search.problems.join('; ')}`);
  });
  assert.ok((await search.page.$$('ol.results li')).length > 0, 'the search finds a text');
  assert.deepEqual(search.problems, []);
  await search.page.close();

  // Title, the opening text, the menu, a text, a line down, back to the menu; issue8 prints it.
  const journeys = {
    issue8: [' ', 'End', 'A', 'Down', 'p', 'End'],
    issue10: [' ', 'End', 'B', 'Down', 'End'],
  };
  for (const [edition, keys] of Object.entries(journeys)) {
    const { page, problems } = await watchedPage(`/${edition}/`);
    await waitIdle(page).catch((error) => {
      throw new Error(`${edition} did not start: ${error.message}; ${problems.join('; ')}`);
    });
    await press(page, keys);
    await page.waitForNetworkIdle({ idleTime: 300 });
    assert.ok((await rowsOf(page))[0].includes(kMenuTopLine), `${edition} ends in the menu`);
    assert.deepEqual(problems, [], edition);
    await page.close();
  }
});

test('an address that names nothing gets the archive\'s own 404 page, whose links lead on', async () => {
  for (const path of ['/numero8/Z.html', '/una/cartella/che/non/c-e/']) {
    const { page, problems, response } = await watchedPage(path);
    assert.equal(response.status(), 404, path);
    assert.equal(response.headers()['content-type'], 'text/html; charset=utf-8');
    assert.equal(await page.$eval('h1', (h1) => h1.textContent), 'Pagina non trovata');
    assert.equal(await page.$$eval('header.site form[role=search]', (forms) => forms.length), 1);
    const { violations } = await new AxePuppeteer(page).analyze();
    assert.deepEqual(violations.map((v) => v.id), [], path);
    await Promise.all([page.waitForNavigation(), page.click('main a[href$="index.html"]')]);
    assert.equal(new URL(page.url()).pathname, '/index.html');
    assert.equal(await page.$$eval('ul.covers > li', (items) => items.length), 2);
    // The one error is the page's own status.
    assert.deepEqual(problems.filter((problem) => !/status of 404/.test(problem)), [], path);
    await page.close();
  }
  const { page, response } = await watchedPage('/favicon.ico');
  assert.deepEqual([response.status(), response.headers()['content-type']], [200, 'image/x-icon']);
  await page.close();
});
