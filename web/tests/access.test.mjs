// The reader page by keyboard and screen reader in Chromium: the Tab order, the keys the page
// leaves to the browser, what the accessibility tree gives on focus and on a scroll, axe-core in
// every screen state, and each failure to load told in Italian.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { AxePuppeteer } from '@axe-core/puppeteer';
import {
  startSession, openReader, press, screenOf, rowsOf, oracle, screenDifferences, waitIdle,
} from './reader.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

const kBoxArt = /[\u2500-\u259f]/;
const withoutArt = (line) => line.replace(/[\u2500-\u259f]/g, ' ').replace(/\s+/g, ' ').trim();

// What has the focus: its id, else its accessible label, else its text.
const focused = (page) => page.evaluate(() => {
  const element = document.activeElement;
  return element.id || element.getAttribute('aria-label') || element.textContent.trim();
});

test('Tab moves the focus through every control and back; the program never sees it', async () => {
  const page = await openReader(session, 'issue8');
  const title = await screenOf(page);
  assert.equal(await focused(page), 'screen');
  const order = [];
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    const now = await focused(page);
    if (now === 'screen') break;
    order.push(now);
  }
  // The page's own controls, then round through the browser's to the header and the screen.
  for (const control of ['Batti un tasto', 'open-folder', 'open-file', 'sound', 'read-status', 'Tutti i numeri']) {
    assert.ok(order.includes(control), `${control} is reached by Tab: ${order.join(', ')}`);
  }
  assert.ok(order.indexOf('open-folder') < order.indexOf('sound'));
  assert.equal(await focused(page), 'screen', 'Tab comes round to the screen again');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(page), 'Tutti i numeri', 'Shift+Tab goes back');
  assert.equal(screenDifferences(await screenOf(page), title, oracle('issue8', []).codePoints), '',
    'the title still waits for its key');
  // Keys typed on a control are the control's: the program does not take them.
  await page.focus('#open-folder');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('KeyA');
  assert.equal(screenDifferences(await screenOf(page), title, oracle('issue8', []).codePoints), '');
  // Enter on a focused button gives that button's key.
  await page.focus('#touch button[data-name="enter"]');
  await page.keyboard.press('Enter');
  await page.evaluate(() => window.brugnafo.whenIdle());
  const viewer = oracle('issue8', [' ']);
  assert.equal(screenDifferences(await screenOf(page), viewer, viewer.codePoints), '');
  await page.close();
});

test('the screen takes the program keys and leaves the browser its own', async () => {
  const page = await openReader(session, 'issue10');
  const taken = (init) => page.evaluate((init) => {
    const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    return !document.getElementById('screen').dispatchEvent(event);
  }, init);
  for (const init of [{ key: 'ArrowDown' }, { key: 'Home' }, { key: 'Escape' }, { key: 'a' },
    { key: 'Enter' }, { key: 'F1' }]) {
    assert.equal(await taken(init), true, JSON.stringify(init));
  }
  for (const init of [{ key: 'Tab' }, { key: 'F5' }, { key: 'F6' }, { key: 'F11' }, { key: 'F12' },
    { key: 'd', altKey: true }, { key: 'f', altKey: true }, { key: 'ArrowLeft', altKey: true },
    { key: 'Backspace' }, { key: 'r', ctrlKey: true }, { key: 'l', ctrlKey: true }]) {
    assert.equal(await taken(init), false, JSON.stringify(init));
  }
  await page.close();
});

test('the focus is visible on the screen and on the controls', async () => {
  const page = await openReader(session, 'issue10');
  const outline = (selector) => page.$eval(selector, (element) => getComputedStyle(element).outlineStyle);
  assert.notEqual(await outline('#screen'), 'none');
  await page.keyboard.press('Tab');
  const id = await page.evaluate(() => document.activeElement.dataset.name);
  assert.equal(id, 'enter');
  assert.notEqual(await outline('#touch button[data-name="enter"]'), 'none');
  await page.close();
});

// The accessibility tree's node of the focused element, and the live region's text.
async function focusedNode(page) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const find = (node) => {
    if (node.focused) return node;
    for (const child of node.children ?? []) {
      const found = find(child);
      if (found) return found;
    }
    return null;
  };
  return find(tree);
}

