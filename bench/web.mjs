// Benchmarks of the browser edition in headless Chromium: download size, load time, CPU while
// waiting for a key, and the time from a Down key to its frame; then the reader page as
// tools/serve-web serves it (what ./run.sh web runs): bytes transferred, time to the title on
// Fast and Slow 3G, a deep link's time to its screen, what a screen reader is given for one
// Down, layout shift, and Lighthouse's scores on the mobile and desktop presets. Prints a
// Markdown table.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node bench/web.mjs SITE_DIR [--runs N] [--wait SECONDS] [--downs N] [--plain PLAIN_SITE_DIR]
//
// PLAIN_SITE_DIR holds the same readers linked without Asyncify (bench/run-web builds them): the
// size their WebAssembly would have if nothing had to wait, beside the real one.
import { readFileSync, readdirSync } from 'node:fs';
import { brotliCompressSync, constants as zlibConstants, gzipSync } from 'node:zlib';
import { join, dirname } from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startStaticServer, startBrowser } from '../web/tests/harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const web = join(root, 'web');
// Lighthouse and puppeteer-core are installed with the web tests' packages, in web/node_modules.
const { default: lighthouse } =
  await import(pathToFileURL(join(web, 'node_modules', 'lighthouse', 'core', 'index.js')));
const { PredefinedNetworkConditions } =
  await import(pathToFileURL(join(web, 'node_modules', 'puppeteer-core', 'lib', 'esm', 'puppeteer', 'puppeteer-core.js')));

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
  const html = readFileSync(join(site, edition, 'index.html'), 'utf8');
  const script = html.match(/<script src="\.\.\/(reader\.[0-9a-f]+\.js)"/)[1];
  for (const file of [join(edition, 'index.html'), script, 'reader.css', 'font.js']) {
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

// tools/serve-web on a port of its own; resolves with its address once it listens.
function serveWeb() {
  const port = String(Number(process.env.BRUGNAFO_BENCH_WEB_PORT || 8767));
  const child = spawn(join(root, 'tools', 'serve-web'), [site], {
    env: { ...process.env, BRUGNAFO_WEB_PORT: port }, stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.stdout.on('data', (chunk) => {
      const address = /http:\/\/\S+/.exec(String(chunk));
      if (address) resolve({ url: address[0].replace(/\/$/, ''), close: () => child.kill('SIGTERM') });
    });
  });
}

// Everything a fresh page transfers, headers and compression included, until the title waits.
async function servedBytes(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  let bytes = 0;
  cdp.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; });
  await page.goto(url);
  await page.waitForFunction(() => window.brugnafo && window.brugnafo.titleDrawnAt > 0, { timeout: 60000 });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
  await context.close();
  return bytes;
}

// Navigation to the title screen waiting for its key on a throttled network, and whether the
// page said "Caricamento..." meanwhile.
async function throttledTitle(browser, url, conditions) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.emulateNetworkConditions(conditions);
  await page.evaluateOnNewDocument(() => {
    window.loadingSeen = false;
    document.addEventListener('DOMContentLoaded', () => {
      const box = document.getElementById('loading');
      new MutationObserver(() => {
        if (/Caricamento\.\.\. \d/.test(box.textContent)) window.loadingSeen = true;
      }).observe(box, { childList: true, subtree: true, characterData: true });
    });
  });
  await page.goto(url, { timeout: 120000 });
  await page.waitForFunction(() => window.brugnafo && window.brugnafo.titleDrawnAt > 0, { timeout: 120000 });
  const result = await page.evaluate(() => ({ ms: window.brugnafo.titleDrawnAt, progress: window.loadingSeen }));
  await context.close();
  return result;
}

// From navigation to a deep link's screen drawn, against the title alone.
async function deepLinkMs(browser, url) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.brugnafo && window.brugnafo.placeReachedAt > 0);
    times.push(await page.evaluate(() => window.brugnafo.placeReachedAt));
    await page.close();
  }
  return median(times);
}

// The most characters the live region is given for one Down, over `downs` Downs of a text.
async function spokenPerDown(browser, url) {
  const page = await openAndWait(browser, url);
  for (const key of ['Space', 'End', 'KeyC']) {
    await page.keyboard.press(key);
    await page.evaluate(() => window.brugnafo.whenIdle());
  }
  let most = 0;
  for (let i = 0; i < downs; ++i) {
    await page.keyboard.press('ArrowDown');
    await page.evaluate(() => window.brugnafo.whenIdle());
    most = Math.max(most, await page.$eval('#said', (region) => region.textContent.length));
  }
  await page.close();
  return most;
}

