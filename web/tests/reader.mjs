// Test support: the web edition open in Chromium, keys typed as a user types them, and the
// native headless reader's screens to compare its cells with.
// SPDX-License-Identifier: GPL-2.0-or-later
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, readdirSync, rmSync, copyFileSync } from 'node:fs';
export { rmSync };
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer, startBrowser } from './harness.mjs';

export const sourceRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const siteDir = process.env.BRUGNAFO_WEB_SITE ?? join(sourceRoot, 'build-web', 'site');
export const oraclePath =
  process.env.BRUGNAFO_WEB_ORACLE ?? join(sourceRoot, 'build-test', 'brugnafo-web-oracle');

export const kColumns = 80;
export const kRows = 25;

// What each edition shows where the tests recognise its screens.
export const kEditions = [
  { name: 'issue8', promptColumn: 60, titlePrompt: '[Batti un tasto]', printing: true },
  { name: 'issue10', promptColumn: 50, titlePrompt: 'PUSH ANY KEY(batti un tasto)', printing: false },
];
export const kViewerTopLine = 'Funzione di visualizzazione testi ASCII';
export const kMenuTopLine = '║ ║ BRUGNAFO  [ menù di visualizzazione testi ASCII ]  Esc=fine.';
export const kQuitMessage = 'Programma terminato regolarmente ';

// Keys by the names the oracle takes, as puppeteer presses them.
const kPuppeteerKeys = {
  Up: 'ArrowUp', Down: 'ArrowDown', Home: 'Home', End: 'End', Esc: 'Escape', Enter: 'Enter',
  ' ': 'Space',
};

// One server and one browser for a test file.
export async function startSession() {
  const server = await startStaticServer(siteDir);
  const chromium = await startBrowser();
  return {
    server,
    browser: chromium.browser,
    async close() {
      await chromium.close();
      await server.close();
    },
  };
}

// Opens an edition's page and waits until the title screen waits for its key.
// `beforeLoad(page)` runs once the page is open, before it loads.
export async function openReader(session, edition, { query = '', viewport, beforeLoad } = {}) {
  const page = await session.browser.newPage();
  if (beforeLoad) await beforeLoad(page);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  if (viewport) await page.setViewport(viewport);
  await page.goto(`${session.server.url}/${edition}/${query}`);
  await waitIdle(page);
  return page;
}

export async function waitIdle(page) {
  await page.waitForFunction(() => window.brugnafo && window.brugnafo.state !== 'loading',
    { timeout: 15000 });
  await page.evaluate(() => window.brugnafo.whenIdle());
}

// Types the keys one by one, as the keyboard sends them, and waits for the reader to settle.
export async function press(page, keys) {
  for (const key of keys) {
    await page.keyboard.press(kPuppeteerKeys[key] ?? key);
    await page.evaluate(() => window.brugnafo.whenIdle());
  }
}

export async function screenOf(page) {
  return page.evaluate(() => window.brugnafo.cells());
}

export async function rowsOf(page) {
  return page.evaluate(() => window.brugnafo.rows());
}

// The native headless reader after the same keys: its screen, tones and printer bytes.
export function oracle(edition, keys, { disk, deletions = [] } = {}) {
  const args = [edition, disk ?? join(sourceRoot, 'disks', edition)];
  for (const name of deletions) args.push('--delete', name);
  args.push(...keys);
  return JSON.parse(execFileSync(oraclePath, args, { encoding: 'utf8' }));
}

// Every cell, glyph byte and attribute, equal; else a list of the first differing cells.
export function screenDifferences(actual, expected, codePoints) {
  const lines = [];
  for (let i = 0; i < kColumns * kRows && lines.length < 8; ++i) {
    if (actual.glyphs[i] !== expected.glyphs[i] || actual.attrs[i] !== expected.attrs[i]) {
      const glyph = (byte) => String.fromCodePoint(codePoints[byte] || 32);
      lines.push(`row ${Math.floor(i / kColumns) + 1} column ${(i % kColumns) + 1}: ` +
        `'${glyph(actual.glyphs[i])}' ${actual.attrs[i].toString(16)} instead of ` +
        `'${glyph(expected.glyphs[i])}' ${expected.attrs[i].toString(16)}`);
    }
  }
  return lines.join('\n');
}

// Row `row` (1-based) from column `column`, as the screen's glyphs.
export function textAt(rows, row, column, length) {
  return Array.from(rows[row - 1].padEnd(kColumns, ' ')).slice(column - 1, column - 1 + length).join('');
}

// A scratch copy of an edition's disk, changed by `edit(dir)`; removed by the returned cleanup.
export function diskCopy(edition, edit = () => {}) {
  const dir = mkdtempSync(join(tmpdir(), `brugnafo-web-${edition}-`));
  const from = join(sourceRoot, 'disks', edition);
  for (const name of readdirSync(from)) copyFileSync(join(from, name), join(dir, name));
  edit(dir);
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Opens a folder through the page's folder picker and waits for its title screen.
export async function openFolder(page, dir) {
  const input = await page.$('#folder');
  const starts = await page.evaluate(() => window.brugnafo.starts);
  await input.uploadFile(dir);
  await page.waitForFunction((before) => window.brugnafo.starts > before, { timeout: 10000 }, starts);
  await page.evaluate(() => window.brugnafo.whenIdle());
}

export { writeFileSync, readFileSync };
