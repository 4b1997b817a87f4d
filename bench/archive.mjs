// Benchmarks of the archive pages in headless Chromium: what the front page, a text page and a
// first search transfer (gzip, as a server hands out the build's .gz files), the time from
// typing to search results, and Lighthouse's scores in its four categories on the mobile and
// desktop presets for every kind of page. Prints a Markdown table.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node bench/archive.mjs SITE_DIR PORT [--runs N]   (PORT: the one the site was built for)
import { createServer } from 'node:http';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startBrowser } from '../web/tests/harness.mjs';

// Lighthouse is installed with the web tests' packages, in web/node_modules.
const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const { default: lighthouse } =
  await import(pathToFileURL(join(web, 'node_modules', 'lighthouse', 'core', 'index.js')));

const [site, port] = process.argv.slice(2);
const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 9;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => (bytes / 1024).toFixed(1);
const kLighthouseRuns = 3;

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8', '.json': 'application/json', '.xml': 'application/xml' };

// A static server that sends FILE.gz for FILE when the browser takes gzip, as a web host would,
// and counts the bytes it sends (status line and headers included). The service worker is
// refused while bytes are counted, so every request a page makes reaches the server; what the
// worker keeps on a first visit is reckoned from its list of files instead. Lighthouse gets the
// site whole, worker and all (it clears the worker and its cache before each run).
const sent = [];
let refuseWorker = true;
function serve(root) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = normalize(join(root, path));
    if (!file.startsWith(root) || (refuseWorker && path === '/sw.js')) return response.writeHead(404).end();
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) return response.writeHead(404).end();
    const headers = { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store' };
    if (/\bgzip\b/.test(request.headers['accept-encoding'] ?? '') && existsSync(`${file}.gz`)) {
      headers['Content-Encoding'] = 'gzip';
      file = `${file}.gz`;
    }
    const body = readFileSync(file);
    response.writeHead(200, headers);
    response.on('finish', () => {
      sent.push({ path, bytes: body.length + Buffer.byteLength(response.getHeaderNames()
        .map((name) => `${name}: ${response.getHeader(name)}\r\n`).join('')) + 20 });
    });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(Number(port), '127.0.0.1', () => resolve(server)));
}

const url = `http://127.0.0.1:${port}`;
const bytesOf = (requests) => requests.reduce((sum, request) => sum + request.bytes, 0);

