// Benchmarks of the browser edition in headless Chromium: download size, load time, CPU while
// waiting for a key, and the time from a Down key to its frame. Prints a Markdown table.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node bench/web.mjs SITE_DIR [--runs N] [--wait SECONDS] [--downs N] [--plain PLAIN_SITE_DIR]
//
// PLAIN_SITE_DIR holds the same readers linked without Asyncify (bench/run-web builds them): the
// size their WebAssembly would have if nothing had to wait, beside the real one.
import { readFileSync, readdirSync } from 'node:fs';
import { brotliCompressSync, constants as zlibConstants, gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { startStaticServer, startBrowser } from '../web/tests/harness.mjs';

const args = process.argv.slice(2);
const site = args[0];
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const runs = option('--runs', 10);
const waitSeconds = option('--wait', 5);
const downs = option('--downs', 50);
const plainAt = args.indexOf('--plain');
const plainSite = plainAt >= 0 ? args[plainAt + 1] : null;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function downloadBytes(edition) {
  let total = 0;
  for (const suffix of ['js', 'wasm', 'data']) {
    total += gzipSync(readFileSync(join(site, edition, `${edition}.${suffix}`)), { level: 9 }).length;
  }
  return total;
}

// Everything the page loads: its program as above, and the page, its style, script and font.
function pageBytes(edition) {
  let total = downloadBytes(edition);
  for (const file of [join(edition, 'index.html'), 'reader.js', 'reader.css', 'font.js']) {
    total += gzipSync(readFileSync(join(site, file)), { level: 9 }).length;
  }
  return total;
}

async function openAndWait(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.brugnafo && window.brugnafo.titleDrawnAt > 0);
  return page;
}

// From the start of navigation to the title screen drawn and waiting for its key.
async function loadMilliseconds(browser, url) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const page = await openAndWait(browser, url);
    times.push(await page.evaluate(() => window.brugnafo.titleDrawnAt));
    await page.close();
  }
  return median(times);
}

// The page's main-thread busy time while the title waits for a key, as a share of one core.
async function waitingCpuPercent(browser, url) {
  const page = await openAndWait(browser, url);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((metric) => metric.name === 'TaskDuration').value;
  const before = await busy();
  const started = performance.now();
  await new Promise((resolve) => setTimeout(resolve, waitSeconds * 1000));
  const seconds = (performance.now() - started) / 1000;
  const share = ((await busy()) - before) / seconds * 100;
  await page.close();
  return share;
}

const brotliBytes = (bytes) =>
  brotliCompressSync(bytes, { params: { [zlibConstants.BROTLI_PARAM_QUALITY]: 11 } }).length;

// The CPU time of the browser's processes, all of them (the audio runs in one of its own), in
// seconds: the process `root` and every process under it.
function treeCpuSeconds(root) {
  const parents = new Map();
  const times = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      times.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // the process ended meanwhile
    }
  }
  let ticks = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === root) {
        ticks += time;
        break;
      }
    }
  }
  return ticks / 100; // USER_HZ
}

// The whole browser's CPU while the page waits, as a share of one core: on the title screen
// (no key yet, no audio), then after the first key (the opening text, the audio made), then in
// the menu (End) and in the viewer of a text (A).
async function browserIdleCpu(browser, url) {
  const page = await openAndWait(browser, url);
  const root = browser.process().pid;
  const measure = async () => {
    await page.evaluate(() => window.brugnafo.whenIdle());
    // Tones, their rest, and the browser's own work after a change of screen end first.
    await new Promise((resolve) => setTimeout(resolve, 5000));
    const before = treeCpuSeconds(root);
    const started = performance.now();
    await new Promise((resolve) => setTimeout(resolve, waitSeconds * 1000));
    const seconds = (performance.now() - started) / 1000;
    return ((treeCpuSeconds(root) - before) / seconds) * 100;
  };
  const shares = {};
  shares.title = await measure();
  await page.keyboard.press('Space');
  shares.firstKey = await measure();
  await page.keyboard.press('End');
  shares.menu = await measure();
  await page.keyboard.press('a');
  shares.viewer = await measure();
  shares.audio = await page.evaluate(() => window.brugnafo.audioState());
  await page.close();
  return shares;
}

