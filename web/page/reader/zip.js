// A zip's entries from its central directory, stored or deflated, each unpacked when read.
// SPDX-License-Identifier: GPL-2.0-or-later

// What a chosen disk may put in memory, read or unpacked.
export const kDiskBytesCap = 64 * 1024 * 1024;

export async function zipEntries(file) {
  const refuse = (text) => Object.assign(new Error(`${file.name}: ${text}`), { refusal: true });
  const tailLength = Math.min(file.size, 65536 + 22);
  const tail = new DataView(await file.slice(file.size - tailLength).arrayBuffer());
  let end = -1;
  for (let at = tailLength - 22; at >= 0; --at) {
    if (tail.getUint32(at, true) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) throw refuse('non è uno zip leggibile (manca la sua fine: è troncato?).');
  const count = tail.getUint16(end + 10, true);
  const size = tail.getUint32(end + 12, true);
  const offset = tail.getUint32(end + 16, true);
  if (offset + size > file.size) throw refuse('lo zip è troncato.');
  const directory = new DataView(await file.slice(offset, offset + size).arrayBuffer());
  const entries = [];
  let at = 0;
  for (let i = 0; i < count; ++i) {
    if (at + 46 > size || directory.getUint32(at, true) !== 0x02014b50) throw refuse('l\u2019indice dello zip è rovinato.');
    const flags = directory.getUint16(at + 8, true);
    const method = directory.getUint16(at + 10, true);
    const packed = directory.getUint32(at + 20, true);
    const unpacked = directory.getUint32(at + 24, true);
    const nameLength = directory.getUint16(at + 28, true);
    const extraLength = directory.getUint16(at + 30, true);
    const commentLength = directory.getUint16(at + 32, true);
    const local = directory.getUint32(at + 42, true);
    const nameBytes = new Uint8Array(directory.buffer, at + 46, nameLength);
    const name = new TextDecoder(flags & 0x800 ? 'utf-8' : 'latin1').decode(nameBytes);
    at += 46 + nameLength + extraLength + commentLength;
    if (name.endsWith('/')) continue;
    // Names are names in memory only: a path that climbs out is just its last part.
    const path = name.split('/').filter((part) => part && part !== '.' && part !== '..').join('/');
    entries.push({
      path,
      size: unpacked,
      async bytes() {
        if (flags & 1) throw refuse(`${name} è cifrato: questa pagina non apre voci con la password.`);
        if (method !== 0 && method !== 8) throw refuse(`${name} è compresso in un modo che questa pagina non legge.`);
        const header = new DataView(await file.slice(local, local + 30).arrayBuffer());
        if (header.byteLength < 30 || header.getUint32(0, true) !== 0x04034b50) throw refuse('lo zip è rovinato.');
        const start = local + 30 + header.getUint16(26, true) + header.getUint16(28, true);
        const data = file.slice(start, start + packed);
        if (method === 0) return new Uint8Array(await data.arrayBuffer());
        return inflate(data, unpacked, refuse, name);
      },
    });
  }
  return entries;
}

// Unpacks a deflated entry, refusing one that grows past its stated length or the cap.
async function inflate(blob, expected, refuse, name) {
  const reader = blob.stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const limit = Math.min(expected, kDiskBytesCap);
  const out = new Uint8Array(limit);
  let length = 0;
  for (;;) {
    let step;
    try {
      step = await reader.read();
    } catch {
      throw refuse(`${name} è rovinato.`);
    }
    if (step.done) break;
    if (length + step.value.length > limit) {
      reader.cancel();
      throw refuse(`${name} si spacchetta in più byte di quanti ne dichiara.`);
    }
    out.set(step.value, length);
    length += step.value.length;
  }
  return out.subarray(0, length);
}
