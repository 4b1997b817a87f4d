// The archive pages' script: the copy kept for reading offline, a text page's lines and its
// reader link that follows the line being read, and the search page's results.
// SPDX-License-Identifier: GPL-2.0-or-later
(() => {
  'use strict';
  const root = new URL('.', document.currentScript.src);

  // ---- The copy kept offline ---------------------------------------------------------------
  // What the page says about it, once, at the foot of the page (nothing above it moves).
  const note = document.createElement('p');
  note.className = 'note';
  note.setAttribute('role', 'status');
  (document.querySelector('footer') || document.body).append(note);

  const savingData = () => Boolean(navigator.connection && navigator.connection.saveData);

  // What became of the copy, for whoever asks (the tests): 'saving-data', 'unsupported',
  // 'refused', 'registered', or 'kept' once a first copy is complete.
  window.brugnafoOffline = 'waiting';

  // The worker is registered once the page has loaded and the browser is idle, and not on a
  // connection that asks to save data: it then fetches the whole archive.
  async function keepOffline() {
    if (!('serviceWorker' in navigator)) {
      window.brugnafoOffline = 'unsupported';
      return;
    }
    if (savingData()) {
      window.brugnafoOffline = 'saving-data';
      return;
    }
    const before = navigator.serviceWorker.controller;
    let registration;
    try {
      registration = await navigator.serviceWorker.register(new URL('sw.js', root));
    } catch {
      window.brugnafoOffline = 'refused';
      return;
    }
    window.brugnafoOffline = 'registered';
    const first = !before && !registration.active;
    // A worker that takes over a page another one served brings a newer build.
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (!before) return;
      note.replaceChildren('C’è una versione più nuova dell’archivio. ');
      const reload = document.createElement('button');
      reload.type = 'button';
      reload.textContent = 'Mostrala';
      reload.addEventListener('click', () => location.reload());
      note.append(reload);
    });
    // Said once: on the page where the copy is complete, or, when that page was left before,
    // on the next one.
    await navigator.serviceWorker.ready;
    if (first || !saidKept()) {
      note.textContent = 'L’archivio è conservato in questo browser: si legge e si cerca anche senza rete.';
      window.brugnafoOffline = 'kept';
      saidKept(true);
    }
  }

  // Whether the page has said that the archive is kept (as far as the browser keeps a note).
  function saidKept(said) {
    try {
      if (said) localStorage.setItem('brugnafo-kept-said', '1');
      return localStorage.getItem('brugnafo-kept-said') === '1';
    } catch {
      return true;
    }
  }
  const whenIdle = (job) => (window.requestIdleCallback ? requestIdleCallback(job, { timeout: 5000 })
    : setTimeout(job, 1000));
  if (document.readyState === 'complete') whenIdle(keepOffline);
  else window.addEventListener('load', () => whenIdle(keepOffline), { once: true });

  // ---- A text page's lines ---------------------------------------------------------------------
  const text = document.querySelector('pre.text');
  const targetLine = () => {
    const match = /^#L(\d+)$/.exec(location.hash);
    return match && document.getElementById(`L${match[1]}`) ? Number(match[1]) : 0;
  };
  if (text && text.querySelector('.l')) {
    // The line a link names gets a bar with a control that copies its address.
    const bar = document.createElement('div');
    bar.className = 'line-tools';
    bar.hidden = true;
    const which = document.createElement('span');
    const copy = document.createElement('button');
    copy.type = 'button';
    copy.textContent = 'Copia il link a questa riga';
    const told = document.createElement('span');
    told.setAttribute('role', 'status');
    bar.append(which, ' ', copy, ' ', told);
    text.after(bar);
    const address = () => `${location.origin}${location.pathname}${location.hash}`;
    const showBar = () => {
      const line = targetLine();
      bar.hidden = line === 0;
      which.textContent = line ? `Riga ${line}` : '';
      told.textContent = '';
    };
    copy.addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText(address());
        told.textContent = 'Link copiato.';
      } catch {
        told.textContent = `Copia questo indirizzo: ${address()}`;
      }
    });
    showBar();
    window.addEventListener('hashchange', showBar);

    // A block that keeps its columns and is wider than the screen scrolls: the keyboard can
    // reach it then.
    const blocks = [...text.querySelectorAll('.g.art')];
    const focusable = () => {
      for (const block of blocks) {
        if (block.scrollWidth > block.clientWidth) block.tabIndex = 0;
        else block.removeAttribute('tabindex');
      }
    };
    focusable();
    window.addEventListener('resize', focusable);
  }

  // ---- A text page: "open in the reader here" goes to the line at the top of the view. ----
  const reader = document.querySelector('a.reader');
  if (reader && text) {
    const base = reader.getAttribute('href');
    const lineFromHash = targetLine;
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
      // A failed load is tried again by the next search.
      engine.catch(() => { engine = null; });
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
    excerpt.className = 'excerpt';
    // Pagefind's excerpt is the page's own text, escaped, with the matches in <mark>; its box
    // art and rules go, as they make no sense out of their columns.
    excerpt.innerHTML = data.excerpt;
    const walker = document.createTreeWalker(excerpt, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      node.data = node.data.replace(/[\u2500-\u259f\u25a0]+/g, ' ').replace(/([-=_*~#.+])\1{2,}/g, ' ')
        .replace(/\s{2,}/g, ' ');
    }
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

  // A search that cannot run says why, and the next one tries again.
  function failed(query) {
    results.replaceChildren();
    more.hidden = true;
    status.textContent = navigator.onLine
      ? `La ricerca di «${query}» non è riuscita: l’indice dei testi non si carica. Riprova tra poco.`
      : `La ricerca di «${query}» non è riuscita: sei senza rete e questo browser non conserva ancora ` +
        'l’indice dei testi. Ricollegati e riprova.';
    window.brugnafoSearched = { query, count: 0, failed: true, at: performance.now() };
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
    try {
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
    } catch {
      if (ticket === asked) failed(query);
    }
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
  else loadEngine().catch(() => {});
})();
