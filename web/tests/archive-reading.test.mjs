// The archive in a reader's hands: a text page on a phone and on a wide screen, its line numbers
// and the link to a line, print and the light variant, search results on a phone, the words
// that stand for the covers, and what a browser or a link preview takes from every page.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { AxePuppeteer } from '@axe-core/puppeteer';
import { startSession, siteDir, sourceRoot, oracle, kRows, kColumns } from './reader.mjs';
import { screenWords } from '../site/generate.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

const kPhone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const kWide = { width: 1280, height: 800 };
const kFolders = ['numero8', 'numero10'];
const textPages = kFolders.flatMap((folder) => readdirSync(join(siteDir, folder))
  .filter((name) => /^[A-V]\.txt$/.test(name)).map((name) => `${folder}/${name.replace('.txt', '.html')}`));

async function openPage(path, { viewport = kWide, scheme, media } = {}) {
  const page = await session.browser.newPage();
  await page.setViewport(viewport);
  if (scheme) await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  if (media) await page.emulateMediaType(media);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(`${session.server.url}/${path}`, { waitUntil: 'load' });
  return page;
}

async function axeViolations(page) {
  const { violations } = await new AxePuppeteer(page).analyze();
  return violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`);
}

// How a text page lays out its lines: what sticks out sideways (outside the blocks that keep
// their columns), and per group of lines what it shows against what its lines hold.
const layout = (page) => page.evaluate(() => {
  const text = document.querySelector('pre.text');
  const width = document.documentElement.clientWidth;
  const outside = [];
  for (const element of document.querySelectorAll('body *')) {
    if (element.closest('.g.art') || element.closest('[hidden]')) continue;
    for (const box of element.getClientRects()) {
      if (box.right > width + 0.5 || box.left < -0.5) outside.push(`${element.className || element.nodeName}: ${box.left}-${box.right}`);
    }
  }
  const groups = [...text.querySelectorAll('.g')].map((group) => ({
    type: group.className.replace('g ', ''),
    lines: [...group.querySelectorAll('.l')].map((line) => line.textContent),
    breaks: [...group.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE ||
      node.classList.contains('nl')).map((node) => (node.nodeType === Node.TEXT_NODE ? 'space' : 'word')),
    shown: group.innerText,
    scrolls: group.scrollWidth > group.clientWidth,
    focusable: group.tabIndex === 0,
    fontSize: parseFloat(getComputedStyle(group).fontSize),
    rows: Math.round(group.getBoundingClientRect().height / parseFloat(getComputedStyle(group).lineHeight)),
  }));
  return { scrollWidth: document.documentElement.scrollWidth, width, outside, groups,
    numbers: getComputedStyle(text.querySelector('.l > a'), '::before').content };
});

test('on a phone every text page reflows its prose at its blanks and keeps box art in blocks that scroll', async () => {
  let artBlocks = 0;
  let scrolled = 0;
  for (const path of textPages) {
    const page = await openPage(path, { viewport: kPhone });
    const shown = await layout(page);
    assert.ok(shown.scrollWidth <= kPhone.width, `${path}: ${shown.scrollWidth} pixels wide`);
    assert.deepEqual(shown.outside, [], path);
    assert.equal(shown.numbers, 'none', `${path}: no room for the numbers`);
    for (const group of shown.groups) {
      if (group.type === 'prose') {
        // One paragraph: the lines joined, a word the viewer broke at its last column whole.
        const joined = group.lines.map((line, i) => (i === 0 ? '' : group.breaks[i - 1] === 'word' ? '' : ' ') + line)
          .join('').replace(/\s+/g, ' ').trim();
        assert.equal(group.shown.replace(/\s+/g, ' ').trim(), joined, path);
        assert.ok(group.fontSize >= 16, `${path}: ${group.fontSize} px`);
      } else if (group.type === 'art') {
        artBlocks += 1;
        // Each line on a row of its own, its columns kept.
        assert.deepEqual(group.shown.replace(/\n$/, '').split('\n'), group.lines, path);
        assert.equal(group.rows, group.lines.length, path);
        assert.equal(group.focusable, group.scrolls, `${path}: a block that scrolls takes the focus`);
        if (group.scrolls) scrolled += 1;
      }
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  assert.ok(artBlocks > 5 && scrolled > 0, `${artBlocks} blocks of box art, ${scrolled} scrolled`);
});

test('on a wide screen a text keeps its 80 columns, a line to a row, each after its number', async () => {
  const page = await openPage('numero10/F.html');
  const shown = await layout(page);
  assert.equal(shown.numbers, 'counter(line)');
  for (const group of shown.groups) assert.equal(group.rows, group.lines.length, group.lines[0]);
  // The boxes of a line (its anchor, its number, its text) all on one row.
  const rows = await page.$$eval('pre.text .l', (lines) => lines.map((line) =>
    new Set([...line.getClientRects()].map((box) => Math.round(box.top))).size));
  assert.ok(rows.every((count) => count === 1));
  assert.ok(shown.scrollWidth <= kWide.width);
  await page.close();
});

test('a line number links to its line, which is highlighted, and its address can be copied', async () => {
  const page = await openPage('numero10/F.html');
  const origin = session.server.url;
  await session.browser.defaultBrowserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write',
    'clipboard-sanitized-write']);
  assert.equal(await page.$eval('.line-tools', (bar) => bar.hidden), true);
  await page.click('.l:has(> #L20) > a');
  await page.waitForFunction(() => location.hash === '#L20');
  const lit = await page.evaluate(() => [...document.querySelectorAll('pre.text .l')]
    .filter((line) => getComputedStyle(line).backgroundColor === 'rgb(0, 0, 170)')
    .map((line) => line.querySelector('span[id]').id));
  assert.deepEqual(lit, ['L20']);
  assert.equal(await page.$eval('.line-tools', (bar) => !bar.hidden && bar.querySelector('span').textContent), 'Riga 20');
  // The number is no link for a screen reader or for Tab: the text is read as it is.
  assert.deepEqual(await page.$eval('.l:has(> #L20) > a', (a) => [a.getAttribute('aria-hidden'), a.tabIndex]), ['true', -1]);
  await page.click('.line-tools button');
  await page.waitForFunction(() => document.querySelector('.line-tools [role=status]').textContent !== '');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${origin}/numero10/F.html#L20`);
  assert.equal(await page.$eval('a.reader', (a) => a.getAttribute('href')), '../issue10/#F/20');
  assert.deepEqual(await axeViolations(page), []);
  await page.goto(`${origin}/numero10/F.html#L3`);
  assert.equal(await page.$eval('.line-tools span', (span) => span.textContent), 'Riga 3');
  await page.close();
});

