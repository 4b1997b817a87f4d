// The archive pages in Chromium: covers, contents and text pages against the reader's own
// screens, search, offline reading, and the checks every page must pass.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { AxePuppeteer } from '@axe-core/puppeteer';
import { startSession, openReader, oracle, siteDir, kRows, kColumns } from './reader.mjs';
import { screenWords } from '../site/generate.mjs';

const kIssues = [
  { edition: 'issue8', folder: 'numero8' },
  { edition: 'issue10', folder: 'numero10' },
];
const kLetters = 'ABCDEFGHIJKLMNOPQRSTUV'.split('');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

// The oracle's screen as 25 strings of Unicode glyphs.
function screenRows(screen) {
  const rows = [];
  for (let row = 0; row < kRows; ++row) {
    let text = '';
    for (let column = 0; column < kColumns; ++column) {
      text += String.fromCodePoint(screen.codePoints[screen.glyphs[row * kColumns + column]]);
    }
    rows.push(text);
  }
  return rows;
}

const trimEnd = (text) => text.replace(/ +$/, '');

// A screen wide enough for the 80 columns and the line numbers.
const kWide = { width: 1280, height: 800 };

async function openPage(path, { javaScript = true, viewport } = {}) {
  const page = await session.browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setJavaScriptEnabled(javaScript);
  await page.goto(`${session.server.url}/${path}`, { waitUntil: 'load' });
  return page;
}

// The text's lines as the page shows them, each with the id of the anchor it starts with.
const textLines = (page) => page.$eval('pre.text', (pre) => {
  const ids = [...pre.querySelectorAll('span[id^=L]')].map((span) => span.id);
  return pre.textContent.split('\n').map((text, i) => ({ id: ids[i], text }));
});

test('the front page shows each issue\'s title screen as its cover, its words as the alternative text', async () => {
  const page = await openPage('');
  for (const { edition, folder } of kIssues) {
    const title = screenRows(oracle(edition, []));
    const cover = await page.$eval(`img[src="${folder}/copertina.png"]`, (img) =>
      ({ alt: img.alt, width: img.naturalWidth, height: img.naturalHeight, complete: img.complete }));
    assert.deepEqual([cover.width, cover.height, cover.complete], [640, 400, true], edition);
    assert.equal(cover.alt, screenWords(title), edition);
    const dateLine = title.find((row) => row.includes('NUMERO')).trim();
    const item = await page.$eval(`img[src="${folder}/copertina.png"]`, (img) => img.closest('li').textContent);
    assert.ok(item.includes(dateLine.slice(dateLine.indexOf('NUMERO'))), `${edition}: ${dateLine}`);
    const links = await page.$eval(`img[src="${folder}/copertina.png"]`, (img) =>
      [...img.closest('li').querySelectorAll('a')].map((a) => a.getAttribute('href')));
    assert.deepEqual(links, [`${folder}/`, `${edition}/`]);
  }
  await page.close();
});

test('each cover is, pixel for pixel, the title screen the reader draws', async () => {
  for (const { edition, folder } of kIssues) {
    const reader = await openReader(session, edition);
    // Blinking cells are drawn lit in the picture; on the canvas they may be in the dark phase.
    const faults = await reader.evaluate(async (src) => {
      const canvas = document.getElementById('screen');
      const shown = canvas.getContext('2d').getImageData(0, 0, 640, 400).data;
      const image = new Image();
      image.src = src;
      await image.decode();
      const scratch = document.createElement('canvas');
      scratch.width = 640;
      scratch.height = 400;
      const context = scratch.getContext('2d');
      context.drawImage(image, 0, 0);
      const cover = context.getImageData(0, 0, 640, 400).data;
      const { attrs } = window.brugnafo.cells();
      let faults = 0;
      for (let cell = 0; cell < 2000; ++cell) {
        const x0 = (cell % 80) * 8;
        const y0 = Math.floor(cell / 80) * 16;
        let same = true;
        let dark = true;
        const background = (y0 * 640 + x0) * 4;
        for (let y = y0; y < y0 + 16; ++y) {
          for (let x = x0; x < x0 + 8; ++x) {
            const at = (y * 640 + x) * 4;
            for (let c = 0; c < 3; ++c) {
              if (shown[at + c] !== cover[at + c]) same = false;
              if (shown[at + c] !== shown[background + c]) dark = false;
            }
          }
        }
        if (!same && !(attrs[cell] & 0x80 && dark)) faults += 1;
      }
      return faults;
    }, `/${folder}/copertina.png`);
    assert.equal(faults, 0, `${edition}: cells that differ`);
    await reader.close();
  }
});