// From the Down key's event to the end of drawing its frame, in the viewer.
async function downMilliseconds(browser, url) {
  const page = await openAndWait(browser, url);
  await page.keyboard.press('Space');
  await page.evaluate(() => window.brugnafo.whenIdle());
  const times = [];
  for (let i = 0; i < downs; ++i) {
    await page.keyboard.press('ArrowDown');
    await page.evaluate(() => window.brugnafo.whenIdle());
    times.push(await page.evaluate(() => window.brugnafo.lastFrameAt - window.brugnafo.keyEventAt));
  }
  await page.close();
  return { median: median(times), max: Math.max(...times) };
}

const server = await startStaticServer(site);
const chromium = await startBrowser();
try {
  const rows = [];
  for (const edition of ['issue8', 'issue10']) {
    const url = `${server.url}/${edition}/`;
    const bytes = downloadBytes(edition);
    const load = await loadMilliseconds(chromium.browser, url);
    const cpu = await waitingCpuPercent(chromium.browser, url);
    const down = await downMilliseconds(chromium.browser, url);
    rows.push([edition, 'Bytes to download, gzip, wasm + js + disk', 'KB', (bytes / 1024).toFixed(1),
      '<= 400', bytes <= 400 * 1024]);
    const whole = pageBytes(edition);
    rows.push([edition, 'Bytes to download, gzip, the whole page', 'KB', (whole / 1024).toFixed(1),
      '<= 400', whole <= 400 * 1024]);
    rows.push([edition, `Page load to title screen drawn (median of ${runs})`, 'ms', load.toFixed(0),
      '<= 300', load <= 300]);
    rows.push([edition, `CPU while the title waits for a key, ${waitSeconds} s`, '% of a core',
      cpu.toFixed(2), '< 1', cpu < 1]);
    rows.push([edition, `Down, key event to frame drawn (median, max of ${downs})`, 'ms',
      `${down.median.toFixed(1)}, ${down.max.toFixed(1)}`, '< 16', down.max < 16]);
    const idle = await browserIdleCpu(chromium.browser, url);
    for (const [screen, label] of [['title', 'the title, before any key'],
      ['firstKey', 'the opening text, after the first key'], ['menu', 'the menu'],
      ['viewer', 'a text']]) {
      rows.push([edition, `Whole browser's CPU while ${label} waits, ${waitSeconds} s`,
        '% of a core', idle[screen].toFixed(2), '< 0.5', idle[screen] < 0.5]);
    }
    const wasm = readFileSync(join(site, edition, `${edition}.wasm`));
    const glue = readFileSync(join(site, edition, `${edition}.js`));
    if (plainSite) {
      const plain = readFileSync(join(plainSite, edition, `${edition}.wasm`));
      const raw = wasm.length / plain.length;
      const brotli = brotliBytes(wasm) / brotliBytes(plain);
      rows.push([edition, 'WebAssembly, raw (without Asyncify)', 'KB',
        `${(wasm.length / 1024).toFixed(1)} (${(plain.length / 1024).toFixed(1)}), ${raw.toFixed(2)}x`,
        '<= 1.2x', raw <= 1.2]);
      rows.push([edition, 'WebAssembly, brotli (without Asyncify)', 'KB',
        `${(brotliBytes(wasm) / 1024).toFixed(1)} (${(brotliBytes(plain) / 1024).toFixed(1)}), ${brotli.toFixed(2)}x`,
        '<= 1.2x', brotli <= 1.2]);
    }
    rows.push([edition, 'JavaScript glue, minified: raw, brotli', 'KB',
      `${(glue.length / 1024).toFixed(1)}, ${(brotliBytes(glue) / 1024).toFixed(1)}`, '-', true]);
  }
  console.log('| Edition | Measure | Unit | Value | Goal | Met |');
  console.log('|---|---|---|---|---|---|');
  for (const [edition, measure, unit, value, goal, met] of rows) {
    console.log(`| ${edition} | ${measure} | ${unit} | ${value} | ${goal} | ${met ? 'yes' : 'no'} |`);
  }
} finally {
  await chromium.close();
  await server.close();
}
