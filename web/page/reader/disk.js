// Disk choice: a folder, a zip, a floppy image or dropped files as the disk the program reads.
// SPDX-License-Identifier: GPL-2.0-or-later
import { contents } from './contents.js';
import { number } from './edition.js';
import { requestRestart } from './run.js';
import { canvas } from './screen.js';
import { kDiskBytesCap, zipEntries } from './zip.js';

const folderInput = document.getElementById('folder');
const diskFileInput = document.getElementById('disk-file');
const diskName = document.getElementById('disk-name');
const diskMessage = document.getElementById('disk-message');
const sampleButton = document.getElementById('sample');

// The disk the program reads: its folder in the in-memory file system.
export const mounted = { fileSystem: null, directory: '/disk', count: 0 };
let userDirectory = null; // the folder of the user's disk in the in-memory file system
let pendingDisk = null; // the disk the next start reads: { files, label } or 'sample'
let choice = 0; // the latest disk choice; an older one still loading is dropped

// A disk the user chose is a list of entries, { path, size, bytes() }, read only when taken.
// The reader's own bounds on a disk (backends/disk/DiskBudget.h) hold here too: a disk's file is
// read only when it has at most kDiskBytesCap bytes, and a disk of more than kDiskEntriesCap
// entries is refused before any of them is read. A refused disk leaves nothing behind: the
// disk before it stays.
const kDiskEntriesCap = 16384;
const keptDisk = 'il dischetto resta quello di prima';

function tellDisk(text, link) {
  diskMessage.replaceChildren(text);
  if (link) {
    const away = document.createElement('a');
    away.href = link.href;
    away.textContent = link.text;
    diskMessage.append(' ', away, '.');
  }
}

const folderOf = (path) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');
const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);

// Names match as on DOS, without regard to case; the one spelt exactly wins, else the first
// in byte order.
function findName(entries, name) {
  const exact = entries.find((entry) => baseName(entry.path) === name);
  if (exact) return exact;
  const folded = name.toUpperCase();
  const matches = entries.filter((entry) => baseName(entry.path).toUpperCase() === folded);
  matches.sort((a, b) => (baseName(a.path) < baseName(b.path) ? -1 : 1));
  return matches[0];
}

function countNames(entries, names) {
  return names.filter((name) => findName(entries, name)).length;
}

// Picks the folder of the disk among the entries: the top, or the one sub-folder that holds
// the texts. Says what is wrong when none does.
function pickFolder(entries) {
  const folders = new Map();
  for (const entry of entries) {
    const folder = folderOf(entry.path);
    if (!folders.has(folder)) folders.set(folder, []);
    folders.get(folder).push(entry);
  }
  const ownNames = contents.own.map((entry) => entry.file);
  const otherNames = contents.others.map((entry) => entry.file).filter((name) => !ownNames.includes(name));
  let best = null;
  let otherSeen = false;
  for (const [folder, list] of [...folders].sort((a, b) => a[0].split('/').length - b[0].split('/').length)) {
    const score = countNames(list, ownNames) + (findName(list, contents.extra[0]) ? 1 : 0);
    if (countNames(list, otherNames) > 0 && countNames(list, ownNames) === 0) otherSeen = true;
    if (score > 0 && (!best || score > best.score)) best = { folder, list, score };
  }
  if (best && countNames(best.list, ownNames) > 0) return best;
  if (otherSeen) {
    const other = contents.other.replace(/^issue/, '');
    throw Object.assign(new Error(`Questo sembra il dischetto del numero ${other}, non del numero ${number}.`),
      { link: { href: `../${contents.other}/`, text: `Aprilo nella pagina del numero ${other}` } });
  }
  if (best) return best;
  throw new Error(`Qui non c'è nessuno dei testi del numero ${number}: il dischetto resta quello di prima.`);
}

// Reads the files the program can open from the chosen folder, names in any case.
async function takeDisk(entries, label) {
  const mine = ++choice;
  tellDisk(`Apro ${label}...`);
  try {
    if (entries.length === 0) throw new Error(`${label} è vuoto: ${keptDisk}.`);
    if (entries.length > kDiskEntriesCap) {
      throw new Error(`${label} ha più di ${kDiskEntriesCap} file, più di un dischetto: ${keptDisk}.`);
    }
    const { folder, list } = pickFolder(entries);
    const files = [];
    const unreadable = [];
    let total = 0;
    for (const name of [...contents.extra, ...contents.own.map((entry) => entry.file)]) {
      const entry = findName(list, name);
      if (!entry || files.some((file) => file.name === baseName(entry.path))) continue;
      total += entry.size;
      if (total > kDiskBytesCap) throw new Error(`${label} è troppo grande: più di 64 MB di testi.`);
      try {
        files.push({ name: baseName(entry.path), bytes: await entry.bytes() });
      } catch (error) {
        if (error.refusal) throw error;
        unreadable.push(baseName(entry.path));
      }
      if (mine !== choice) return;
    }
    if (mine !== choice) return;
    const where = folder ? `${label}/${folder}` : label;
    pendingDisk = { files, label: `dischetto: ${where}, ${list.length} file` };
    tellDisk(unreadable.length ? `Non si leggono: ${unreadable.join(', ')}.` : '');
    requestRestart();
  } catch (error) {
    if (mine !== choice) return;
    tellDisk(error.message, error.link);
  }
}

function fileEntry(path, file) {
  return { path, size: file.size, bytes: async () => new Uint8Array(await file.arrayBuffer()) };
}

function onFolderPicked() {
  const entries = [];
  let label = 'la cartella';
  for (const file of folderInput.files) {
    const parts = (file.webkitRelativePath || file.name).split('/');
    if (parts.length > 1) label = parts[0];
    entries.push(fileEntry(parts.slice(parts.length > 1 ? 1 : 0).join('/'), file));
  }
  folderInput.value = '';
  takeDisk(entries, label);
}

