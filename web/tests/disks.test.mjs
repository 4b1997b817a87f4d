// Disks of one's own on the reader page in Chromium: names in any case, a disk one folder down,
// an empty folder, one without texts, the other issue's, a zip (stored and deflated), the way
// back to the sample, Teledisk, ImageDisk and CopyQM images, the disk opener fetched only for
// them, only the reader's files read, the last choice winning and the previous disk freed.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import {
  startSession, openReader, press, screenOf, oracle, oraclePath, screenDifferences, diskCopy, openFolder, sourceRoot,
} from './reader.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

const kKeys = [' ', 'End', 'b'];

async function assertShows(page, edition, keys = kKeys, disk = undefined) {
  await press(page, keys);
  const expected = oracle(edition, keys, disk ? { disk } : {});
  assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
}

// Chooses a folder and waits until the page has either started it or said why not.
// Waits for the choice's own outcome: a new start, or a message other than the one before
// (an earlier choice's) and other than the "Apro ..." of the reading.
async function chooseFolder(page, dir) {
  const input = await page.$('#folder');
  const before = await page.evaluate(() => [window.brugnafo.starts,
    document.getElementById('disk-message').textContent]);
  await input.uploadFile(dir);
  await page.waitForFunction(([starts, told]) => {
    const text = document.getElementById('disk-message').textContent;
    return window.brugnafo.starts > starts || (text !== told && text !== '' && !/^Apro /.test(text));
  }, { timeout: 10000 }, before);
  await page.evaluate(() => window.brugnafo.whenIdle());
}

const message = (page) => page.$eval('#disk-message', (p) => p.textContent);

test('names in lower or mixed case open every text', async () => {
  for (const [edition, spell] of [['issue8', (name) => name.toLowerCase()],
    ['issue10', (name) => name[0] + name.slice(1).toLowerCase()]]) {
    const disk = diskCopy(edition, (dir) => {
      for (const name of readdirSync(dir)) renameSync(join(dir, name), join(dir, `${spell(name)}.tmp`));
      for (const name of readdirSync(dir)) renameSync(join(dir, name), join(dir, name.slice(0, -4)));
    });
    try {
      const page = await openReader(session, edition);
      await openFolder(page, disk.dir);
      assert.match(await page.$eval('#disk-name', (name) => name.textContent),
        new RegExp(`^dischetto: brugnafo-web-${edition}-\\w+, ${readdirSync(disk.dir).length} file$`));
      // Text B opens, not the missing-file notice; the original disk shows the same.
      await assertShows(page, edition);
      await press(page, ['End', 'v']);
      const expected = oracle(edition, [...kKeys, 'End', 'v']);
      assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '');
      assert.equal(await page.$eval('#sample', (button) => button.hidden), false);
      await page.close();
    } finally {
      disk.remove();
    }
  }
});

test('a disk one folder down is found', async () => {
  const outer = mkdtempSync(join(tmpdir(), 'brugnafo-web-outer-'));
  try {
    const disk = diskCopy('issue10');
    renameSync(disk.dir, join(outer, 'DISCO10'));
    writeFileSync(join(outer, 'LEGGIMI.TXT'), 'un dischetto scaricato\r\n');
    const page = await openReader(session, 'issue10');
    await openFolder(page, outer);
    assert.match(await page.$eval('#disk-name', (name) => name.textContent), /\/DISCO10, 24 file$/);
    await assertShows(page, 'issue10');
    await page.close();
  } finally {
    rmSync(outer, { recursive: true, force: true });
  }
});

test('a folder with none of the issue\'s texts, or the other issue\'s disk, is told and not taken', async () => {
  const stray = mkdtempSync(join(tmpdir(), 'brugnafo-web-stray-'));
  const other = diskCopy('issue10');
  try {
    writeFileSync(join(stray, 'FOTO.TIF'), 'II*\0');
    writeFileSync(join(stray, 'NOTE.TXT'), 'appunti\r\n');
    const page = await openReader(session, 'issue8');
    const starts = await page.evaluate(() => window.brugnafo.starts);
    await chooseFolder(page, stray);
    assert.match(await message(page), /nessuno dei testi del numero 8/);
    await chooseFolder(page, other.dir);
    assert.match(await message(page), /sembra il dischetto del numero 10/);
    assert.equal(await page.$eval('#disk-message a', (a) => a.getAttribute('href')), '../issue10/');
    // Neither was taken: the sample disk's title still waits for its key.
    assert.equal(await page.evaluate(() => window.brugnafo.starts), starts);
    assert.match(await page.$eval('#disk-name', (name) => name.textContent), /esempio del numero 8/);
    await assertShows(page, 'issue8');
    await page.close();
  } finally {
    rmSync(stray, { recursive: true, force: true });
    other.remove();
  }
});

