// Printouts: the program's printed text as sheets on the page, a download and the browser's print.
// SPDX-License-Identifier: GPL-2.0-or-later
import { edition, number } from './edition.js';
import { tell } from './watch.js';

const printPanel = document.getElementById('printed');
const printingPanel = document.getElementById('printing');
const printout = document.getElementById('printout');
let lastPrintUrl = null;

// The printout as sheets: one per page of the printout, as its form feeds end them.
function layPrintout(text) {
  const pages = text.replace(/\r/g, '').split('\f');
  if (pages.length > 1 && pages[pages.length - 1].trim() === '') pages.pop();
  printout.replaceChildren(...pages.map((lines) => {
    const sheet = document.createElement('pre');
    sheet.className = 'sheet';
    sheet.textContent = lines.replace(/^\n/, '');
    return sheet;
  }));
  document.body.classList.add('has-printout');
}

function printName(text) {
  const match = text.match(/^Stampa file \[ ?([^\]]*)\]/);
  const name = match ? match[1].trim().replace(/[^A-Za-z0-9]+/g, '-').replace(/^-|-$/g, '') : '';
  return `${edition}-${name || 'stampa'}.txt`;
}

// How far the program's printout has come.
export function showPrintProgress(bytes) {
  printingPanel.hidden = false;
  printingPanel.textContent = `Stampo... ${Math.round(bytes / 1024)} KB`;
}

// A finished printout: laid out for the browser's print, and downloaded as a text file.
export function showPrintout(text) {
  printingPanel.hidden = true;
  tell('printed', text);
  if (lastPrintUrl) URL.revokeObjectURL(lastPrintUrl);
  lastPrintUrl = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
  const link = document.getElementById('download');
  link.href = lastPrintUrl;
  link.download = printName(text);
  layPrintout(text);
  printPanel.hidden = false;
  link.click();
}

export function listenForPrinting() {
  if (edition !== 'issue8') {
    document.getElementById('no-printout').textContent = `Il lettore del numero ${number} non stampa: ` +
      'i suoi testi si stampano dalle loro pagine dell\u2019archivio.';
  }
  document.getElementById('print').addEventListener('click', () => window.print());
}
