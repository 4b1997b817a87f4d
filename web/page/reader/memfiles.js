// Files in an in-memory file system (emscripten's FS): written with their folders, listed, removed.
// SPDX-License-Identifier: GPL-2.0-or-later

// Writes `bytes` (or nothing, standing for the file) at `path` under `root`, folders and all.
export function stage(FS, root, path, bytes) {
  const parts = path.split('/').filter((part) => part && part !== '.' && part !== '..');
  let at = root;
  for (const part of parts.slice(0, -1)) {
    at += `/${part}`;
    if (!FS.analyzePath(at).exists) FS.mkdir(at);
  }
  if (parts.length) FS.writeFile(`${at}/${parts[parts.length - 1]}`, bytes);
}

export function removeTree(FS, path) {
  if (!FS.analyzePath(path).exists) return;
  if (FS.isDir(FS.stat(path).mode)) {
    for (const name of FS.readdir(path)) if (name !== '.' && name !== '..') removeTree(FS, `${path}/${name}`);
    FS.rmdir(path);
  } else {
    FS.unlink(path);
  }
}

// The files under `root` in the order the folder lists them, each { path, bytes }, the path from
// `root`.
export function filesUnder(FS, root, prefix = '', out = []) {
  for (const name of FS.readdir(prefix ? `${root}/${prefix}` : root)) {
    if (name === '.' || name === '..') continue;
    const path = prefix ? `${prefix}/${name}` : name;
    if (FS.isDir(FS.stat(`${root}/${path}`).mode)) filesUnder(FS, root, path, out);
    else out.push({ path, bytes: FS.readFile(`${root}/${path}`) });
  }
  return out;
}