test('each contents page lists the 22 titles A to V as the menu shows them', async () => {
  for (const { edition, folder } of kIssues) {
    const menu = screenRows(oracle(edition, [' ', 'End']));
    const expected = kLetters.map((letter, entry) => {
      const row = 2 * (entry % 11) + 4;
      const column = entry < 11 ? 8 : 45;
      return { letter, title: trimEnd(Array.from(menu[row - 1]).slice(column - 1, column + 31).join('')),
        href: `${letter}.html` };
    });
    const page = await openPage(`${folder}/`);
    const items = await page.$$eval('ol.contents li', (lis) => lis.map((li) => ({
      letter: li.querySelector('.letter').textContent,
      title: li.querySelector('a').textContent,
      href: li.querySelector('a').getAttribute('href'),
    })));
    assert.deepEqual(items, expected, edition);
    await page.close();
  }
});

test('every text page starts with the viewer\'s 19 rows, in its colours, titled as in the menu', async () => {
  for (const { edition, folder } of kIssues) {
    const menu = screenRows(oracle(edition, [' ', 'End']));
    for (const [entry, letter] of kLetters.entries()) {
      const viewer = oracle(edition, [' ', 'End', letter]);
      const rows = screenRows(viewer);
      const page = await openPage(`${folder}/${letter}.html`);
      const lines = await textLines(page);
      for (let row = 2; row <= 20; ++row) {
        const expected = trimEnd(rows[row - 1]);
        const line = lines[row - 2];
        assert.equal(line ? line.text : '', expected, `${edition} ${letter} row ${row}`);
        if (line) assert.equal(line.id, `L${row - 1}`);
        for (let column = 0; column < kColumns; ++column) {
          assert.equal(viewer.attrs[(row - 1) * kColumns + column], 0x07, `${edition} ${letter} row ${row}`);
        }
      }
      const title = trimEnd(Array.from(menu[2 * (entry % 11) + 3]).slice(entry < 11 ? 7 : 44, entry < 11 ? 39 : 76).join(''));
      const shown = await page.evaluate(() => {
        const style = getComputedStyle(document.querySelector('pre.text'));
        return { heading: document.querySelector('h1').textContent, title: document.title,
          lang: document.documentElement.lang, colour: style.color, background: style.backgroundColor,
          font: style.fontFamily };
      });
      assert.equal(shown.heading, title, `${edition} ${letter}`);
      assert.ok(shown.title.startsWith(`${title} – `), shown.title);
      assert.equal(shown.lang, 'it');
      assert.deepEqual([shown.colour, shown.background], ['rgb(170, 170, 170)', 'rgb(0, 0, 0)']);
      assert.match(shown.font, /monospace/);
      await page.close();
    }
  }
});

test('a line further down is the row the viewer scrolls in for it, and its anchor leads there', async () => {
  // Text M of issue 10 is the longest sample text: line 120 comes in with the 101st Down.
  const rows = screenRows(oracle('issue10', [' ', 'End', 'm', ...Array(101).fill('Down')]));
  const page = await openPage('numero10/M.html#L120');
  const line = await page.$eval('#L120', (span) => ({
    top: span.getBoundingClientRect().top, targeted: span.matches(':target'),
  }));
  const lines = await textLines(page);
  assert.deepEqual(lines[119], { id: 'L120', text: trimEnd(rows[19]) });
  assert.ok(lines.every((entry, i) => entry.id === `L${i + 1}`));
  assert.ok(line.targeted && line.top >= 0 && line.top < 60, JSON.stringify(line));
  assert.equal(await page.$eval('a.reader', (a) => a.getAttribute('href')), '../issue10/#M/120');
  await page.close();
});