test('printed, a text page is its title, its address and its text, dark on white', async () => {
  const page = await openPage('numero8/C.html', { media: 'print' });
  const shown = await page.evaluate(() => {
    const visible = (selector) => [...document.querySelectorAll(selector)]
      .some((element) => element.getClientRects().length > 0);
    const text = getComputedStyle(document.querySelector('pre.text'));
    return {
      hidden: ['header.site', 'nav', 'footer', 'form', 'a.reader'].filter((selector) => !visible(selector)),
      shown: ['h1', '.address', 'pre.text'].filter(visible),
      address: document.querySelector('.address').textContent,
      colours: [text.color, text.backgroundColor, getComputedStyle(document.body).backgroundColor],
      numbers: getComputedStyle(document.querySelector('pre.text .l > a'), '::before').content,
    };
  });
  assert.deepEqual(shown.hidden, ['header.site', 'nav', 'footer', 'form', 'a.reader']);
  assert.deepEqual(shown.shown, ['h1', '.address', 'pre.text']);
  assert.equal(shown.address, await page.$eval('link[rel=canonical]', (link) => link.href));
  assert.deepEqual(shown.colours, ['rgb(0, 0, 0)', 'rgb(255, 255, 255)', 'rgb(255, 255, 255)']);
  assert.equal(shown.numbers, 'none');
  await page.close();
});

test('a light desk gets light pages, the screen keeps its colours, and axe-core passes in both', async () => {
  for (const [scheme, background] of [['light', 'rgb(242, 242, 238)'], ['dark', 'rgb(0, 0, 0)']]) {
    for (const path of ['', 'numero10/', 'numero10/F.html#L20', 'cerca.html?q=gelsi', '404.html']) {
      const page = await openPage(path, { scheme });
      if (path.startsWith('cerca')) await page.waitForSelector('ol.results li');
      const shown = await page.evaluate(() => {
        const text = document.querySelector('pre.text');
        return {
          background: getComputedStyle(document.documentElement).backgroundColor,
          scheme: getComputedStyle(document.documentElement).colorScheme,
          meta: document.querySelector('meta[name=color-scheme]').content,
          screen: text ? [getComputedStyle(text).color, getComputedStyle(text).backgroundColor] : null,
        };
      });
      assert.equal(shown.background, background, `${scheme} ${path}`);
      assert.deepEqual([shown.scheme, shown.meta], ['dark light', 'dark light']);
      if (shown.screen) assert.deepEqual(shown.screen, ['rgb(170, 170, 170)', 'rgb(0, 0, 0)'], path);
      assert.deepEqual(await axeViolations(page), [], `${scheme} ${path}`);
      await page.close();
    }
  }
  const cover = await openPage('', { scheme: 'light' });
  assert.equal(await cover.$eval('.covers img', (img) => img.naturalWidth), 640);
  await cover.close();
});