async function spoken(page) {
  const region = await page.$('#said');
  const node = await page.accessibility.snapshot({ root: region, interestingOnly: false });
  const texts = [];
  const walk = (item) => {
    if (item.role === 'StaticText') texts.push(item.name);
    for (const child of item.children ?? []) walk(child);
  };
  if (node) walk(node);
  return texts.join(' ');
}

test('on focus a screen reader gets what the screen says, without box art', async () => {
  const page = await openReader(session, 'issue8');
  let node = await focusedNode(page);
  assert.equal(node.role, 'application');
  assert.match(node.name, /BRUGNAFO numero 8/);
  assert.doesNotMatch(node.description, kBoxArt);
  assert.match(node.description, /NUMERO 8 \(PRIMO DELLA SERIE SOFT\) DICEMBRE 89/);
  assert.match(node.description, /\[Batti un tasto\]/);
  assert.ok(node.description.length < 1200, `${node.description.length} characters`);

  // The menu, entry by entry: letter and title, A to V in order, not across its two columns.
  await press(page, [' ', 'End']);
  node = await focusedNode(page);
  assert.doesNotMatch(node.description, kBoxArt);
  const entries = [...node.description.matchAll(/([A-V]): ([^;]+)[;.]/g)].map((match) => match[1]);
  assert.equal(entries.join(''), 'ABCDEFGHIJKLMNOPQRSTUV');
  assert.match(node.description, /A: POSTA DEI LETTORI; B: IL FARO SPENTO;/);
  assert.match(node.description, /K: LA VALLE DEI MULINI; L: IL PROF\. ZIGOLINI;/);
  // The letter buttons say their titles.
  assert.equal(await page.$eval('#touch-letters button[data-key="66"]', (b) => b.getAttribute('aria-label')),
    'B: IL FARO SPENTO');

  // The viewer: its text's lines on focus; the status and help box only on request.
  await press(page, ['b']);
  node = await focusedNode(page);
  const rows = await rowsOf(page);
  assert.match(node.description, /^Testo B, IL FARO SPENTO/);
  assert.ok(node.description.includes(rows[2].trim()));
  assert.ok(!node.description.includes('Comandi Ammessi'));
  await page.click('#read-status');
  assert.match(await spoken(page), /Comandi Ammessi/);
  await page.close();
});

test('a Down gives a screen reader the line that came in, and nothing more', async () => {
  const page = await openReader(session, 'issue10');
  await press(page, [' ', 'End', 'c', 'Down']);
  for (let i = 0; i < 12; ++i) {
    await press(page, ['Down']);
    const rows = await rowsOf(page);
    const line = withoutArt(rows[19]);
    const text = await spoken(page);
    assert.ok(text.length <= 90, `${text.length} characters: ${text}`);
    assert.equal(text, line || 'riga vuota', `after Down ${i + 2}`);
    assert.doesNotMatch(text, kBoxArt);
  }
  // Up says the line that came in at the top.
  await press(page, ['Up']);
  const rows = await rowsOf(page);
  assert.equal(await spoken(page), withoutArt(rows[1]) || 'riga vuota');
  await page.close();
});

async function noViolations(page, state) {
  const { violations } = await new AxePuppeteer(page).analyze();
  assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), [], state);
}

test('axe-core finds no violation in any screen state', async () => {
  const page = await openReader(session, 'issue8');
  await noViolations(page, 'title');
  await press(page, [' ']);
  await noViolations(page, 'viewer');
  await press(page, ['p']);
  await page.waitForFunction(() => !document.getElementById('printed').hidden);
  await noViolations(page, 'printout ready');
  await press(page, ['End']);
  await noViolations(page, 'menu');
  await press(page, ['Esc']);
  await page.waitForFunction(() => window.brugnafo.state === 'ended');
  await noViolations(page, 'ended');
  await page.close();
  const failed = await session.browser.newPage();
  await failed.setRequestInterception(true);
  failed.on('request', (request) => (request.url().endsWith('.wasm')
    ? request.respond({ status: 404, body: '' }) : request.continue()));
  await failed.goto(`${session.server.url}/issue8/`);
  await failed.waitForFunction(() => window.brugnafo?.state === 'failed');
  await noViolations(failed, 'failed to load');
  await failed.close();
});