test('an empty folder is told', async () => {
  const page = await openReader(session, 'issue10');
  await page.evaluate(() => {
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: new DataTransfer(), bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => document.getElementById('disk-message').textContent !== '');
  assert.match(await message(page), /è vuoto/);
  await page.close();
});

test('a zip, stored or deflated, opens as the disk and says what it holds', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'brugnafo-web-zip-'));
  try {
    const from = join(sourceRoot, 'disks', 'issue10');
    for (const [name, level] of [['stored.zip', '-0'], ['packed.zip', '-9']]) {
      execFileSync('zip', ['-q', '-j', level, join(scratch, name), ...readdirSync(from).map((file) => join(from, file))]);
      const page = await openReader(session, 'issue10');
      const starts = await page.evaluate(() => window.brugnafo.starts);
      await (await page.$('#disk-file')).uploadFile(join(scratch, name));
      await page.waitForFunction((before) => window.brugnafo.starts > before, { timeout: 10000 }, starts);
      await page.evaluate(() => window.brugnafo.whenIdle());
      assert.equal(await page.$eval('#disk-name', (text) => text.textContent), `dischetto: ${name}, 24 file`);
      await assertShows(page, 'issue10');
      await page.close();
    }
    // An encrypted entry is named in the refusal.
    const secret = join(scratch, 'secret');
    mkdirSync(secret);
    writeFileSync(join(secret, '00'), 'segreto\r\n');
    execFileSync('zip', ['-q', '-j', '-P', 'parola', join(scratch, 'secret.zip'), join(secret, '00')]);
    const page = await openReader(session, 'issue10');
    await (await page.$('#disk-file')).uploadFile(join(scratch, 'secret.zip'));
    await page.waitForFunction(() => /cifrato/.test(document.getElementById('disk-message').textContent));
    assert.match(await message(page), /secret\.zip: 00 è cifrato/);
    await page.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

// A FAT floppy image of a disk's files, made with mkfs.fat and mcopy.
function floppyImage(path, kilobytes, from, folder = '') {
  execFileSync('mkfs.fat', ['-C', path, String(kilobytes)], { stdio: 'pipe' });
  if (folder) execFileSync('mmd', ['-i', path, `::${folder}`], { stdio: 'pipe' });
  execFileSync('mcopy', ['-i', path, ...readdirSync(from).map((file) => join(from, file)), `::${folder}`],
    { stdio: 'pipe', env: { ...process.env, MTOOLS_NO_VFAT: '1' } });
}

async function chooseFile(page, path) {
  const before = await page.evaluate(() => window.brugnafo.starts);
  await (await page.$('#disk-file')).uploadFile(path);
  await page.waitForFunction((starts) => window.brugnafo.starts > starts ||
    document.getElementById('disk-message').textContent !== '', { timeout: 10000 }, before);
  await page.evaluate(() => window.brugnafo.whenIdle());
}

test('a floppy image, bare or in a zip, opens through the FAT reader', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'brugnafo-web-image-'));
  try {
    const from = join(sourceRoot, 'disks', 'issue8');
    floppyImage(join(scratch, 'numero8.img'), 1440, from);
    floppyImage(join(scratch, 'cartella.ima'), 720, from, 'BRUGNAFO');
    execFileSync('zip', ['-q', '-j', join(scratch, 'immagine.zip'), join(scratch, 'numero8.img')]);
    for (const [name, label] of [['numero8.img', 'numero8.img'], ['cartella.ima', 'cartella.ima'],
      ['immagine.zip', 'immagine.zip/numero8.img']]) {
      const page = await openReader(session, 'issue8');
      await chooseFile(page, join(scratch, name));
      assert.equal(await message(page), '', name);
      assert.equal(await page.$eval('#disk-name', (text) => text.textContent), `dischetto: ${label}, 24 file`);
      await assertShows(page, 'issue8');
      await page.close();
    }
    // A damaged image is refused, said on the page, and the disk stays the one before.
    writeFileSync(join(scratch, 'rotto.img'), Buffer.alloc(1474560, 0xf6));
    const page = await openReader(session, 'issue8');
    await chooseFile(page, join(scratch, 'rotto.img'));
    assert.match(await message(page), /^Non riesco ad aprire rotto\.img come dischetto: ./);
    assert.match(await page.$eval('#disk-name', (text) => text.textContent), /esempio del numero 8/);
    await page.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

// The page reads a disk by the terminal's rule, through the same code: a zip of a floppy image
// and a read-me opens as the image, a 2.88 MB image in a zip too, a zip's names marked UTF-8
// are read as UTF-8, and of two names that differ only in case the program's look-up picks the
// text. Each screen is the terminal reader's on the same disk.
test('zips of images, UTF-8 names, twice-written names and case twins open as in the terminal', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'brugnafo-web-rule-'));
  const files = oracle('issue10', []).files;
  const first = files[0];
  const twins = diskCopy('issue10', (dir) => {
    rmSync(join(dir, first));
    writeFileSync(join(dir, first.toLowerCase()), 'tutto minuscolo\r\n');
    writeFileSync(join(dir, first[0] + first.slice(1).toLowerCase()), 'la prima in ordine di byte\r\n');
  });
  try {
    const from = join(sourceRoot, 'disks', 'issue10');
    floppyImage(join(scratch, 'BRUGNA10.IMG'), 1440, from);
    writeFileSync(join(scratch, 'LEGGIMI.TXT'), 'Il dischetto del numero 10.\r\n');
    execFileSync('zip', ['-q', '-j', join(scratch, 'con-leggimi.zip'), join(scratch, 'BRUGNA10.IMG'),
      join(scratch, 'LEGGIMI.TXT')]);
    floppyImage(join(scratch, 'GRANDE.IMG'), 2880, from);
    execFileSync('zip', ['-q', '-j', join(scratch, 'grande.zip'), join(scratch, 'GRANDE.IMG')]);
    // Python's zipfile marks a name that is not ASCII as UTF-8.
    execFileSync('python3', ['-c', `import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir(sys.argv[2])):
        z.write(os.path.join(sys.argv[2], name), 'Numero 10 \u2013 copia/' + name)`,
    join(scratch, 'utf8.zip'), from]);
    // Two entries spelt alike: the first stands, as in the terminal.
    execFileSync('python3', ['-W', 'ignore', '-c', `import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name in sorted(os.listdir(sys.argv[2])):
        z.write(os.path.join(sys.argv[2], name), name)
    z.writestr(sys.argv[3], 'la seconda copia\\r\\n')`, join(scratch, 'doppio.zip'), from, first]);
    const rows = [
      { choose: 'doppio.zip', label: 'dischetto: doppio.zip, 24 file', keys: [' ', 'End', 'a'] },
      { choose: 'con-leggimi.zip', label: 'dischetto: con-leggimi.zip/BRUGNA10.IMG, 24 file', keys: kKeys },
      { choose: 'grande.zip', label: 'dischetto: grande.zip/GRANDE.IMG, 24 file', keys: kKeys },
      { choose: 'utf8.zip', label: 'dischetto: utf8.zip/Numero 10 \u2013 copia, 24 file', keys: kKeys },
      { folder: twins.dir, label: /, 25 file$/, keys: [' ', 'End', 'a'] },
    ];
    for (const row of rows) {
      const page = await openReader(session, 'issue10');
      const disk = row.folder ?? join(scratch, row.choose);
      if (row.folder) await openFolder(page, row.folder);
      else await chooseFile(page, disk);
      assert.equal(await message(page), '', row.choose ?? 'case twins');
      const name = await page.$eval('#disk-name', (text) => text.textContent);
      if (typeof row.label === 'string') assert.equal(name, row.label);
      else assert.match(name, row.label);
      await assertShows(page, 'issue10', row.keys, disk);
      await page.close();
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
    twins.remove();
  }
});