test('search results on a phone fit it, their excerpts wrapped and without box art', async () => {
  for (const query of ['gelsi', 'mulino', 'numero']) {
    const page = await openPage(`cerca.html?q=${query}`, { viewport: kPhone });
    await page.waitForFunction((q) => window.brugnafoSearched && window.brugnafoSearched.query === q, {}, query);
    const shown = await page.evaluate(() => ({
      width: document.documentElement.scrollWidth,
      excerpts: [...document.querySelectorAll('.results .excerpt')].map((p) => p.textContent),
    }));
    assert.ok(shown.excerpts.length >= 1, query);
    assert.ok(shown.width <= kPhone.width, `${query}: ${shown.width} pixels wide`);
    for (const excerpt of shown.excerpts) assert.doesNotMatch(excerpt, /[\u2500-\u259f]|([-=_*~#.+])\1{2,}/, excerpt);
    assert.deepEqual(await axeViolations(page), [], query);
    await page.close();
  }
});

test('a cover\'s alternative text says the logo once, as BRUGNAFO, and then the title screen\'s words', async () => {
  const isFragment = (word) => word.length >= 2 && /^[A-Z]+$/.test(word) && 'BRUGNAFO'.repeat(3).includes(word);
  for (const [edition, folder] of [['issue8', 'numero8'], ['issue10', 'numero10']]) {
    const screen = oracle(edition, []);
    const rows = [];
    for (let row = 0; row < kRows; ++row) {
      rows.push(String.fromCodePoint(...screen.glyphs.slice(row * kColumns, (row + 1) * kColumns)
        .map((glyph) => screen.codePoints[glyph])));
    }
    const page = await openPage('');
    const alt = await page.$eval(`img[src="${folder}/copertina.png"]`, (img) => img.alt);
    await page.close();
    const words = alt.split(' ');
    assert.equal(alt, screenWords(rows));
    assert.deepEqual(words.filter(isFragment), edition === 'issue10' ? ['BRUGNAFO'] : [], edition);
    assert.doesNotMatch(alt, /---/);
    assert.ok(alt.includes('Zamperlonigraviuto') && alt.includes('NUMERO'), alt);
  }
});

test('every page has its icon, Open Graph description and theme colour; the archive installs', async () => {
  const manifest = JSON.parse(readFileSync(join(siteDir, 'manifest.webmanifest'), 'utf8'));
  for (const path of ['', 'numero8/', 'numero8/C.html', 'cerca.html', 'issue8/']) {
    const page = await openPage(path);
    const shown = await page.evaluate(async () => {
      const meta = (name) => document.querySelector(`meta[property="${name}"]`)?.content;
      const icon = document.querySelector('link[rel=icon]').href;
      const iconAnswer = await fetch(icon);
      const image = meta('og:image');
      return {
        og: ['og:title', 'og:description', 'og:type', 'og:locale'].map((name) => Boolean(meta(name))),
        url: meta('og:url'),
        canonical: document.querySelector('link[rel=canonical]').href,
        title: meta('og:title') === document.title,
        image: new URL(image).pathname,
        imageStatus: (await fetch(new URL(new URL(image).pathname, location.href))).status,
        themes: [...document.querySelectorAll('meta[name=theme-color]')].map((theme) => `${theme.media} ${theme.content}`),
        icon: [new URL(icon).pathname, iconAnswer.status, [...new Uint8Array(await iconAnswer.arrayBuffer()).slice(0, 4)]],
        manifest: new URL(document.querySelector('link[rel=manifest]').href).pathname,
      };
    });
    assert.deepEqual(shown.og, [true, true, true, true], path);
    assert.equal(shown.url, shown.canonical, path);
    assert.equal(shown.title, true, path);
    assert.match(shown.image, /^\/numero(8|10)\/copertina\.png$/);
    assert.equal(shown.imageStatus, 200);
    assert.deepEqual(shown.themes, ['(prefers-color-scheme: dark) #000000', '(prefers-color-scheme: light) #f2f2ee']);
    assert.deepEqual(shown.icon, ['/favicon.ico', 200, [0, 0, 1, 0]]);
    assert.equal(shown.manifest, '/manifest.webmanifest');
    await page.close();
  }
  // The icons the manifest names are pictures of the sizes it says.
  const page = await openPage('');
  for (const icon of manifest.icons) {
    const size = await page.evaluate(async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      return `${image.naturalWidth}x${image.naturalHeight}`;
    }, icon.src);
    assert.equal(size, icon.sizes);
  }
  const client = await page.createCDPSession();
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  assert.deepEqual([manifest.display, manifest.start_url, manifest.lang], ['standalone', './', 'it']);
  await page.close();
});

test('the pages\' script is minified, with its source map', () => {
  const code = readFileSync(join(siteDir, 'site.js'), 'utf8');
  const source = readFileSync(join(sourceRoot, 'web', 'site', 'site.js'), 'utf8');
  const map = JSON.parse(readFileSync(join(siteDir, 'site.js.map'), 'utf8'));
  assert.match(code, /^\/\/ SPDX-License-Identifier: GPL-2\.0-or-later\n/);
  assert.ok(code.endsWith('//# sourceMappingURL=site.js.map\n'));
  assert.ok(code.length < 0.7 * source.length, `${code.length} of ${source.length} bytes`);
  assert.ok(!code.includes(source.split('\n')[0]), 'no comment of the source');
  assert.deepEqual([map.sources, map.sourcesContent], [['site.js'], [source]]);
});
