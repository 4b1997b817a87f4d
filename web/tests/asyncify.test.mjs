// Asyncify's list of the functions that can be on the stack when a wait suspends the program
// (web/CMakeLists.txt), checked against a debug build of both readers, where no function is
// inlined away: each name of the list matches one of their functions, and the readers resume
// from every wait (a function outside the list on the stack at a wait keeps it from resuming).
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startBrowser, startStaticServer } from './harness.mjs';
import { diskCopy, openFolder, openReader, oracle, press, siteDir, sourceRoot } from './reader.mjs';

const build = join(dirname(siteDir), 'asyncify-check');
const kEditions = ['issue8', 'issue10'];
let session;

function run(command, args) {
  // emscripten's JavaScript optimizer needs Debian's acorn.
  const env = { ...process.env, NODE_PATH: ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(':') };
  const result = spawnSync(command, args, { encoding: 'utf8', env, maxBuffer: 64 << 20 });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}:\n${result.stdout}\n${result.stderr}`);
  return `${result.stdout}\n${result.stderr}`;
}

before(async () => {
  run('emcmake', ['cmake', '-S', join(sourceRoot, 'web'), '-B', build, '-DCMAKE_BUILD_TYPE=Debug']);
  run('cmake', ['--build', build, '-j8', '--target', 'web_page', ...kEditions.map((edition) => `web_${edition}`)]);
  const server = await startStaticServer(join(build, 'site'));
  const chromium = await startBrowser();
  session = {
    server,
    browser: chromium.browser,
    async close() {
      await chromium.close();
      await server.close();
    },
  };
});
after(async () => {
  await session?.close();
});

// The names of a reader's functions, as its debug build's name section gives them.
function functionsOf(edition) {
  const map = run('wasm-opt', [join(build, 'site', edition, `${edition}.wasm`), '--print-function-map', '-o', '/dev/null']);
  return [...map.matchAll(/^\d+:(.*)$/gm)]
    .map((match) => match[1].replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16))));
}

// The list as the web build hands it to Asyncify.
function asyncifyList() {
  const cmake = readFileSync(join(sourceRoot, 'web', 'CMakeLists.txt'), 'utf8');
  return cmake.match(/^set\(asyncify_only ([^)]*)\)/m)[1].split(/\s+/).filter(Boolean);
}

// A name or pattern as Asyncify reads it: the whole name, '*' for any run of characters.
const patternOf = (entry) => new RegExp(`^${entry.split('*').map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);

test('every name and pattern of the Asyncify list matches a function of one of the readers', () => {
  // issue10 links no printing: a name stands if either reader has a function it matches.
  const functions = kEditions.flatMap(functionsOf);
  assert.ok(functions.length > 1000, `${functions.length} functions`);
  const list = asyncifyList();
  assert.ok(list.length > 20, list.join(' '));
  assert.deepEqual(list.filter((entry) => !functions.some((name) => patternOf(entry).test(name))), []);
});

// Ends with the page neither failed nor thrown: a function missing from the list traps.
async function assertRanThrough(page, what) {
  assert.equal(await page.evaluate(() => window.brugnafo.failure), undefined, what);
  assert.deepEqual(page.errors, [], what);
}

test('no function outside the list is on the stack at any of issue8\'s waits', async () => {
  const files = oracle('issue8', []).files;
  const lines = Array.from({ length: 200000 }, (_, i) => `riga ${i + 1} di un testo lungo da stampare`);
  const disk = diskCopy('issue8', (dir) => {
    writeFileSync(join(dir, '00'), `${lines.join('\r\n')}\r\n`);
    rmSync(join(dir, files[21])); // V: the missing-file notice
  });
  try {
    // The title's timed steps and its key; a restart from a key wait.
    const page = await openReader(session, 'issue8');
    await openFolder(page, disk.dir);
    // The viewer's keys, the tone at the top, the print job's pauses.
    await press(page, [' ', 'Down', 'Down', 'Up', 'Up', 'Up', 'Home']);
    // A job whose pause finds a function outside the list on the stack never ends, or fails.
    await page.keyboard.press('p');
    await page.waitForFunction(() => window.brugnafo.prints.length === 1 || window.brugnafo.failure,
      { timeout: 120000 }).catch(() => assert.fail('the print job did not end: is a function on the stack at its pause missing from the list?'));
    await assertRanThrough(page, 'printing');
    assert.ok(await page.evaluate(() => window.brugnafo.printProgress >= 1), 'the job paused for the page');
    await page.evaluate(() => window.brugnafo.whenIdle());
    // The menu, the notice's tones and key, the end and a new start.
    await press(page, ['End', 'v', ' ', 'Esc']);
    await page.waitForFunction(() => window.brugnafo.state === 'ended');
    await page.click('#restart');
    await page.evaluate(() => window.brugnafo.whenIdle());
    await assertRanThrough(page, 'to the end and again');
    await page.close();
  } finally {
    disk.remove();
  }
});

test('no function outside the list is on the stack at issue10\'s error report', async () => {
  const disk = diskCopy('issue10', (dir) => writeFileSync(join(dir, 'brucolor.xam'), '99\r\n'));
  try {
    const page = await openReader(session, 'issue10');
    await openFolder(page, disk.dir);
    assert.ok((await page.evaluate(() => window.brugnafo.rows())).some((row) => row.includes('Illegal function call')));
    await press(page, [' ']);
    await page.waitForFunction(() => window.brugnafo.state === 'ended' || window.brugnafo.failure);
    await assertRanThrough(page, 'the error report');
    await page.close();
  } finally {
    disk.remove();
  }
});
