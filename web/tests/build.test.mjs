// The built web site as files: what cmake --install puts where, what each edition links, the
// compressed copies, the build's options, the HTML checker and a text missing from a disk.
// SPDX-License-Identifier: GPL-2.0-or-later
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { diskCopy, oracle, siteDir, sourceRoot } from './reader.mjs';
import { generate, siteAddress } from '../site/generate.mjs';

// The page's script as the edition pages name it: reader.DIGEST.js.
function readerScript() {
  const html = readFileSync(join(siteDir, 'issue8', 'index.html'), 'utf8');
  return html.match(/<script src="\.\.\/(reader\.[0-9a-f]{10}\.js)" defer><\/script>/)[1];
}

test('cmake --install puts the static files under share/brugnafo/web', () => {
  const prefix = mkdtempSync(join(tmpdir(), 'brugnafo-web-install-'));
  try {
    execFileSync('cmake', ['--install', dirname(siteDir), '--prefix', prefix], { stdio: 'pipe' });
    const web = join(prefix, 'share', 'brugnafo', 'web');
    for (const file of ['index.html', readerScript(), `${readerScript()}.map`, 'reader.css', 'font.js', 'cerca.html',
      'sitemap.xml', 'sw.js', 'numero8/index.html', 'numero10/C.html', 'numero10/C.txt',
      'numero8/copertina.png', 'pagefind/pagefind.js',
      'issue8/index.html', 'issue8/issue8.js', 'issue8/issue8.wasm', 'issue8/issue8.data',
      'issue10/index.html', 'issue10/issue10.js', 'issue10/issue10.wasm', 'issue10/issue10.data']) {
      assert.ok(existsSync(join(web, file)), file);
      assert.deepEqual(readFileSync(join(web, file)), readFileSync(join(siteDir, file)), file);
    }
  } finally {
    rmSync(prefix, { recursive: true, force: true });
  }
});

test('only issue8 links the print job', () => {
  // The print job's header text lives in printing/ and nowhere else.
  const header = Buffer.from('Stampa file [ ');
  assert.ok(readFileSync(join(siteDir, 'issue8', 'issue8.wasm')).includes(header));
  assert.ok(!readFileSync(join(siteDir, 'issue10', 'issue10.wasm')).includes(header));
});

test('each edition page loads its own program', () => {
  for (const edition of ['issue8', 'issue10']) {
    const html = readFileSync(join(siteDir, edition, 'index.html'), 'utf8');
    assert.match(html, new RegExp(`data-edition="${edition}"`));
    assert.match(html, new RegExp(`<link rel="preload" href="${edition}.js" as="script">`));
    assert.doesNotMatch(html, /@EDITION@/);
  }
});

test('the page\'s script is its modules bundled, minified, named by its digest, with a source map', () => {
  const name = readerScript();
  assert.ok(readFileSync(join(siteDir, 'issue10', 'index.html'), 'utf8').includes(`src="../${name}"`));
  const code = readFileSync(join(siteDir, name), 'utf8');
  const map = JSON.parse(readFileSync(join(siteDir, `${name}.map`), 'utf8'));
  assert.ok(code.endsWith(`//# sourceMappingURL=${name}.map\n`));
  assert.equal(map.file, name);
  // Only this build's script is there.
  assert.deepEqual(readdirSync(siteDir).filter((file) => /^reader\b.*\.js$/.test(file)), [name]);
  // Every module is in the map with its own text; the script keeps none of their comments and
  // few lines.
  const modules = readdirSync(join(sourceRoot, 'web', 'page', 'reader')).filter((file) => file.endsWith('.js'));
  assert.ok(modules.length >= 9, modules.join(' '));
  for (const module of modules) {
    const at = map.sources.findIndex((source) => source.endsWith(`page/reader/${module}`));
    assert.ok(at >= 0, module);
    const text = readFileSync(join(sourceRoot, 'web', 'page', 'reader', module), 'utf8');
    assert.equal(map.sourcesContent[at], text, module);
    assert.ok(!code.includes(text.split('\n')[0]), `${module}'s purpose line`);
  }
  assert.ok(code.split('\n').length < 40, `${code.split('\n').length} lines`);
  assert.match(code, /^\/\/ SPDX-License-Identifier: GPL-2\.0-or-later\n/);
});

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true }).map(String)
    .filter((file) => statSync(join(dir, file)).isFile());
}

