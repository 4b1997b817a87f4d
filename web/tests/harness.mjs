// Test support: a local static server over a built web folder and Debian's headless Chromium.
// SPDX-License-Identifier: GPL-2.0-or-later
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, normalize, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
};

// Serves the files under `root` on 127.0.0.1 at a free port; nothing outside it is reachable.
export async function startStaticServer(root) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = normalize(join(root, path));
    if (!file.startsWith(normalize(root))) {
      response.writeHead(403).end();
      return;
    }
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

// The system's Chromium: BRUGNAFO_CHROMIUM, else chromium on PATH, else /usr/bin/chromium.
export function chromiumPath() {
  if (process.env.BRUGNAFO_CHROMIUM) return process.env.BRUGNAFO_CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    return '/usr/bin/chromium';
  }
}

// The tests' probe (window.brugnafo), put in every page before the page's own scripts run: the
// reader page tells it what the tests read; the product itself keeps none of it.
const kProbe = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'probe.js'), 'utf8');

// Gives every page that `opener` (a browser or one of its contexts) opens the probe.
function withProbe(opener) {
  const newPage = opener.newPage.bind(opener);
  opener.newPage = async (...args) => {
    const page = await newPage(...args);
    await page.evaluateOnNewDocument(kProbe);
    return page;
  };
  return opener;
}

// Starts headless Chromium with a fresh profile that is removed again by close(); every page
// it opens, in any of its contexts, has the tests' probe.
export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'brugnafo-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: false,  // the flag is ours: plain --headless, as listed above
    args,
  });
  withProbe(browser);
  const createContext = browser.createBrowserContext.bind(browser);
  browser.createBrowserContext = async (...args) => withProbe(await createContext(...args));
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