async function onDiskFilePicked() {
  const file = diskFileInput.files[0];
  diskFileInput.value = '';
  if (file) takeFile(file);
}

// A zip (stored or deflated entries, unpacked by the browser) or a floppy image; a file larger
// than any disk is refused before a byte of it is read.
async function takeFile(file) {
  const mine = ++choice;
  try {
    if (file.size > kDiskBytesCap) {
      throw new Error(`${file.name} è troppo grande per un dischetto: più di ${kDiskBytesCap >> 20} MB; ${keptDisk}.`);
    }
    const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
    if (head[0] === 0x50 && head[1] === 0x4b) {
      const entries = await zipEntries(file);
      if (mine !== choice) return;
      const images = entries.filter((entry) => isImageSize(entry.size));
      if (images.length === 1 && entries.length === 1) {
        takeImage(await images[0].bytes(), `${file.name}/${images[0].path}`);
        return;
      }
      takeDisk(entries, file.name);
    } else {
      takeImage(new Uint8Array(await file.arrayBuffer()), file.name);
    }
  } catch (error) {
    if (mine === choice) tellDisk(error.message);
  }
}

const isImageSize = (size) => size >= 160 * 1024 && size <= 2880 * 1024 && size % 512 === 0;

// A floppy image, read by the program's own FAT reader.
function takeImage(bytes, label) {
  const read = window.Module && Module.brugnafoReadImage;
  if (!read) throw new Error(`${label}: il lettore non è ancora pronto, riprova tra poco.`);
  let files;
  try {
    files = read(bytes);
  } catch (error) {
    throw new Error(`Non riesco ad aprire ${label} come dischetto: ${error.message}.`);
  }
  takeDisk(files.map(({ name, data }) => ({ path: name, size: data.length, bytes: async () => data })), label);
}

function readEntries(directoryEntry) {
  return new Promise((resolve, reject) => {
    const all = [];
    const reader = directoryEntry.createReader();
    const next = () => reader.readEntries((batch) => {
      if (batch.length === 0 || all.length > kDiskEntriesCap) resolve(all);
      else {
        all.push(...batch);
        next();
      }
    }, reject);
    next();
  });
}

const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));

// The files of a dropped folder, two levels deep, as entries that read when taken; listing stops
// one past the entries' cap, which takeDisk then refuses.
async function dropEntries(folder, prefix, depth, out) {
  for (const entry of await readEntries(folder)) {
    if (out.length > kDiskEntriesCap) return;
    if (entry.isFile) {
      const file = await fileOf(entry);
      out.push(fileEntry(`${prefix}${entry.name}`, file));
    } else if (entry.isDirectory && depth > 0) {
      await dropEntries(entry, `${prefix}${entry.name}/`, depth - 1, out);
    }
  }
}

async function onDrop(event) {
  event.preventDefault();
  const items = [...event.dataTransfer.items];
  const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  const folder = entries.find((entry) => entry.isDirectory);
  if (folder) {
    const found = [];
    await dropEntries(folder, '', 2, found);
    takeDisk(found, folder.name);
    return;
  }
  const files = [...event.dataTransfer.files];
  if (files.length === 1 && !(await looksLikeText(files[0]))) {
    takeFile(files[0]);
    return;
  }
  takeDisk(files.map((file) => fileEntry(file.name, file)), 'i file trascinati');
}

// A lone dropped file is a disk (zip or image) unless its name is one of the issue's.
async function looksLikeText(file) {
  const names = [...contents.extra, ...contents.own.map((entry) => entry.file)].map((name) => name.toUpperCase());
  return names.includes(file.name.toUpperCase());
}

// Gives the memory of the user's last disk back.
function freeUserDisk() {
  const fileSystem = mounted.fileSystem;
  if (!userDirectory || !fileSystem) return;
  for (const name of fileSystem.readdir(userDirectory)) {
    if (name !== '.' && name !== '..') fileSystem.unlink(`${userDirectory}/${name}`);
  }
  fileSystem.rmdir(userDirectory);
  userDirectory = null;
}

// At a start: the folder of the disk chosen since the last start, written into the program's
// file system, or the one read before.
export function mountDisk(FS) {
  mounted.fileSystem = FS;
  if (pendingDisk === 'sample') {
    freeUserDisk();
    mounted.directory = '/disk';
    diskName.textContent = `il dischetto di esempio del numero ${number}`;
    sampleButton.hidden = true;
  } else if (pendingDisk) {
    freeUserDisk();
    mounted.count += 1;
    userDirectory = `/folder${mounted.count}`;
    FS.mkdir(userDirectory);
    for (const { name, bytes } of pendingDisk.files) FS.writeFile(`${userDirectory}/${name}`, bytes);
    mounted.directory = userDirectory;
    diskName.textContent = pendingDisk.label;
    sampleButton.hidden = false;
  }
  pendingDisk = null;
  return mounted.directory;
}

export function listenForDisks() {
  // Set here, not in the page: the attribute is no standard HTML, the property is what browsers read.
  folderInput.webkitdirectory = true;
  document.getElementById('open-folder').addEventListener('click', () => folderInput.click());
  document.getElementById('open-file').addEventListener('click', () => diskFileInput.click());
  sampleButton.addEventListener('click', () => {
    ++choice;
    tellDisk('');
    pendingDisk = 'sample';
    requestRestart();
    canvas.focus();
  });
  folderInput.addEventListener('change', onFolderPicked);
  diskFileInput.addEventListener('change', onDiskFilePicked);
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', onDrop);
}