test('every compressible file has a .gz and a .br beside it that unpack to its bytes', () => {
  const files = filesUnder(siteDir);
  const compressible = files.filter((file) => /\.(html|css|js|json|txt|xml|wasm|data)$/.test(file));
  assert.ok(compressible.length > 100, `${compressible.length} files`);
  for (const file of compressible) {
    const bytes = readFileSync(join(siteDir, file));
    assert.deepEqual(gunzipSync(readFileSync(join(siteDir, `${file}.gz`))), bytes, file);
    assert.deepEqual(brotliDecompressSync(readFileSync(join(siteDir, `${file}.br`))), bytes, file);
  }
  // Pictures and Pagefind's fragments are compressed already.
  assert.ok(!files.some((file) => /\.(png|pf_fragment)\.(gz|br)$/.test(file)));
});

test('web/build --help says how to build from the curator\'s own disks; a wrong option fails', () => {
  const build = join(sourceRoot, 'web', 'build');
  const help = execFileSync(build, ['--help'], { encoding: 'utf8' });
  for (const option of ['--issue8 DISK', '--issue10 DISK', '--site-url URL']) assert.ok(help.includes(option), option);
  for (const args of [['--issue8'], ['--issue10', '/nowhere/at/all'], ['--site-url', 'ftp://x/']]) {
    const run = spawnSync(build, args, { encoding: 'utf8' });
    assert.equal(run.status, 2, args.join(' '));
    assert.match(run.stderr, /^web\/build: /, args.join(' '));
  }
});

test('the Nu HTML checker finds no error in any page of the site', () => {
  const jar = join(sourceRoot, 'web', 'node_modules', 'vnu-jar', 'build', 'dist', 'vnu.jar');
  const pages = filesUnder(siteDir).filter((file) => file.endsWith('.html'));
  assert.ok(pages.length >= 50, `${pages.length} pages`);
  const run = spawnSync('java', ['-jar', jar, '--errors-only', '--format', 'json',
    ...pages.map((file) => join(siteDir, file))], { encoding: 'utf8' });
  const messages = JSON.parse(run.stderr).messages;
  assert.deepEqual(messages.map((m) => `${m.url}:${m.lastLine}: ${m.message}`), []);
  assert.equal(run.status, 0);
});

test('the site\'s address is written as a URL parser writes it', () => {
  assert.equal(siteAddress('https://archivio.example.org/brugnafo'), 'https://archivio.example.org/brugnafo/');
  assert.equal(siteAddress('http://127.0.0.1:8000'), 'http://127.0.0.1:8000/');
  assert.equal(siteAddress('https://x.example/a b/?q=1#f'), 'https://x.example/a%20b/');
  assert.equal(siteAddress('https://x.example/\nSitemap: evil'), 'https://x.example/Sitemap:%20evil/');
  assert.throws(() => siteAddress('javascript:alert(1)'));
  assert.throws(() => siteAddress('archivio'));
});