async function lighthouseScores(browser, url, preset) {
  const page = await browser.newPage();
  const config = preset === 'desktop'
    ? (await import(pathToFileURL(join(web, 'node_modules', 'lighthouse', 'core', 'config', 'desktop-config.js')))).default
    : undefined;
  const { lhr } = await lighthouse(url, {
    output: 'json', logLevel: 'error',
    onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'],
  }, config, page);
  await page.close();
  const score = (name) => Math.round(lhr.categories[name].score * 100);
  for (const [name, category] of Object.entries(lhr.categories)) {
    for (const ref of category.auditRefs) {
      const audit = lhr.audits[ref.id];
      if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
        process.stderr.write(`  ${preset} ${name}: ${ref.id} ${audit.score} ${audit.displayValue ?? ''}\n`);
      }
    }
  }
  return {
    version: lhr.lighthouseVersion,
    scores: ['performance', 'accessibility', 'best-practices', 'seo'].map(score),
    cls: lhr.audits['cumulative-layout-shift'].numericValue,
    blocking: lhr.audits['total-blocking-time'].numericValue,
    firstInput: lhr.audits['max-potential-fid'].numericValue,
  };
}

const server = await startStaticServer(site);
const served = await serveWeb();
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
  // Fetched only when a reader opens a zip or a floppy image, and kept from then on.
  const opener = ['js', 'wasm'].reduce((sum, suffix) =>
    sum + gzipSync(readFileSync(join(site, `disk-opener.${suffix}`)), { level: 9 }).length, 0);
  rows.push(['both', 'Disk opener, fetched at the first zip or image: gzip, wasm + js', 'KB',
    (opener / 1024).toFixed(1), '-', true]);
  for (const edition of ['issue8', 'issue10']) {
    const url = `${served.url}/${edition}/`;
    const bytes = await servedBytes(chromium.browser, url);
    rows.push([edition, 'Bytes transferred for the page as tools/serve-web serves it', 'KB',
      (bytes / 1024).toFixed(1), '<= 140', bytes <= 140 * 1024]);
    for (const [name, goal] of [['Fast 3G', 1500], ['Slow 3G', 4000]]) {
      const title = await throttledTitle(chromium.browser, url, PredefinedNetworkConditions[name]);
      rows.push([edition, `Navigation to the title screen, ${name}, progress shown`, 'ms',
        `${title.ms.toFixed(0)}${title.progress ? ', yes' : ', no'}`, `<= ${goal}, yes`,
        title.ms <= goal && title.progress]);
    }
    // A long text of each issue, so that line 120 is there.
    const link = edition === 'issue8' ? '#T/120' : '#M/120';
    const deep = await deepLinkMs(chromium.browser, `${url}${link}`);
    rows.push([edition, `Deep link ${link}, navigation to its screen drawn (median of ${runs})`, 'ms',
      deep.toFixed(0), '<= 400', deep <= 400]);
    const spoken = await spokenPerDown(chromium.browser, url);
    rows.push([edition, `Characters given to a screen reader for one Down (most of ${downs})`, 'characters',
      String(spoken), '<= 90', spoken <= 90]);
    for (const preset of ['mobile', 'desktop']) {
      const { version, scores, cls } = await lighthouseScores(chromium.browser, url, preset);
      rows.push([edition, `Lighthouse ${version}, ${preset}: performance, accessibility, best practices, SEO`,
        'score', scores.join(', '), '100, 100, 100, 100', scores.every((value) => value === 100)]);
      rows.push([edition, `Cumulative layout shift, Lighthouse ${preset}`, '-', cls.toFixed(3), '0', cls === 0]);
    }
    // The deep link replays the keys to its place before it draws: in slices, not one long task,
    // so that its longest task is the program's start, as on the plain page (FID's "good" is
    // 100 ms at most).
    const deepScores = await lighthouseScores(chromium.browser, `${url}${link}`, 'mobile');
    rows.push([edition, `Lighthouse ${deepScores.version}, mobile, deep link ${link}: performance; total blocking time, max potential FID`,
      'score; ms', `${deepScores.scores[0]}; ${deepScores.blocking.toFixed(0)}, ${deepScores.firstInput.toFixed(0)}`,
      '100; -, <= 100', deepScores.scores[0] === 100 && deepScores.firstInput <= 100]);
  }
  console.log('| Edition | Measure | Unit | Value | Goal | Met |');
  console.log('|---|---|---|---|---|---|');
  for (const [edition, measure, unit, value, goal, met] of rows) {
    console.log(`| ${edition} | ${measure} | ${unit} | ${value} | ${goal} | ${met ? 'yes' : 'no'} |`);
  }
} finally {
  await chromium.close();
  await server.close();
  served.close();
}