// The imaging formats of preservation archives, written by libdsk's dsktrans from a raw image
// (the packed Teledisk by the tests' own packer), bare and in a zip: each shows the title and
// text C as the folder does, and is left as it was.
test('Teledisk, ImageDisk and CopyQM images open as the folder does', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'brugnafo-web-imaging-'));
  const packer = join(dirname(oraclePath), 'brugnafo-pack-teledisk');
  try {
    for (const edition of ['issue8', 'issue10']) {
      const raw = join(scratch, `${edition}.img`);
      floppyImage(raw, 1440, join(sourceRoot, 'disks', edition));
      const disks = [];
      for (const [type, name] of [['tele', 'DISCO.TD0'], ['imd', 'DISCO.IMD'], ['copyqm', 'DISCO.CQM']]) {
        execFileSync('dsktrans', ['-format', 'pcw1440', '-otype', type, raw, join(scratch, name)], { stdio: 'pipe' });
        disks.push(name);
      }
      execFileSync(packer, [join(scratch, 'DISCO.TD0'), join(scratch, 'PACCO.TD0')]);
      disks.push('PACCO.TD0');
      // In a zip as a raw image is: the one image of the zip opens as that image.
      execFileSync('zip', ['-q', '-j', join(scratch, 'disco.zip'), join(scratch, 'DISCO.IMD')]);
      disks.push('disco.zip');
      for (const name of disks) {
        const before = readFileSync(join(scratch, name));
        const page = await openReader(session, edition);
        await chooseFile(page, join(scratch, name));
        assert.equal(await message(page), '', name);
        const shown = name === 'disco.zip' ? 'disco.zip/DISCO.IMD' : name;
        // The picker offers the imaging formats by their usual names.
        const offered = (await page.$eval('#disk-file', (input) => input.accept)).split(',');
        assert.ok(offered.includes(name.slice(name.lastIndexOf('.')).toLowerCase()), `${name}: ${offered}`);
        assert.equal(await page.$eval('#disk-name', (text) => text.textContent),
          `dischetto: ${shown}, ${readdirSync(join(sourceRoot, 'disks', edition)).length} file`);
        const title = oracle(edition, []);
        assert.equal(screenDifferences(await screenOf(page), title, title.codePoints), '', `${name}: title`);
        await assertShows(page, edition, [' ', 'End', 'c']);
        await page.close();
        assert.deepEqual(readFileSync(join(scratch, name)), before, name);
      }
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('the disk opener is fetched at the first zip or image only, and a failed fetch is told and tried again', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'brugnafo-web-opener-'));
  try {
    const from = join(sourceRoot, 'disks', 'issue10');
    execFileSync('zip', ['-q', '-j', join(scratch, 'disco.zip'), ...readdirSync(from).map((file) => join(from, file))]);
    floppyImage(join(scratch, 'disco.img'), 360, from);
    const fetched = [];
    let refuse = 1;
    const page = await openReader(session, 'issue10', {
      beforeLoad: async (tab) => {
        await tab.setRequestInterception(true);
        tab.on('request', (request) => {
          const name = new URL(request.url()).pathname.split('/').pop();
          if (name.startsWith('disk-opener.')) fetched.push(name);
          if (name === 'disk-opener.js' && refuse > 0) {
            refuse -= 1;
            request.abort();
          } else {
            request.continue();
          }
        });
      },
    });
    const disk = diskCopy('issue10');
    try {
      await chooseFolder(page, disk.dir);
    } finally {
      disk.remove();
    }
    assert.deepEqual(fetched, [], 'a folder needs no disk opener');
    const folderName = await page.$eval('#disk-name', (name) => name.textContent);

    await chooseFile(page, join(scratch, 'disco.zip'));
    assert.equal(await message(page), 'Non riesco a caricare il lettore di zip e immagini: la rete non risponde.');
    assert.equal(await page.$eval('#disk-name', (name) => name.textContent), folderName);

    // The message of the failure stays until a choice is taken: these wait for the new start.
    const opens = async (path) => {
      const starts = await page.evaluate(() => window.brugnafo.starts);
      await (await page.$('#disk-file')).uploadFile(path);
      await page.waitForFunction((before) => window.brugnafo.starts > before, { timeout: 10000 }, starts);
      await page.evaluate(() => window.brugnafo.whenIdle());
    };
    await opens(join(scratch, 'disco.zip'));
    assert.equal(await page.$eval('#disk-name', (name) => name.textContent), 'dischetto: disco.zip, 24 file');
    await opens(join(scratch, 'disco.img'));
    assert.equal(await page.$eval('#disk-name', (name) => name.textContent), 'dischetto: disco.img, 24 file');
    await assertShows(page, 'issue10');
    assert.deepEqual(fetched, ['disk-opener.js', 'disk-opener.js', 'disk-opener.wasm']);
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('only the files the reader opens are read; the sample disk is one click away', async () => {
  const disk = diskCopy('issue10', (dir) => {
    writeFileSync(join(dir, 'ENORME.BIN'), '');
    truncateSync(join(dir, 'ENORME.BIN'), 3 * 1024 * 1024 * 1024); // 3 GB, sparse
  });
  try {
    const page = await openReader(session, 'issue10');
    await page.evaluate(() => {
      window.readNames = [];
      const read = Blob.prototype.arrayBuffer;
      Blob.prototype.arrayBuffer = function () {
        window.readNames.push(this.name);
        return read.call(this);
      };
    });
    await openFolder(page, disk.dir);
    const names = await page.evaluate(() => window.readNames);
    assert.ok(!names.includes('ENORME.BIN'), 'the unrelated file is never read');
    assert.equal(names.length, 24);
    assert.match(await page.$eval('#disk-name', (text) => text.textContent), /, 25 file$/);
    await assertShows(page, 'issue10');

    const starts = await page.evaluate(() => window.brugnafo.starts);
    await page.click('#sample');
    await page.waitForFunction((before) => window.brugnafo.starts > before, {}, starts);
    await page.evaluate(() => window.brugnafo.whenIdle());
    assert.match(await page.$eval('#disk-name', (text) => text.textContent), /esempio del numero 10/);
    assert.deepEqual(await page.evaluate(() => window.brugnafo.folders()), ['disk'], 'the own disk is freed');
    await page.close();
  } finally {
    disk.remove();
  }
});

test('the last choice wins, and each new choice frees the one before', async () => {
  const page = await openReader(session, 'issue10');
  // The first choice reads slowly; the second, chosen meanwhile, is the one that stays.
  await page.evaluate(() => {
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = async function () {
      const slow = this.name === '00' && this.size === 6;
      if (slow) await new Promise((resolve) => setTimeout(resolve, 600));
      const bytes = await read.call(this);
      if (slow) window.slowReadDone = true; // the page takes the bytes right after
      return bytes;
    };
    const drop = (text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], '00'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    };
    drop('primo\n');
    drop('secondo\r\n');
  });
  await page.waitForFunction(() => window.brugnafo.starts >= 2 && window.slowReadDone === true);
  await page.evaluate(() => window.brugnafo.whenIdle());
  // The slow first choice never started: one start for the page, one for the second choice.
  assert.equal(await page.evaluate(() => window.brugnafo.starts), 2);
  assert.deepEqual(await page.evaluate(() => window.brugnafo.diskFiles()), { '00': 9, 'brucolor.xam': 0 });
  for (let i = 0; i < 3; ++i) {
    const disk = diskCopy('issue10');
    try {
      await openFolder(page, disk.dir);
    } finally {
      disk.remove();
    }
  }
  const folders = await page.evaluate(() => window.brugnafo.folders());
  assert.equal(folders.filter((name) => name.startsWith('folder')).length, 1, folders.join(' '));
  await page.close();
});

test('a file larger than any disk, or a folder of more entries than one, is refused unread', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'brugnafo-web-large-'));
  try {
    const large = join(scratch, 'enorme.img');
    writeFileSync(large, '');
    truncateSync(large, 64 * 1024 * 1024 + 1); // sparse: nothing is written
    const crowded = join(scratch, 'affollata');
    mkdirSync(crowded);
    writeFileSync(join(crowded, '00'), 'testo\r\n');
    for (let n = 0; n < 16384; ++n) writeFileSync(join(crowded, `F${n}`), '');
    const page = await openReader(session, 'issue10');
    await page.evaluate(() => {
      window.bytesRead = 0;
      const read = Blob.prototype.arrayBuffer;
      Blob.prototype.arrayBuffer = async function () {
        const bytes = await read.call(this);
        window.bytesRead += bytes.byteLength;
        return bytes;
      };
    });
    await chooseFile(page, large);
    assert.equal(await message(page),
      'enorme.img è troppo grande per un dischetto: più di 64 MB; il dischetto resta quello di prima.');
    await chooseFolder(page, crowded);
    assert.equal(await message(page),
      'affollata ha più di 16384 file, più di un dischetto: il dischetto resta quello di prima.');
    assert.equal(await page.evaluate(() => window.bytesRead), 0, 'nothing of either is read');
    assert.equal(await page.evaluate(() => window.brugnafo.starts), 1, 'the disk before stays');
    assert.deepEqual(await page.evaluate(() => window.brugnafo.folders()), ['disk']);
    await assertShows(page, 'issue10');
    await page.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('texts with form feeds and with bare line feeds scroll as in the native reader', async () => {
  const files = oracle('issue8', []).files;
  const lines = (count, end) => Array.from({ length: count }, (_, i) => `riga ${i + 1} del testo`).join(end);
  const disk = diskCopy('issue8', (dir) => {
    writeFileSync(join(dir, '00'), `${lines(60, '\n')}\n`);
    writeFileSync(join(dir, files[0]), `${lines(8, '\r\n')}\r\n\f${lines(30, '\r\n')}\f\r\n\x0bfine\r\n`);
  });
  try {
    const page = await openReader(session, 'issue8');
    await openFolder(page, disk.dir);
    const downs = Array(12).fill('Down');
    const typed = [];
    for (const keys of [[' ', ...downs], ['End', 'a', ...downs], ['Up', ...downs]]) {
      await press(page, keys);
      typed.push(...keys);
      const expected = oracle('issue8', typed, { disk: disk.dir });
      assert.equal(screenDifferences(await screenOf(page), expected, expected.codePoints), '', typed.join(' '));
    }
    await page.close();
  } finally {
    disk.remove();
  }
});