// A text that is not on the disk and one of 0 bytes: the reader shows the same notice for both.
test('a text missing from the disk, or empty, gets a page in the reader\'s own words', () => {
  for (const [how, change] of [
    ['missing', (dir) => rmSync(join(dir, 'SULLAGO'))],
    ['empty', (dir) => writeFileSync(join(dir, 'SULLAGO'), '')],
  ]) {
    const disk = diskCopy('issue10', change);
    const out = mkdtempSync(join(tmpdir(), 'brugnafo-archive-'));
    try {
      const tool = join(dirname(siteDir), 'native', 'brugnafo-site-data');
      for (const [edition, dir] of [['issue8', join(sourceRoot, 'disks', 'issue8')], ['issue10', disk.dir]]) {
        execFileSync(tool, ['--edition', edition, '--disk', dir, '--out', join(out, edition)], { stdio: 'pipe' });
      }
      const files = oracle('issue10', []).files;
      const letter = String.fromCharCode(65 + files.indexOf('SULLAGO'));
      const notice = oracle('issue10', [' ', 'End', letter], { disk: disk.dir });
      const words = String.fromCodePoint(...notice.glyphs.slice(0, 80).map((g) => notice.codePoints[g])).trimEnd();
      assert.match(words, /^Il file \[SULLAGO\] non è presente sul disco\.$/, how);
      const text = JSON.parse(readFileSync(join(out, 'issue10', 'issue.json'), 'utf8')).texts[letter.charCodeAt(0) - 65];
      assert.deepEqual([text.missing, text.lines], [true, [words]], how);
      const site = join(out, 'site');
      mkdirSync(site);
      generate({ site, siteUrl: 'https://archivio.invalid/', data: { issue8: join(out, 'issue8'), issue10: join(out, 'issue10') } });
      const html = readFileSync(join(site, 'numero10', `${letter}.html`), 'utf8');
      assert.ok(html.includes(`<pre class="text notice">${words}</pre>`), `${how}: ${html}`);
      assert.ok(!html.includes('data-pagefind-body'), how);
      assert.ok(!existsSync(join(site, 'numero10', `${letter}.txt`)), how);
      assert.ok(existsSync(join(site, 'numero10', 'A.txt')), how);
      assert.match(readFileSync(join(site, 'sitemap.xml'), 'utf8'), /<loc>https:\/\/archivio\.invalid\/numero10\/V\.html<\/loc>/);
    } finally {
      disk.remove();
      rmSync(out, { recursive: true, force: true });
    }
  }
});

test('a floppy image of any kind or an archive is unpacked into the folder the site is built from', () => {
  const tool = join(dirname(siteDir), 'native', 'brugnafo-site-data');
  const disk = diskCopy('issue10', (dir) => {
    writeFileSync(join(dir, 'LETTERE'), 'UNA LETTERA DEL CURATORE\r\nsul dischetto originale\r\n', 'latin1');
  });
  const work = mkdtempSync(join(tmpdir(), 'brugnafo-unpack-'));
  try {
    const image = join(work, 'numero10.img');
    execFileSync('mkfs.fat', ['-C', image, '1440'], { stdio: 'pipe' });
    execFileSync('mcopy', ['-i', image, ...readdirSync(disk.dir).map((name) => join(disk.dir, name)), '::/'], { stdio: 'pipe' });
    const archive = join(work, 'numero10.zip');
    execFileSync('zip', ['-qr', archive, '.'], { cwd: disk.dir });
    // The imaging formats of preservation archives, written from the image by libdsk's dsktrans.
    const imaging = [['teledisk', 'tele', 'numero10.td0'], ['imagedisk', 'imd', 'numero10.imd'],
      ['copyqm', 'copyqm', 'numero10.cqm']].map(([kind, type, name]) => {
      execFileSync('dsktrans', ['-format', 'pcw1440', '-otype', type, image, join(work, name)], { stdio: 'pipe' });
      return [kind, join(work, name)];
    });
    for (const [kind, path] of [['image', image], ['archive', archive], ...imaging]) {
      const out = join(work, kind);
      execFileSync(tool, ['--unpack', path, '--out', out], { stdio: 'pipe' });
      assert.deepEqual(readdirSync(out).sort(), readdirSync(disk.dir).sort(), kind);
      for (const name of readdirSync(out)) {
        assert.deepEqual(readFileSync(join(out, name)), readFileSync(join(disk.dir, name)), `${kind} ${name}`);
      }
      execFileSync(tool, ['--edition', 'issue10', '--disk', out, '--out', join(work, `${kind}-data`)], { stdio: 'pipe' });
      const data = JSON.parse(readFileSync(join(work, `${kind}-data`, 'issue.json'), 'utf8'));
      assert.deepEqual(data.texts[0].lines.slice(0, 2), ['UNA LETTERA DEL CURATORE', 'sul dischetto originale'], kind);
    }
    // Into a folder that holds something already, nothing is unpacked.
    const refused = spawnSync(tool, ['--unpack', archive, '--out', join(work, 'image')], { encoding: 'utf8' });
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /is not empty/);
  } finally {
    disk.remove();
    rmSync(work, { recursive: true, force: true });
  }
});