// A fresh browser context (empty cache) opens `path`; then `act` runs. The bytes the server
// sent for the page's load and for what `act` did, requests from workers included.
async function transfer(browser, path, act = async () => {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  sent.length = 0;
  await page.goto(url + path, { waitUntil: 'networkidle0' });
  const loaded = sent.length;
  const result = await act(page);
  await new Promise((resolve) => setTimeout(resolve, 300));  // any fetch still under way
  const requests = [...sent];
  await context.close();
  return { page: bytesOf(requests.slice(0, loaded)), after: bytesOf(requests.slice(loaded)), requests, result };
}

// Types a word into the search page and waits for its results: the bytes of Pagefind's files
// (its script, worker, WebAssembly, index and fragments, whenever they were fetched) and the
// milliseconds from the last key's input event to the results shown.
async function firstSearch(browser, word) {
  const run = await transfer(browser, '/cerca.html', async (page) => {
    await page.evaluate(() => {
      window.typedAt = 0;
      document.querySelector('input[type=search]').addEventListener('input', () => {
        window.typedAt = performance.now();
      });
    });
    await page.type('input[type=search]', word);
    await page.waitForFunction((q) => window.brugnafoSearched && window.brugnafoSearched.query === q,
      {}, word);
    return page.evaluate(() => window.brugnafoSearched.at - window.typedAt);
  });
  run.search = bytesOf(run.requests.filter((request) => request.path.startsWith('/pagefind/')));
  return run;
}

function gz(file) {
  return statSync(`${join(site, file)}.gz`).size;
}

const server = await serve(site);
const chromium = await startBrowser();
const rows = [];
const row = (measure, unit, value, goal, met) => rows.push([measure, unit, value, goal, met]);
try {
  const front = await transfer(chromium.browser, '/');
  row('Front page, bytes transferred (gzip), both covers included', 'KB', kb(front.page), '<= 60',
    front.page <= 60 * 1024);

  // The text page furthest from its budget: 1.5 x the gzip of its .txt + 6 KB.
  let tightest = null;
  for (const folder of ['numero8', 'numero10']) {
    for (const name of readdirSync(join(site, folder)).filter((file) => file.endsWith('.txt'))) {
      const html = gz(join(folder, name.replace('.txt', '.html')));
      const budget = 1.5 * gz(join(folder, name)) + 6 * 1024;
      if (!tightest || html - budget > tightest.html - tightest.budget) {
        tightest = { page: `${folder}/${name.replace('.txt', '.html')}`, html, budget };
      }
    }
  }
  row(`Text page, bytes (gzip), the closest to its goal (${tightest.page})`, 'KB', kb(tightest.html),
    `<= ${kb(tightest.budget)} (1.5 x .txt + 6)`, tightest.html <= tightest.budget);
  const whole = await transfer(chromium.browser, `/${tightest.page}`);
  row(`The same text page with its style and script, transferred`, 'KB', kb(whole.page), '-', true);

  const searches = [];
  const kWords = ['gelsi', 'città', 'mulino'];
  for (let i = 0; i < runs; ++i) searches.push(await firstSearch(chromium.browser, kWords[i % kWords.length]));
  const searchBytes = Math.max(...searches.map((s) => s.search));
  const searchMs = median(searches.map((s) => s.result));
  row(`Search, bytes fetched for the first query (the most of ${runs}: ${kWords.join(', ')})`, 'KB', kb(searchBytes), '<= 120',
    searchBytes <= 120 * 1024);
  row(`Search, last key typed to results shown (median of ${runs})`, 'ms', searchMs.toFixed(0), '<= 150',
    searchMs <= 150);

  // The service worker's copy of the site on the first visit, for the record.
  const precache = JSON.parse(/const kPrecache = (\[.*?\]);/s.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1]);
  const kept = [...new Set(precache.map((file) => file.replace(/^\.\//, '').replace(/(^|\/)$/, '$1index.html')))]
    .reduce((sum, file) => sum + (existsSync(join(site, `${file}.gz`)) ? gz(file) : statSync(join(site, file)).size), 0);
  row('Service worker, the site kept on the first visit (gzip)', 'KB', kb(kept), '-', true);

  const desktop = (await import(pathToFileURL(join(web, 'node_modules', 'lighthouse', 'core', 'config',
    'desktop-config.js')))).default;
  const kCategories = ['performance', 'accessibility', 'best-practices', 'seo'];
  refuseWorker = false;
  for (const [kind, path] of [['front page', '/'], ['contents page', '/numero10/'],
    ['text page', '/numero10/C.html'], ['search page', '/cerca.html?q=citt%C3%A0'], ['reader', '/issue10/'],
    ['page not found', '/404.html']]) {
    for (const preset of ['mobile', 'desktop']) {
      // The median run of three by performance: the machine runs other work meanwhile.
      const reports = [];
      for (let run = 0; run < kLighthouseRuns; ++run) {
        const page = await chromium.browser.newPage();
        const { lhr } = await lighthouse(url + path, {
          output: 'json', logLevel: 'error', onlyCategories: kCategories,
        }, preset === 'desktop' ? desktop : undefined, page);
        await page.close();
        reports.push(lhr);
      }
      reports.sort((a, b) => a.categories.performance.score - b.categories.performance.score);
      const lhr = reports[Math.floor(reports.length / 2)];
      const scores = kCategories.map((name) => Math.round(lhr.categories[name].score * 100));
      // The page for a missing address asks not to be indexed, which Lighthouse's SEO counts
      // against it: its SEO score is shown, not held to a goal.
      const held = path === '/404.html' ? scores.slice(0, 3) : scores;
      row(`Lighthouse ${lhr.lighthouseVersion}, ${preset}, ${kind}: performance, accessibility, best practices, SEO (median of ${kLighthouseRuns})`,
        'score', scores.join(', '), path === '/404.html' ? '100, 100, 100, - (noindex)' : '100, 100, 100, 100',
        held.every((score) => score === 100));
      for (const [name, category] of Object.entries(lhr.categories)) {
        for (const ref of category.auditRefs) {
          const audit = lhr.audits[ref.id];
          if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
            const first = audit.details?.items?.[0];
            process.stderr.write(`  ${kind} ${preset} ${name}: ${ref.id} ${audit.score} ${audit.displayValue ?? ''}` +
              `${first ? ` ${JSON.stringify(first).slice(0, 300)}` : ''}\n`);
          }
        }
      }
    }
  }
  console.log('| Measure | Unit | Value | Goal | Met |');
  console.log('|---|---|---|---|---|');
  for (const [measure, unit, value, goal, met] of rows) {
    console.log(`| ${measure} | ${unit} | ${value} | ${goal} | ${met ? 'yes' : 'no'} |`);
  }
} finally {
  await chromium.close();
  server.close();
}
