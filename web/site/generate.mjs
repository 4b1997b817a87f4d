// Writes the archive pages around the two readers: the front page with a cover per issue, a
// contents page per issue, a page and a UTF-8 .txt per text, the search page, the sitemap and
// the service worker. Its input is what brugnafo-site-data took from the reader per issue.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node generate.mjs --site DIR --site-url URL --data issue8=DIR --data issue10=DIR
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { transformSync } from 'esbuild';
import { logoOnce } from '../page/reader/logo.js';
import { kManifestSizes } from './icons.mjs';

const here = dirname(fileURLToPath(import.meta.url));

export const kIssues = [
  { edition: 'issue8', folder: 'numero8', name: 'Numero 8' },
  { edition: 'issue10', folder: 'numero10', name: 'Numero 10' },
];

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
  .replace(/"/g, '&quot;');

// Box lines, blocks and shades draw the screen, and runs of one sign rule it; what is read aloud
// is its words, the logo said once as its name.
export function screenWords(rows) {
  return logoOnce(rows.map((row) => row.replace(/[\u2500-\u259f■]/g, ' ').replace(/([-=_*~#.])\1{2,}/g, ' ')
    .replace(/\s+/g, ' ').trim()).join('\n')).replace(/\n/g, ' ');
}

// The site's address as a URL parser writes it (escaped, nothing after its path), ending in "/".
export function siteAddress(text) {
  const url = new URL(text);
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new Error(`${text} is no http(s) address`);
  url.search = '';
  url.hash = '';
  return url.href.endsWith('/') ? url.href : `${url.href}/`;
}

function parseArguments(argv) {
  const options = { data: {} };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error(`${name} needs a value`);
    if (name === '--site') options.site = value;
    else if (name === '--site-url') options.siteUrl = siteAddress(value);
    else if (name === '--data') {
      const [edition, dir] = value.split(/=(.*)/s);
      options.data[edition] = dir;
    } else throw new Error(`unknown option ${name}`);
  }
  if (!options.site || !options.siteUrl) throw new Error('--site and --site-url are needed');
  for (const issue of kIssues) {
    if (!options.data[issue.edition]) throw new Error(`--data ${issue.edition}=DIR is needed`);
  }
  return options;
}

// The parts every page shares; `up` leads from the page's folder to the site's root. A page
// with a canonical address is also described for link previews (Open Graph), its picture the
// cover of its issue.
function head(up, { canonical, siteUrl, title, description, image = 'numero10/copertina.png', type = 'website' }) {
  const address = canonical === undefined ? '' : `<link rel="canonical" href="${escapeHtml(siteUrl + canonical)}">
<meta property="og:type" content="${type}">
<meta property="og:site_name" content="BRUGNAFO">
<meta property="og:locale" content="it_IT">
<meta property="og:title" content="${escapeHtml(title)}">
<meta property="og:description" content="${escapeHtml(description)}">
<meta property="og:url" content="${escapeHtml(siteUrl + canonical)}">
<meta property="og:image" content="${escapeHtml(siteUrl + image)}">
<meta property="og:image:width" content="640">
<meta property="og:image:height" content="400">
`;
  return `${address}<meta name="color-scheme" content="dark light">
<meta name="theme-color" content="${kThemeDark}" media="(prefers-color-scheme: dark)">
<meta name="theme-color" content="${kThemeLight}" media="(prefers-color-scheme: light)">
<link rel="icon" href="${up}favicon.ico" sizes="16x16 32x32 48x48">
<link rel="apple-touch-icon" href="${up}icon-192.png">
<link rel="manifest" href="${up}manifest.webmanifest">
<link rel="stylesheet" href="${up}archive.css">
<script src="${up}site.js" defer></script>`;
}

// The page's colours behind the screen's black, dark and light (archive.css has the same).
const kThemeDark = '#000000';
const kThemeLight = '#f2f2ee';

function header(up, query = '') {
  return `<header class="site">
<a class="name" href="${up}index.html">BRUGNAFO</a>
<form role="search" action="${up}cerca.html">
<label for="q" class="name">Cerca</label>
<input type="search" id="q" name="q" value="${escapeHtml(query)}" placeholder="una parola dei testi" aria-label="Cerca nei testi di ogni numero">
<button type="submit">Cerca</button>
</form>
</header>`;
}

const footer = `<footer>BRUGNAFO, bimestrale su dischetto. Testi e programma sotto licenza GPL-2.0-or-later.</footer>`;

function page({ title, description, up, body, query, extraHead = '', ...about }) {
  return `<!doctype html>
<html lang="it">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<meta name="description" content="${escapeHtml(description)}">
${extraHead}${head(up, { title, description, ...about })}
</head>
<body>
${header(up, query)}
${body}
${footer}
</body>
</html>
`;
}

function describe(text) {
  const words = text.lines.slice(0, 12).join(' ').replace(/\s+/g, ' ').trim();
  return words.length > 150 ? `${words.slice(0, 150).replace(/\s+\S*$/, '')}…` : words;
}

// Every 32nd line's anchor is one the search index keeps; the words of each line (counted as
// the index counts them, between blanks) lead from it to the line of a match.
const kIndexedAnchorEvery = 32;

// A line that keeps its columns on a narrow screen: box drawing, blocks or shades, a rule of
// one repeated sign, or words set in columns by runs of blanks.
export function keepsColumns(line) {
  return /[\u2500-\u259f■]/.test(line) || /([-=_*~#.+])\1{4,}/.test(line) || /\S {3,}\S/.test(line);
}

// The viewer breaks a line longer than the screen at its last column, inside a word.
const kScreenColumns = 80;
// A prose line at least this long runs on into the next one: a narrow screen joins them.
const kRunOnColumns = 60;

// The text's lines in groups, as a narrow screen lays them out: a paragraph of prose lines that
// run on (its line breaks reflow), a block of lines that keep their columns (scrolled on their
// own), or a blank line. Each line's number, before it, links to the line (#L1, #L2, ...).
export function lineGroups(lines) {
  const kind = (line) => (line.trim() === '' ? 'blank' : keepsColumns(line) ? 'art' : 'prose');
  const groups = [];
  lines.forEach((line, i) => {
    const last = groups[groups.length - 1];
    const type = kind(line);
    const before = i > 0 ? lines[i - 1] : '';
    const runsOn = last && last.type === 'prose' && type === 'prose' && !/^ {2}/.test(line) &&
      before.replace(/\s+$/, '').length >= kRunOnColumns;
    if ((last && last.type === 'art' && type === 'art') || runsOn) {
      last.lines.push(i);
      last.breaks.push(type === 'art' ? 'line' : before.length >= kScreenColumns ? 'word' : 'space');
    } else {
      groups.push({ type, lines: [i], breaks: [] });
    }
  });
  return groups;
}

// The text's lines as the viewer shows them, each a span that starts with an empty anchor
// (#L1, #L2, ...) and its number, a link to the line drawn by the style sheet. The two lines
// the viewer adds after the text (a blank one and its end message) are shown but not searched.
function textLines(text) {
  const line = (i) => {
    const indexed = i % kIndexedAnchorEvery === 0 ? '' : ' data-pagefind-ignore';
    return `<span class="l"><span id="L${i + 1}"${indexed}></span><a href="#L${i + 1}" tabindex="-1" aria-hidden="true"></a>` +
      `${escapeHtml(text.lines[i])}</span>`;
  };
  const groups = (first, end) => lineGroups(text.lines.slice(first, end)).map((group) => {
    const inner = group.lines.map((at, k) => (k === 0 ? '' : group.breaks[k - 1] === 'word'
      ? '<span class="nl">\n</span>' : '\n') + line(first + at)).join('');
    return `<span class="g ${group.type}">${inner}</span>`;
  }).join('\n');
  const last = text.lines.length - 2;
  return `${groups(0, last)}\n<span data-pagefind-ignore>${groups(last, text.lines.length)}</span>`;
}

function wordCounts(text) {
  return text.lines.slice(0, -2).map((line) => line.split(/\s+/).filter(Boolean).length).join('.');
}

function textPage(issue, data, index, siteUrl) {
  const text = data.texts[index];
  const prev = data.texts[index - 1];
  const next = data.texts[index + 1];
  const title = text.title || `Testo ${text.letter}`;
  const nav = [
    prev ? `<li><a href="${prev.letter}.html" rel="prev">&larr; ${prev.letter}: ${escapeHtml(prev.title)}</a></li>` : '',
    `<li><a href="index.html">Sommario del ${issue.name.toLowerCase()}</a></li>`,
    next ? `<li><a href="${next.letter}.html" rel="next">${next.letter}: ${escapeHtml(next.title)} &rarr;</a></li>` : '',
  ].join('');
  const where = `BRUGNAFO, ${data.dateLine}`;
  let body;
  if (text.missing) {
    body = `<main id="main">
<nav aria-label="Testi del numero"><ul class="links">${nav}</ul></nav>
<h1>${escapeHtml(title)}</h1>
<p class="where">${escapeHtml(where)}, testo ${text.letter}</p>
<pre class="text notice">${escapeHtml(text.lines.join('\n'))}</pre>
</main>`;
  } else {
    body = `<main id="main" data-pagefind-body>
<span hidden data-pagefind-meta="issue[data-issue]" data-issue="${issue.name}"></span>
<span hidden data-pagefind-meta="words[data-words]" data-words="${wordCounts(text)}"></span>
<nav aria-label="Testi del numero" data-pagefind-ignore><ul class="links">${nav}</ul></nav>
<h1>${escapeHtml(title)}</h1>
<p class="address" data-pagefind-ignore>${escapeHtml(`${siteUrl}${issue.folder}/${text.letter}.html`)}</p>
<p class="where" data-pagefind-ignore>${escapeHtml(where)}, testo ${text.letter}</p>
<ul class="links" data-pagefind-ignore>
<li><a class="reader" href="../${issue.edition}/#${text.letter}">Apri nel lettore qui</a></li>
<li><a href="${text.letter}.txt" type="text/plain">Il testo in UTF-8 (.txt)</a></li>
</ul>
<pre class="text" tabindex="0" role="region" aria-label="Il testo, come nel lettore">${textLines(text)}</pre>
</main>`;
  }
  return page({
    title: `${title} – BRUGNAFO ${issue.name.toLowerCase()}`,
    description: text.missing ? `${title}: il testo ${text.letter} del ${issue.name.toLowerCase()} di BRUGNAFO non è sul disco.`
      : `${title}, dal ${issue.name.toLowerCase()} di BRUGNAFO (${data.dateLine}): ${describe(text)}`,
    up: '../',
    canonical: `${issue.folder}/${text.letter}.html`,
    siteUrl,
    image: `${issue.folder}/copertina.png`,
    type: 'article',
    body,
  });
}

// The text alone as UTF-8, without the lines the viewer adds after it.
function plainText(text) {
  return `${text.lines.slice(0, -2).map((line) => line.replace(/\s+$/, '')).join('\n')}\n`;
}

function contentsPage(issue, data, siteUrl) {
  const items = data.texts.map((text) =>
    `<li><span class="letter">${text.letter}</span><a href="${text.letter}.html">${escapeHtml(text.title || `Testo ${text.letter}`)}</a></li>`)
    .join('\n');
  return page({
    title: `Sommario del ${issue.name.toLowerCase()} – BRUGNAFO`,
    description: `I ventidue testi del ${issue.name.toLowerCase()} di BRUGNAFO (${data.dateLine}), dalla A alla V come nel menù del lettore.`,
    up: '../',
    canonical: `${issue.folder}/`,
    siteUrl,
    image: `${issue.folder}/copertina.png`,
    body: `<main id="main">
<h1>BRUGNAFO ${issue.name.toLowerCase()}: sommario</h1>
<p class="date">${escapeHtml(data.dateLine)}</p>
<ul class="links"><li><a href="../${issue.edition}/">Leggi nel lettore</a></li><li><a href="../index.html">Tutti i numeri</a></li></ul>
<ol class="contents">
${items}
</ol>
</main>`,
  });
}

function searchPage(siteUrl) {
  return page({
    title: 'Cerca nei testi – BRUGNAFO',
    description: 'Cerca una parola in tutti i testi di tutti i numeri di BRUGNAFO.',
    up: '',
    canonical: 'cerca.html',
    siteUrl,
    body: `<main id="main" class="search">
<h1>Cerca nei testi</h1>
<p class="intro">Scrivi una parola nella casella in alto: la ricerca la trova in tutti i testi di tutti i numeri e, per ogni testo che la contiene, ne mostra il titolo, il numero e il passo in cui compare, con la parola evidenziata. Il titolo porta al testo, alla riga in cui la parola compare. Quando questo browser conserva l’archivio, si cerca anche senza rete.</p>
<p id="needs-js">La ricerca ha bisogno di JavaScript: attivalo, oppure sfoglia i sommari dalla <a href="index.html">pagina iniziale</a>.</p>
<p id="status" role="status"></p>
<ol class="results" id="results"></ol>
<p><button type="button" id="more" hidden>Altri risultati</button></p>
</main>`,
  });
}

function frontPage(issues, siteUrl) {
  const covers = issues.map(({ issue, data }) => `<li>
<h2>${issue.name}</h2>
<img src="${issue.folder}/copertina.png" width="640" height="400" alt="${escapeHtml(screenWords(data.titleRows))}">
<p class="date">${escapeHtml(data.dateLine)}</p>
<ul class="links"><li><a href="${issue.folder}/">Sommario del ${issue.name.toLowerCase()}</a></li><li><a href="${issue.edition}/">Leggi il ${issue.name.toLowerCase()} nel lettore</a></li></ul>
</li>`).join('\n');
  const template = readFileSync(join(here, '..', 'page', 'home.html'), 'utf8');
  const title = /<title>([^<]*)<\/title>/.exec(template)[1];
  const description = /<meta name="description" content="([^"]*)">/.exec(template)[1];
  return template
    .replace('@HEAD@', head('', { canonical: '', siteUrl, title, description }))
    .replace('@HEADER@', header(''))
    .replace('@COVERS@', `<ul class="covers">\n${covers}\n</ul>`)
    .replace('@FOOTER@', footer);
}

// A reader's page, built with the program, gets the same address and link preview as the
// archive's pages; a former build's are replaced.
function describeReaderPage(site, issue, siteUrl) {
  const path = join(site, issue.edition, 'index.html');
  if (!existsSync(path)) return;
  const html = readFileSync(path, 'utf8')
    .replace(/<link rel="canonical"[^>]*>\n|<meta property="og:[^>]*>\n/g, '');
  const title = /<title>([^<]*)<\/title>/.exec(html)[1];
  const description = /<meta name="description" content="([^"]*)">/.exec(html)[1];
  const about = head('../', { canonical: `${issue.edition}/`, siteUrl, title, description,
    image: `${issue.folder}/copertina.png` }).split('\n')
    .filter((line) => /^<link rel="canonical"|^<meta property="og:/.test(line));
  writeFileSync(path, html.replace(/(<meta name="description"[^>]*>\n)/, `$1${about.join('\n')}\n`));
}

// The page a server sends for an address the site does not have. It may be sent for any
// address, so its links start from the site's own path.
function notFoundPage(siteUrl) {
  const up = new URL(siteUrl).pathname;
  return page({
    title: 'Pagina non trovata – BRUGNAFO',
    description: 'Questo indirizzo non porta a nessuna pagina dell’archivio di BRUGNAFO.',
    extraHead: '<meta name="robots" content="noindex">\n',
    up,
    body: `<main id="main">
<h1>Pagina non trovata</h1>
<pre class="text notice">Il file richiesto non è presente sul disco.</pre>
<p>Forse l’indirizzo è sbagliato, o la pagina ha cambiato nome. Da qui si torna ai numeri:</p>
<ul class="links"><li><a href="${up}index.html">Tutti i numeri</a></li><li><a href="${up}numero8/">Sommario del numero 8</a></li><li><a href="${up}numero10/">Sommario del numero 10</a></li><li><a href="${up}cerca.html">Cerca nei testi</a></li></ul>
</main>`,
  });
}

// What installs the archive as an app that opens on the front page, with or without network.
function manifest() {
  return `${JSON.stringify({
    name: 'BRUGNAFO, archivio della rivista su dischetto',
    short_name: 'BRUGNAFO',
    description: 'Ogni numero di BRUGNAFO da leggere, cercare e citare, anche senza rete.',
    lang: 'it',
    id: './',
    start_url: './',
    scope: './',
    display: 'standalone',
    background_color: kThemeDark,
    theme_color: kThemeDark,
    icons: kManifestSizes.map((size) => ({ src: `icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png' })),
  }, null, 2)}\n`;
}

function sitemap(urls, siteUrl) {
  const entries = urls.map((url) => `<url><loc>${escapeHtml(siteUrl + url)}</loc></url>`).join('\n');
  return `<?xml version="1.0" encoding="UTF-8"?>
<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
${entries}
</urlset>
`;
}

function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...filesUnder(path));
    else out.push(path);
  }
  return out;
}

// The search engine's files a search of the site's languages loads: its script, the entry
// file, each language's WebAssembly, index, metadata and the fragments of the pages.
function searchFiles(site, files) {
  const entry = JSON.parse(readFileSync(join(site, 'pagefind', 'pagefind-entry.json'), 'utf8'));
  const wasm = new Set(Object.values(entry.languages).map((language) => `pagefind/wasm.${language.wasm}.pagefind`));
  return files.filter((file) => file.startsWith('pagefind/') && !file.endsWith('-worker.js') &&
    (!file.startsWith('pagefind/wasm.') || wasm.has(file)));
}

// The service worker names its cache by a digest of the site's files, so a new build brings a
// new worker, which drops the old cache once it takes over. It keeps the archive's pages and
// their search; a reader's program and disk, and the disk opener, are kept when first used.
export function writeServiceWorker(site) {
  const files = filesUnder(site).filter((path) => !/\.(gz|br|map)$/.test(path) && !path.endsWith('sw.js'))
    .map((path) => relative(site, path)).sort();
  const digest = createHash('sha256');
  for (const file of files) digest.update(file).update(readFileSync(join(site, file)));
  const pages = files.filter((file) => /\.(html|css|js|png|txt|ico|webmanifest)$/.test(file) &&
    !file.startsWith('pagefind/') && !file.startsWith('disk-opener.'));
  const kept = [...pages, ...(existsSync(join(site, 'pagefind')) ? searchFiles(site, files) : [])];
  // A folder's page is asked for by the folder's address too.
  const precache = [...kept, ...kept.filter((file) => file.endsWith('index.html'))
    .map((file) => `./${file.slice(0, -'index.html'.length)}`)];
  const template = readFileSync(join(here, 'sw.js'), 'utf8');
  writeFileSync(join(site, 'sw.js'), template
    .replace("'@VERSION@'", JSON.stringify(digest.digest('hex').slice(0, 16)))
    .replace("'@PRECACHE@'", JSON.stringify(precache)));
  return precache.length;
}

// The pages' script, minified, with its source map beside it.
function writeSiteScript(site) {
  const source = readFileSync(join(here, 'site.js'), 'utf8');
  const { code, map } = transformSync(source, {
    minify: true, sourcemap: 'external', sourcefile: 'site.js', sourcesContent: true, target: 'es2020',
    legalComments: 'none', banner: '// SPDX-License-Identifier: GPL-2.0-or-later',
  });
  writeFileSync(join(site, 'site.js'), `${code}//# sourceMappingURL=site.js.map\n`);
  writeFileSync(join(site, 'site.js.map'), map);
}

