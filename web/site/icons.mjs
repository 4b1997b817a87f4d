// The archive's icons: the screen font's "B", yellow on the reader's blue, as favicon.ico (16,
// 32 and 48 pixels) and as the PNGs of the web app manifest (192 and 512 pixels).
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node icons.mjs SITE_DIR     (the site's font.js gives the glyph)
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const kBlue = [0x00, 0x00, 0xaa];
const kYellow = [0xff, 0xff, 0x55];
const kGlyphWidth = 8;
const kGlyphHeight = 16;
export const kManifestSizes = [192, 512];
const kIcoSizes = [16, 32, 48];

// The 16 rows of one glyph of the screen font the build embeds in font.js.
export function glyphRows(fontScript, code) {
  const match = /atob\('([A-Za-z0-9+/=]+)'\)/.exec(fontScript);
  if (!match) throw new Error('font.js holds no font');
  const bytes = Buffer.from(match[1], 'base64');
  return [...bytes.subarray(code * kGlyphHeight, (code + 1) * kGlyphHeight)];
}

// A square picture of `size` pixels (RGB rows): the glyph at a whole scale, centred, on blue.
export function iconPixels(rows, size) {
  const scale = Math.max(1, Math.floor(size / kGlyphHeight) - (size >= 64 ? Math.floor(size / 64) : 0));
  const left = Math.floor((size - kGlyphWidth * scale) / 2);
  const top = Math.floor((size - kGlyphHeight * scale) / 2);
  const pixels = Buffer.alloc(size * size * 3);
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      const gx = Math.floor((x - left) / scale);
      const gy = Math.floor((y - top) / scale);
      const lit = x >= left && y >= top && gx < kGlyphWidth && gy < kGlyphHeight && rows[gy] & (0x80 >> gx);
      pixels.set(lit ? kYellow : kBlue, (y * size + x) * 3);
    }
  }
  return pixels;
}

const kCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = kCrcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// An RGB picture as a PNG file.
export function png(pixels, width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, no filter method, no interlace
  const raw = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; ++y) {
    pixels.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// An .ico file holding each picture as a PNG, as every browser of today reads it.
export function ico(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // an icon
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, data }, i) => {
    const at = 6 + 16 * i;
    header.writeUInt8(size >= 256 ? 0 : size, at);
    header.writeUInt8(size >= 256 ? 0 : size, at + 1);
    header.writeUInt16LE(1, at + 4); // planes
    header.writeUInt16LE(32, at + 6); // bits per pixel
    header.writeUInt32LE(data.length, at + 8);
    header.writeUInt32LE(offset, at + 12);
    offset += data.length;
  });
  return Buffer.concat([header, ...images.map((image) => image.data)]);
}

// Writes favicon.ico and icon-192.png, icon-512.png into the site; returns their names.
export function writeIcons(site) {
  const rows = glyphRows(readFileSync(join(site, 'font.js'), 'utf8'), 'B'.charCodeAt(0));
  const picture = (size) => png(iconPixels(rows, size), size, size);
  writeFileSync(join(site, 'favicon.ico'), ico(kIcoSizes.map((size) => ({ size, data: picture(size) }))));
  const names = ['favicon.ico'];
  for (const size of kManifestSizes) {
    writeFileSync(join(site, `icon-${size}.png`), picture(size));
    names.push(`icon-${size}.png`);
  }
  return names;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  process.stderr.write(`  ${writeIcons(process.argv[2]).join(', ')}\n`);
}
