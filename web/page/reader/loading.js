// Loading: the program's files fetched with their progress shown, and a failure told with a way on.
// SPDX-License-Identifier: GPL-2.0-or-later
import { run } from './run.js';
import { tell } from './watch.js';

const loading = document.getElementById('loading');

export function showLoading(text, progress) {
  loading.hidden = false;
  loading.replaceChildren();
  const line = document.createElement('p');
  line.textContent = text;
  loading.appendChild(line);
  if (progress !== undefined) {
    const bar = document.createElement('progress');
    bar.max = 100;
    bar.value = progress;
    bar.setAttribute('aria-label', 'Caricamento del lettore');
    loading.appendChild(bar);
  }
}

export function hideLoading() {
  loading.hidden = true;
}

// Says what went wrong, in place of the screen, with a way on: try again, or the archive.
export function fail(text) {
  if (run.state === 'failed') return;
  run.state = 'failed';
  loading.hidden = false;
  loading.setAttribute('role', 'alert');
  loading.replaceChildren();
  const line = document.createElement('p');
  line.textContent = text;
  const again = document.createElement('button');
  again.type = 'button';
  again.textContent = 'Riprova';
  again.addEventListener('click', () => location.reload());
  const away = document.createElement('a');
  away.href = '../';
  away.textContent = 'Leggi i testi nelle pagine dell\u2019archivio';
  const ways = document.createElement('p');
  ways.append(again, ' ', away);
  loading.append(line, ways);
  tell('failed', text);
}

export function failedLoad(what, status) {
  if (status) return `Non riesco a caricare ${what}: il server risponde con l\u2019errore ${status}.`;
  if (!navigator.onLine) {
    return `Sei senza rete: non riesco a caricare ${what}. Ricollegati e riprova.`;
  }
  return `Non riesco a caricare ${what}: la rete non risponde.`;
}

// Fetches a file whole, telling the progress of all the fetches together.
const fetches = [];
export function tellProgress() {
  let loaded = 0;
  let total = 0;
  let known = true;
  for (const item of fetches) {
    loaded += item.loaded;
    if (item.total > 0) total += item.total;
    else known = false;
  }
  if (run.state === 'failed') return;
  if (known && total > 0) {
    const percent = Math.min(100, Math.round((loaded / total) * 100));
    showLoading(`Caricamento... ${percent}%`, percent);
  } else {
    showLoading(`Caricamento... ${Math.round(loaded / 1024)} KB`);
  }
}

export async function fetchWhole(url, what) {
  const item = { loaded: 0, total: 0 };
  fetches.push(item);
  let response;
  try {
    response = await fetch(url);
  } catch {
    throw new Error(failedLoad(what, 0));
  }
  if (!response.ok) throw new Error(failedLoad(what, response.status));
  // Compressed answers give the packed length: their progress counts bytes only.
  if (!response.headers.get('Content-Encoding')) {
    item.total = Number(response.headers.get('Content-Length')) || 0;
  }
  if (!response.body) {
    const whole = await response.arrayBuffer();
    item.loaded = whole.byteLength;
    tellProgress();
    return whole;
  }
  const reader = response.body.getReader();
  const parts = [];
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      item.loaded += value.length;
      tellProgress();
    }
  } catch {
    throw new Error(failedLoad(what, 0));
  }
  const whole = new Uint8Array(item.loaded);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole.buffer;
}

export function loadScript(src, what) {
  return new Promise((resolve, reject) => {
    const element = document.createElement('script');
    element.src = src;
    element.onload = resolve;
    element.onerror = () => reject(new Error(failedLoad(what, 0)));
    document.body.appendChild(element);
  });
}
