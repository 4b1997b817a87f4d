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
      for (const line of text.querySelectorAll('span[id]')) {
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
  document.getElementById('needs-js').hidden = true;
  let engine = null;
  let asked = 0;

  async function loadEngine() {
    if (!engine) {
      engine = import(new URL('pagefind/pagefind.js', root).href).then(async (pagefind) => {
        await pagefind.options({ baseUrl: root.pathname, excerptLength: 24 });
        return pagefind;
      });
    }
    return engine;
  }

  // The line of the first match: the last line anchor at or before the match's word.
  function lineOf(data) {
    const at = data.locations && data.locations.length ? data.locations[0] : 0;
    let line = null;
    for (const anchor of data.anchors || []) {
      if (/^L\d+$/.test(anchor.id) && anchor.location <= at) line = anchor.id;
    }
    return line;
  }

  function show(list, query) {
    results.replaceChildren();
    for (const data of list) {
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
      results.append(item);
    }
    status.textContent = list.length === 0 ? `Nessun testo contiene «${query}».`
      : list.length === 1 ? `Un testo contiene «${query}».` : `${list.length} testi contengono «${query}».`;
  }

  async function run(query) {
    const ticket = ++asked;
    query = query.trim();
    if (!query) {
      results.replaceChildren();
      status.textContent = '';
      return;
    }
    const pagefind = await loadEngine();
    const search = await pagefind.search(query);
    if (ticket !== asked) return;
    const list = await Promise.all(search.results.map((result) => result.data()));
    if (ticket !== asked) return;
    show(list, query);
    window.brugnafoSearched = { query, count: list.length, at: performance.now() };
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
  input.addEventListener('focus', loadEngine, { once: true });
  if (initial) run(initial);
})();