// Each resource broken in turn: the page says which, in Italian, with a way on.
const kBroken = [
  { name: 'the program', match: /issue10\.wasm$/, status: 404, told: /Non riesco a caricare il programma: .*errore 404/ },
  { name: 'the program script', match: /issue10\.js$/, status: 0, told: /Non riesco a caricare il programma/ },
  { name: 'the sample disk', match: /issue10\.data$/, status: 500, told: /il dischetto di esempio: .*errore 500/ },
  { name: 'the font', match: /font\.js$/, status: 404, told: /il carattere dello schermo/ },
];

for (const broken of kBroken) {
  test(`a failing ${broken.name} is told on the page`, async () => {
    const page = await session.browser.newPage();
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!broken.match.test(request.url())) request.continue();
      else if (broken.status) request.respond({ status: broken.status, body: 'no' });
      else request.abort('failed');
    });
    await page.goto(`${session.server.url}/issue10/`);
    await page.waitForFunction(() => window.brugnafo?.state === 'failed', { timeout: 10000 });
    const told = await page.$eval('#loading', (box) => [box.hidden, box.getAttribute('role'), box.textContent]);
    assert.equal(told[0], false);
    assert.equal(told[1], 'alert');
    assert.match(told[2], broken.told);
    assert.ok(await page.$('#loading button'), 'Riprova');
    assert.equal(await page.$eval('#loading a', (a) => a.getAttribute('href')), '../');
    await page.close();
  });
}

test('offline, without WebAssembly and without JavaScript the page says so', async () => {
  const offline = await session.browser.newPage();
  await offline.goto(`${session.server.url}/issue10/`);
  await waitIdle(offline);
  await offline.setOfflineMode(true);
  await offline.reload().catch(() => {});
  // The page itself may be gone offline (no service worker caught it): then the browser says so.
  const offlineText = await offline.evaluate(() => document.getElementById('loading')?.textContent ?? '');
  if (offlineText) assert.match(offlineText, /senza rete/);
  await offline.close();

  const page = await session.browser.newPage();
  await page.setRequestInterception(true);
  page.on('request', (request) => (/\.(wasm|data)$/.test(request.url())
    ? request.abort('internetdisconnected') : request.continue()));
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(navigator, 'onLine', { get: () => false });
  });
  await page.goto(`${session.server.url}/issue10/`);
  await page.waitForFunction(() => window.brugnafo?.state === 'failed');
  assert.match(await page.$eval('#loading', (box) => box.textContent), /Sei senza rete/);
  await page.close();

  const old = await session.browser.newPage();
  await old.evaluateOnNewDocument(() => {
    delete window.WebAssembly;
  });
  await old.goto(`${session.server.url}/issue10/`);
  await old.waitForFunction(() => window.brugnafo?.state === 'failed');
  assert.match(await old.$eval('#loading', (box) => box.textContent), /non esegue WebAssembly/);
  await old.close();

  const off = await session.browser.newPage();
  await off.setJavaScriptEnabled(false);
  await off.goto(`${session.server.url}/issue10/`);
  const shown = await off.$eval('#loading', (box) => box.innerText);
  assert.match(shown, /ha bisogno di JavaScript/);
  assert.doesNotMatch(shown, /Caricamento/);
  await off.close();
});

test('while the disk loads the page says "Caricamento..." with its progress', async () => {
  const page = await session.browser.newPage();
  await page.setRequestInterception(true);
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  page.on('request', async (request) => {
    if (/\.data$/.test(request.url())) await held;
    request.continue();
  });
  await page.goto(`${session.server.url}/issue10/`);
  await page.waitForFunction(() => /Caricamento\.\.\./.test(document.getElementById('loading').textContent));
  const progress = await page.$eval('#loading', (box) => [box.hidden, box.textContent.trim()]);
  assert.equal(progress[0], false);
  assert.match(progress[1], /^Caricamento\.\.\. (\d+%|\d+ KB)/);
  release();
  await waitIdle(page);
  assert.equal(await page.$eval('#loading', (box) => box.hidden), true);
  const title = oracle('issue10', []);
  assert.equal(screenDifferences(await screenOf(page), title, title.codePoints), '');
  await page.close();
});
