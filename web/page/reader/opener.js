// The disk opener (apps/WebDiskOpener.cpp): the zip and floppy-image readers, loaded at the first
// zip or image a reader opens and kept from then on; a load that failed is tried again next time.
// SPDX-License-Identifier: GPL-2.0-or-later
import { loadScript } from './loading.js';
import { filesUnder, removeTree } from './memfiles.js';

let loaded = null;

function opener() {
  if (!loaded) {
    loaded = loadScript('../disk-opener.js', 'il lettore di zip e immagini')
      .then(() => globalThis.createDiskOpener());
    loaded.catch(() => { loaded = null; });
  }
  return loaded;
}

// The file `name` of `bytes`, unpacked: { told, files }, `told` what it held for the program
// ("image\nWHERE" or "folder") and `files` its files as { path, bytes }; throws an Error in the
// page's words for a file that is no disk.
export async function unpack(bytes, name) {
  const module = await opener();
  const { FS } = module;
  const file = '/file';
  const out = '/out';
  const answerSize = 1 << 16;
  const answer = module._malloc(answerSize);
  try {
    FS.writeFile(file, bytes);
    const result = module.ccall('brugnafo_web_unpack', 'number',
      ['string', 'string', 'string', 'number', 'number'], [file, name, out, answer, answerSize]);
    const told = module.UTF8ToString(answer);
    if (result < 0) throw new Error(told);
    return { told, files: filesUnder(FS, out) };
  } finally {
    module._free(answer);
    removeTree(FS, file);
    removeTree(FS, out);
  }
}
