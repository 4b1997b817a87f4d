// Disk choice: a folder, a zip, a floppy image or dropped files as the disk the program reads.
// SPDX-License-Identifier: GPL-2.0-or-later
import { contents } from './contents.js';
import { number } from './edition.js';
import { filesUnder, removeTree, stage } from './memfiles.js';
import { unpack } from './opener.js';
import { requestRestart } from './run.js';
import { canvas } from './screen.js';

const folderInput = document.getElementById('folder');
const diskFileInput = document.getElementById('disk-file');
const diskName = document.getElementById('disk-name');
const diskMessage = document.getElementById('disk-message');
const sampleButton = document.getElementById('sample');

// The disk the program reads: its folder in the in-memory file system.
export const mounted = { fileSystem: null, directory: '/disk', count: 0 };
let userDirectory = null; // the folder of the user's disk in the in-memory file system
let pendingDisk = null; // the disk the next start reads: { directory, label } or 'sample'
let choice = 0; // the latest disk choice; an older one still loading is dropped

// A disk the user chose is a list of entries, { path, size, bytes() }, read only when taken.
// The program's own disk code tells what they hold (apps/WebDiskChoice.cpp): the page stages
// them in the in-memory file system, and reads from a folder only the files that the program
// opens. The reader's own bounds on a disk (backends/disk/DiskBudget.h) hold here too: a file is
// read only when it has at most kDiskBytesCap bytes, and a disk of more than kDiskEntriesCap
// entries is refused before any of them is read. A refused disk leaves nothing behind: the
// disk before it stays.
const kDiskBytesCap = 64 * 1024 * 1024;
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

// The program's disk choice and its file system, or a refusal while the reader is loading.
function diskChoice(label) {
  const program = window.Module && Module.brugnafoDisk;
  if (!program || !mounted.fileSystem) throw new Error(`${label}: il lettore non è ancora pronto, riprova tra poco.`);
  return { program, FS: mounted.fileSystem };
}

// Hands the staged choice to the program (`open` is program.open or program.openUnpacked with the
// folder to write): its disk goes into a folder of its own, which the next start reads. False
// for a zip or an image, which the disk opener unpacks first.
function openStaged(FS, label, open) {
  const directory = `/folder${mounted.count + 1}-${choice}`;
  let told;
  try {
    told = open(directory);
  } catch (error) {
    removeTree(FS, directory);
    throw error;
  }
  if (told.unpack) {
    removeTree(FS, directory);
    return false;
  }
  if (pendingDisk && pendingDisk.directory) removeTree(FS, pendingDisk.directory);
  const where = told.where ? `${label}/${told.where}` : label;
  pendingDisk = { directory, label: `dischetto: ${where}, ${told.count} file` };
  return true;
}

// Opens the staged choice; a zip or an image goes through the disk opener first. False when a
// newer choice came meanwhile.
async function openChoice(program, FS, staging, label, mine) {
  if (openStaged(FS, label, (directory) => program.open(staging, label, directory))) return true;
  const [lone] = filesUnder(FS, staging);
  const unpacked = await unpack(lone.bytes, label);
  if (mine !== choice) return false;
  removeTree(FS, staging);
  FS.mkdir(staging);
  for (const file of unpacked.files) stage(FS, staging, file.path, file.bytes);
  return openStaged(FS, label, (directory) => program.openUnpacked(staging, label, unpacked.told, directory));
}

// Says why a choice was not taken; the other issue's disk gets a link to that page.
function tellRefusal(error) {
  if (!error.other) {
    tellDisk(error.message);
    return;
  }
  const other = contents.other.replace(/^issue/, '');
  tellDisk(error.message, { href: `../${contents.other}/`, text: `Aprilo nella pagina del numero ${other}` });
}

// A folder chosen or files dropped: staged by name first, then the files the program opens
// are read into the stage, and the program reads the disk from it.
async function takeDisk(entries, label) {
  const mine = ++choice;
  tellDisk(`Apro ${label}...`);
  const staging = `/staging${mine}`;
  let FS = null;
  try {
    if (entries.length > kDiskEntriesCap) {
      throw new Error(`${label} ha più di ${kDiskEntriesCap} file, più di un dischetto: ${keptDisk}.`);
    }
    const choiceOf = diskChoice(label);
    FS = choiceOf.FS;
    FS.mkdir(staging);
    const byPath = new Map();
    for (const entry of entries) {
      const path = entry.path.split('/').filter((part) => part && part !== '.' && part !== '..').join('/');
      if (!path || byPath.has(path)) continue;
      byPath.set(path, entry);
      stage(FS, staging, path, new Uint8Array(0));
    }
    const wanted = choiceOf.program.wanted(staging, label);
    const unreadable = [];
    let total = 0;
    for (const path of wanted) {
      const entry = byPath.get(path);
      total += entry.size;
      if (total > kDiskBytesCap) throw new Error(`${label} è troppo grande: più di 64 MB di testi.`);
      try {
        stage(FS, staging, path, await entry.bytes());
      } catch {
        unreadable.push(path.slice(path.lastIndexOf('/') + 1));
      }
      if (mine !== choice) return;
    }
    if (!(await openChoice(choiceOf.program, FS, staging, label, mine))) return;
    tellDisk(unreadable.length ? `Non si leggono: ${unreadable.join(', ')}.` : '');
    requestRestart();
  } catch (error) {
    if (mine !== choice) return;
    tellRefusal(error);
  } finally {
    if (FS) removeTree(FS, staging);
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

// One file: a zip, a floppy image or one of the texts, as the program tells by its
// bytes; a file larger than any disk is refused before a byte of it is read. A zip or an image
// is unpacked by the disk opener, and the program reads what it unpacked.
async function takeFile(file) {
  const mine = ++choice;
  const staging = `/staging${mine}`;
  let FS = null;
  try {
    if (file.size > kDiskBytesCap) {
      throw new Error(`${file.name} è troppo grande per un dischetto: più di ${kDiskBytesCap >> 20} MB; ${keptDisk}.`);
    }
    const { program } = diskChoice(file.name);
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (mine !== choice) return;
    FS = mounted.fileSystem;
    FS.mkdir(staging);
    stage(FS, staging, file.name.replace(/\//g, '_') || 'file', bytes);
    if (!(await openChoice(program, FS, staging, file.name, mine))) return;
    tellDisk('');
    requestRestart();
  } catch (error) {
    if (mine !== choice) return;
    tellRefusal(error);
  } finally {
    if (FS) removeTree(FS, staging);
  }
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
  if (files.length === 1) {
    takeFile(files[0]);
    return;
  }
  takeDisk(files.map((file) => fileEntry(file.name, file)), 'i file trascinati');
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
    userDirectory = pendingDisk.directory;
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
    if (pendingDisk && pendingDisk.directory) removeTree(mounted.fileSystem, pendingDisk.directory);
    pendingDisk = 'sample';
    requestRestart();
    canvas.focus();
  });
  folderInput.addEventListener('change', onFolderPicked);
  diskFileInput.addEventListener('change', onDiskFilePicked);
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', onDrop);
}