test('the .txt beside a text page holds its lines as UTF-8, and the page links prev, next and contents', async () => {
  const page = await openPage('numero8/B.html', { viewport: kWide });
  const lines = (await textLines(page)).map((line) => line.text.replace(/\s+$/, ''));
  const txt = readFileSync(join(siteDir, 'numero8', 'B.txt'), 'utf8');
  assert.equal(txt, `${lines.slice(0, -2).join('\n')}\n`);
  assert.ok(txt.length > 100 && !txt.includes('\r'));
  const links = await page.$$eval('nav a', (as) => as.map((a) => [a.getAttribute('rel'), a.getAttribute('href')]));
  assert.deepEqual(links, [['prev', 'A.html'], [null, 'index.html'], ['next', 'C.html']]);
  // Selected as a reader selects it, the text copies as the lines' Unicode glyphs.
  const selected = await page.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('pre.text'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return getSelection().toString();
  });
  assert.equal(selected.split('\n').map((line) => line.replace(/\s+$/, '')).join('\n'), lines.join('\n'));
  await page.close();
});

// The words of each text page, folded as Pagefind folds them, for the expected results.
function pagesMatching(pattern) {
  const found = [];
  for (const { folder } of kIssues) {
    for (const name of readdirSync(join(siteDir, folder)).filter((file) => file.endsWith('.txt'))) {
      const text = readFileSync(join(siteDir, folder, name), 'utf8').normalize('NFD')
        .replace(/[\u0300-\u036f]/g, '').toLowerCase();
      if (pattern.test(text)) found.push(`/${folder}/${name.replace('.txt', '.html')}`);
    }
  }
  return found.sort();
}

async function search(page, query) {
  await page.evaluate(() => { window.brugnafoSearched = null; });
  await page.$eval('input[type=search]', (input) => { input.value = ''; });
  await page.type('input[type=search]', query);
  await page.waitForFunction((q) => window.brugnafoSearched && window.brugnafoSearched.query === q,
    { timeout: 10000 }, query);
  // Results come five at a time; the button fetches the next ones.
  while (!(await page.$eval('#more', (button) => button.hidden))) {
    const shown = await page.$$eval('ol.results li', (items) => items.length);
    await page.click('#more');
    await page.waitForFunction((n) => document.querySelectorAll('ol.results li').length > n, {}, shown);
  }
  const count = await page.evaluate(() => window.brugnafoSearched.count);
  assert.equal(await page.$$eval('ol.results li', (items) => items.length), count);
  return page.$$eval('ol.results li', (items) => items.map((item) => ({
    href: item.querySelector('a').getAttribute('href'),
    title: item.querySelector('a').textContent,
    issue: item.querySelector('.where').textContent,
    marked: [...item.querySelectorAll('mark')].map((mark) => mark.textContent),
  })));
}