export function generate(options) {
  const site = options.site;
  const issues = kIssues.map((issue) => ({
    issue, data: JSON.parse(readFileSync(join(options.data[issue.edition], 'issue.json'), 'utf8')),
  }));
  const urls = [''];
  for (const { issue, data } of issues) {
    const folder = join(site, issue.folder);
    mkdirSync(folder, { recursive: true });
    copyFileSync(join(options.data[issue.edition], 'cover.png'), join(folder, 'copertina.png'));
    writeFileSync(join(folder, 'index.html'), contentsPage(issue, data, options.siteUrl));
    urls.push(`${issue.folder}/`);
    data.texts.forEach((text, index) => {
      writeFileSync(join(folder, `${text.letter}.html`), textPage(issue, data, index, options.siteUrl));
      if (!text.missing) writeFileSync(join(folder, `${text.letter}.txt`), plainText(text));
      urls.push(`${issue.folder}/${text.letter}.html`);
    });
    urls.push(`${issue.edition}/`);
    describeReaderPage(site, issue, options.siteUrl);
  }
  writeFileSync(join(site, 'index.html'), frontPage(issues, options.siteUrl));
  writeFileSync(join(site, 'cerca.html'), searchPage(options.siteUrl));
  writeFileSync(join(site, '404.html'), notFoundPage(options.siteUrl));
  writeFileSync(join(site, 'manifest.webmanifest'), manifest());
  urls.push('cerca.html');
  writeFileSync(join(site, 'sitemap.xml'), sitemap(urls, options.siteUrl));
  writeFileSync(join(site, 'robots.txt'), `User-agent: *\nAllow: /\nSitemap: ${options.siteUrl}sitemap.xml\n`);
  copyFileSync(join(here, 'archive.css'), join(site, 'archive.css'));
  writeSiteScript(site);
  return urls.length;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    const options = parseArguments(process.argv.slice(2));
    const pages = generate(options);
    process.stderr.write(`  ${pages} addresses in the sitemap\n`);
  } catch (error) {
    process.stderr.write(`generate.mjs: ${error.message}\n`);
    process.exit(1);
  }
}