// Writes a zip of `entries` ([name, text] pairs, names as given) with Python's zipfile.
function zipOf(path, entries) {
  const script = 'import json, sys, zipfile\n' +
    'with zipfile.ZipFile(sys.argv[1], "w") as z:\n' +
    '    for name, text in json.loads(sys.argv[2]): z.writestr(name, text)\n';
  execFileSync('python3', ['-c', script, path, JSON.stringify(entries)], { stdio: 'pipe' });
}

test('a disk whose names could be build instructions, or one past the bound, is refused by web/build, and nothing of it runs', () => {
  const build = dirname(siteDir);
  const work = mkdtempSync(join(tmpdir(), 'brugnafo-names-'));
  try {
    const rule = 'zz\n%1:\tX\n\ttouch\tPWNED\nX:';
    const cases = [
      { what: 'a make rule in a zip', disk: join(work, 'regola.zip'), entries: [[rule, 'x'], ['00', 'ciao\r\n']],
        says: /the entry 'zz\\x0a%1:\\x09X\\x0a\\x09touch\\x09PWNED\\x0aX:' has control bytes in its name/ },
      { what: 'a colon in a zip', disk: join(work, 'punti.zip'), entries: [['DUE:1', 'x']],
        says: /the name 'DUE:1' is not one the web build takes/ },
      { what: 'a dollar in a folder', disk: join(work, 'cartella'), files: ['$(shell touch PWNED)'],
        says: /the name '\$\(shell touch PWNED\)' is not one the web build takes/ },
      { what: 'a folder past the bound', disk: join(work, 'grande'), files: ['UNO', 'DUE', 'TRE'], size: 30 << 20,
        says: /cannot unpack the disk '.*grande': it holds more than 64 MiB of files/ },
    ];
    const before = readFileSync(join(build, 'disks', 'issue8', 'UNO1'));
    for (const c of cases) {
      if (c.entries) zipOf(c.disk, c.entries);
      else {
        mkdirSync(c.disk);
        writeFileSync(join(c.disk, '00'), 'ciao\r\n');
        for (const name of c.files) {
          writeFileSync(join(c.disk, name), 'x');
          if (c.size) truncateSync(join(c.disk, name), c.size); // sparse: nothing more is written
        }
      }
      const run = spawnSync(join(sourceRoot, 'web', 'build'), ['--issue8', c.disk], {
        cwd: work, encoding: 'utf8', env: { ...process.env, BRUGNAFO_WEB_BUILD_DIR: build },
      });
      assert.equal(run.status, 2, `${c.what}: ${run.stderr}`);
      assert.match(run.stderr, c.says, c.what);
      assert.doesNotMatch(run.stderr, /readers: WebAssembly/, `${c.what}: no build step after the refusal`);
    }
    const made = execFileSync('find', [build, work, '-name', 'PWNED'], { encoding: 'utf8' });
    assert.equal(made, '');
    assert.deepEqual(readFileSync(join(build, 'disks', 'issue8', 'UNO1')), before, 'the last good disk stays');
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test('the site takes a text by the reader\'s own look-up: the exact spelling before another case', () => {
  const tool = join(dirname(siteDir), 'native', 'brugnafo-site-data');
  const work = mkdtempSync(join(tmpdir(), 'brugnafo-lookup-'));
  const plain = diskCopy('issue8');
  const twice = diskCopy('issue8', (dir) => writeFileSync(join(dir, 'uno1'), 'UNA RIGA SOLA\r\n', 'latin1'));
  try {
    const textA = (dir, out) => {
      execFileSync(tool, ['--edition', 'issue8', '--disk', dir, '--out', join(work, out)], { stdio: 'pipe' });
      return JSON.parse(readFileSync(join(work, out, 'issue.json'), 'utf8')).texts[0];
    };
    const expected = textA(plain.dir, 'plain');
    assert.equal(expected.file, 'UNO1');
    assert.ok(expected.lines.length > 45, `UNO1 is read whole: ${expected.lines.length} rows`);
    assert.deepEqual(textA(twice.dir, 'twice'), expected);
  } finally {
    plain.remove();
    twice.remove();
    rmSync(work, { recursive: true, force: true });
  }
});