test('a search finds the texts that hold the word and only those, each at its line', async () => {
  const page = await openPage('cerca.html');
  const expected = pagesMatching(/\bgels[io]\b/);
  assert.ok(expected.length >= 1 && expected.length < 5, expected.join());
  const results = await search(page, 'gelsi');
  assert.deepEqual(results.map((result) => result.href.replace(/#.*/, '')).sort(), expected);
  for (const result of results) {
    assert.match(result.issue, /^Numero (8|10)$/);
    assert.ok(result.marked.some((word) => /gels/i.test(word)), JSON.stringify(result));
    assert.match(result.href, /#L\d+$/);
  }
  await page.click('ol.results a');
  await page.waitForFunction(() => /#L\d+$/.test(location.hash));
  const at = await page.evaluate(() => Number(location.hash.slice(2)));
  assert.match((await textLines(page))[at - 1].text, /gels[io]/i);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('città, citta and cittá find each other, and the page address keeps the query', async () => {
  const page = await openPage('cerca.html');
  const expected = pagesMatching(/(^|[^a-z])citta([^a-z]|$)/);
  assert.ok(expected.length >= 2, expected.join());
  for (const query of ['città', 'citta', 'cittá']) {
    const results = await search(page, query);
    assert.deepEqual(results.map((result) => result.href.replace(/#.*/, '')).sort(), expected, query);
  }
  assert.equal(new URL(page.url()).searchParams.get('q'), 'cittá');
  await page.close();
  const fromForm = await openPage('numero8/A.html');
  await fromForm.type('input[type=search]', 'gelsi');
  await Promise.all([fromForm.waitForNavigation(), fromForm.keyboard.press('Enter')]);
  await fromForm.waitForSelector('ol.results li');
  assert.equal(new URL(fromForm.url()).pathname, '/cerca.html');
  await fromForm.close();
});

test('without JavaScript the pages and links work and the search page says it needs it', async () => {
  const page = await openPage('cerca.html?q=gelsi', { javaScript: false });
  assert.equal(await page.$eval('#needs-js', (p) => p.hidden), false);
  assert.match(await page.$eval('#needs-js', (p) => p.textContent), /ha bisogno di JavaScript/);
  await page.goto(`${session.server.url}/`);
  await Promise.all([page.waitForNavigation(), page.click('a[href="numero10/"]')]);
  await Promise.all([page.waitForNavigation(), page.click('a[href="C.html"]')]);
  assert.ok((await textLines(page)).length > 19);
  await page.close();
});

// Every kind of page: the front page, a contents page, a text page, the search page with
// results, and a reader.
const kKinds = ['', 'numero8/', 'numero10/C.html', 'cerca.html?q=citt%C3%A0'];

test('every kind of page fits 390 pixels, shifts nothing while loading and passes axe-core', async () => {
  for (const path of kKinds) {
    const page = await session.browser.newPage();
    await page.setViewport({ width: 390, height: 844 });
    await page.evaluateOnNewDocument(() => {
      window.layoutShift = 0;
      window.shifted = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          window.layoutShift += entry.value;
          for (const source of entry.sources) {
            const node = source.node;
            window.shifted.push(`${node ? node.nodeName + (node.id ? `#${node.id}` : '') + ' ' + (node.textContent || '').slice(0, 30) : '?'}: ` +
              `${JSON.stringify(source.previousRect)} -> ${JSON.stringify(source.currentRect)} at ${Math.round(entry.startTime)} ms`);
          }
        }
      }).observe({ type: 'layout-shift', buffered: true });
    });
    await page.goto(`${session.server.url}/${path}`, { waitUntil: 'networkidle0' });
    const shown = await page.evaluate(() => ({
      width: document.documentElement.scrollWidth, shift: window.layoutShift, shifted: window.shifted,
      description: document.querySelector('meta[name=description]').content,
      title: document.title, lang: document.documentElement.lang,
      canonical: document.querySelector('link[rel=canonical]').href,
      search: document.querySelectorAll('form[role=search] input[type=search]').length,
    }));
    assert.ok(shown.width <= 390, `${path}: ${shown.width} pixels wide`);
    assert.equal(shown.shift, 0, `${path}: ${shown.shifted.join('; ')}`);
    assert.ok(shown.description.length > 40 && shown.title.length > 8, path);
    assert.equal(shown.lang, 'it');
    assert.equal(shown.search, 1, path);
    assert.equal(new URL(shown.canonical).pathname, `/${path.replace(/\?.*/, '')}`);
    const { violations } = await new AxePuppeteer(page).analyze();
    assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), [], path);
    await page.close();
  }
});

test('the sitemap lists every page once, at the address its canonical link names', () => {
  const sitemap = readFileSync(join(siteDir, 'sitemap.xml'), 'utf8');
  const urls = [...sitemap.matchAll(/<loc>([^<]+)<\/loc>/g)].map((match) => match[1]);
  assert.equal(new Set(urls).size, urls.length);
  const pages = [''];
  for (const { edition, folder } of kIssues) {
    pages.push(`${folder}/`, ...kLetters.map((letter) => `${folder}/${letter}.html`), `${edition}/`);
  }
  pages.push('cerca.html');
  const base = new URL(urls[0]);
  assert.deepEqual(urls.map((url) => new URL(url).pathname.slice(base.pathname.length)).sort(), pages.sort());
  for (const path of pages.filter((path) => !path.startsWith('issue'))) {
    const html = readFileSync(join(siteDir, path.endsWith('/') || path === '' ? `${path}index.html` : path), 'utf8');
    assert.ok(html.includes(`<link rel="canonical" href="${new URL(path, base)}">`), path);
  }
});
