// The archive pages' script: the search page's results, and the reader link of a text page
// that follows the line being read.
// SPDX-License-Identifier: GPL-2.0-or-later
(() => {
  'use strict';
  const root = new URL('.', document.currentScript.src);

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register(new URL('sw.js', root)).catch(() => {});
  }

  // ---- A text page: "open in the reader here" goes to the line at the top of the view. ----
  const reader = document.querySelector('a.reader');
  const text = document.querySelector('pre.text');
  if (reader && text) {
    const base = reader.getAttribute('href');
    const lineFromHash = () => {
      const match = /^#L(\d+)$/.exec(location.hash);
      return match ? Number(match[1]) : 0;
    };
    const firstLineInView = () => {
      for (const line of text.querySelectorAll('span[id^=L]')) {
        if (line.getBoundingClientRect().bottom > 0) return Number(line.id.slice(1));
      }
      return 0;
    };
    const follow = (line) => {
      reader.href = line > 1 ? `${base}/${line}` : base;
    };
    follow(lineFromHash());
    window.addEventListener('hashchange', () => follow(lineFromHash()));
    reader.addEventListener('click', () => {
      if (text.getBoundingClientRect().top < 0) follow(firstLineInView());
    });
  }

  // ---- The search page ------------------------------------------------------------------
  const results = document.getElementById('results');
  if (!results) return;
  const input = document.querySelector('form[role=search] input[type=search]');
  const status = document.getElementById('status');
  const more = document.getElementById('more');
  document.getElementById('needs-js').hidden = true;
  let engine = null;
  let asked = 0;

  async function loadEngine() {
    if (!engine) {
      engine = import(new URL('pagefind/pagefind.js', root).href).then(async (pagefind) => {
        // In the page's own thread: a worker would cost one more script to fetch.
        await pagefind.options({ baseUrl: root.pathname, excerptLength: 24, noWorker: true });
        await pagefind.init();
        return pagefind;
      });
    }
    return engine;
  }

  // The line of the first match in the text: from the last anchor the index kept at or before
  // it, line by line by the words of each (the page's "words" meta).
  function lineOf(data) {
    if (!data.locations || data.locations.length === 0) return null;
    const at = data.locations[0];
    const counts = (data.meta.words || '').split('.').map(Number);
    let line = 0;
    let location = 0;
    for (const anchor of data.anchors || []) {
      if (/^L\d+$/.test(anchor.id) && anchor.location <= at && Number(anchor.id.slice(1)) > line) {
        line = Number(anchor.id.slice(1));
        location = anchor.location;
      }
    }
    if (line === 0) return null;  // in the heading, before the text
    while (line <= counts.length && location + counts[line - 1] <= at) location += counts[line++ - 1];
    return `L${Math.min(line, Math.max(counts.length, 1))}`;
  }

  function resultItem(data) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    const line = lineOf(data);
    link.href = line ? `${data.url}#${line}` : data.url;
    link.textContent = data.meta.title || data.url;
    const heading = document.createElement('h2');
    heading.append(link);
    const where = document.createElement('p');
    where.className = 'where';
    where.textContent = data.meta.issue || '';
    const excerpt = document.createElement('p');
    // Pagefind's excerpt is the page's own text, escaped, with the matches in <mark>.
    excerpt.innerHTML = data.excerpt;
    item.append(heading, where, excerpt);
    return item;
  }

  // Each result's text is fetched only when it is shown: a page at a time.
  const kPage = 5;
  async function showFrom(found, from, ticket) {
    const list = await Promise.all(found.slice(from, from + kPage).map((result) => result.data()));
    if (ticket !== asked) return false;
    results.append(...list.map(resultItem));
    more.hidden = found.length <= from + kPage;
    more.onclick = () => showFrom(found, from + kPage, ticket);
    return true;
  }

  async function run(query) {
    const ticket = ++asked;
    query = query.trim();
    if (!query) {
      results.replaceChildren();
      status.textContent = '';
      more.hidden = true;
      return;
    }
    const pagefind = await loadEngine();
    // Keys typed in quick succession search once, for the word as it stands.
    const search = await pagefind.debouncedSearch(query, {}, 50);
    if (search === null || ticket !== asked) return;
    const found = search.results;
    results.replaceChildren();
    if (!(await showFrom(found, 0, ticket))) return;
    status.textContent = found.length === 0 ? `Nessun testo contiene «${query}».`
      : found.length === 1 ? `Un testo contiene «${query}».` : `${found.length} testi contengono «${query}».`;
    window.brugnafoSearched = { query, count: found.length, at: performance.now() };
  }

  const initial = new URLSearchParams(location.search).get('q') || '';
  input.value = initial;
  input.addEventListener('input', () => {
    history.replaceState(null, '', input.value ? `?q=${encodeURIComponent(input.value)}` : '?');
    run(input.value);
  });
  input.form.addEventListener('submit', (event) => {
    event.preventDefault();
    run(input.value);
  });
  // The index is fetched as the page opens, so the first query waits for no download.
  if (initial) run(initial);
  else loadEngine();
})();
