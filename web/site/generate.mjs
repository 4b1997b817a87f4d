// Writes the archive pages around the two readers: the front page with a cover per issue, a
// contents page per issue, a page and a UTF-8 .txt per text, the search page, the sitemap and
// the service worker. Its input is what brugnafo-site-data took from the reader per issue.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node generate.mjs --site DIR --site-url URL --data issue8=DIR --data issue10=DIR
import { copyFileSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export const kIssues = [
  { edition: 'issue8', folder: 'numero8', name: 'Numero 8' },
  { edition: 'issue10', folder: 'numero10', name: 'Numero 10' },
];

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
  .replace(/"/g, '&quot;');

// Box lines, blocks and shades draw the screen; what is read aloud is its words.
export function screenWords(rows) {
  return rows.map((row) => row.replace(/[\u2500-\u259f■]/g, ' ').replace(/\s+/g, ' ').trim())
    .filter((row) => row !== '').join(' ');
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

// The parts every page shares; `up` leads from the page's folder to the site's root.
function head(up, canonical, siteUrl) {
  return `<link rel="canonical" href="${escapeHtml(siteUrl + canonical)}">
<link rel="icon" href="data:,">
<link rel="stylesheet" href="${up}archive.css">
<script src="${up}site.js" defer></script>`;
}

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

function page({ title, description, up, canonical, siteUrl, body, query }) {
  return `<!doctype html>
<html lang="it">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<meta name="description" content="${escapeHtml(description)}">
${head(up, canonical, siteUrl)}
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

// The text's lines as the viewer shows them, each after an empty anchor (#L1, #L2, ...). The
// two lines the viewer adds after the text (a blank one and its end message) are shown but not
// searched.
function textLines(text) {
  const last = text.lines.length - 2;
  const lines = text.lines.map((line, i) => {
    const indexed = i % kIndexedAnchorEvery === 0 ? '' : ' data-pagefind-ignore';
    return `<span id="L${i + 1}"${indexed}></span>${escapeHtml(line)}`;
  });
  return `${lines.slice(0, last).join('\n')}\n<span data-pagefind-ignore>${lines.slice(last).join('\n')}</span>`;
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
  return template
    .replace('@HEAD@', head('', '', siteUrl))
    .replace('@HEADER@', header(''))
    .replace('@COVERS@', `<ul class="covers">\n${covers}\n</ul>`)
    .replace('@FOOTER@', footer);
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

// The service worker names its cache by a digest of the site's files, so a new build brings a
// new worker, which drops the old cache once it takes over.
export function writeServiceWorker(site) {
  const files = filesUnder(site).filter((path) => !/\.(gz|br)$/.test(path) && !path.endsWith('sw.js'))
    .map((path) => relative(site, path)).sort();
  const digest = createHash('sha256');
  for (const file of files) digest.update(file).update(readFileSync(join(site, file)));
  const kept = files.filter((file) => /\.(html|css|js|png|txt)$/.test(file) && !file.startsWith('pagefind/'));
  // A folder's page is asked for by the folder's address too.
  const precache = [...kept, ...kept.filter((file) => file.endsWith('index.html'))
    .map((file) => `./${file.slice(0, -'index.html'.length)}`)];
  const template = readFileSync(join(here, 'sw.js'), 'utf8');
  writeFileSync(join(site, 'sw.js'), template
    .replace("'@VERSION@'", JSON.stringify(digest.digest('hex').slice(0, 16)))
    .replace("'@PRECACHE@'", JSON.stringify(precache)));
  return precache.length;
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
  }
  writeFileSync(join(site, 'index.html'), frontPage(issues, options.siteUrl));
  writeFileSync(join(site, 'cerca.html'), searchPage(options.siteUrl));
  urls.push('cerca.html');
  writeFileSync(join(site, 'sitemap.xml'), sitemap(urls, options.siteUrl));
  writeFileSync(join(site, 'robots.txt'), `User-agent: *\nAllow: /\nSitemap: ${options.siteUrl}sitemap.xml\n`);
  for (const file of ['archive.css', 'site.js']) copyFileSync(join(here, file), join(site, file));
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
