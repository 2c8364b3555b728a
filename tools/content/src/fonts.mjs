// The game's fonts, cut down to the scripts of its three languages plus every
// character its string tables use. The full fonts in tools/content/fonts are
// the source; the cut ones go to assets/fonts.
import fs from 'node:fs';
import path from 'node:path';
import { ASSETS_DIR, MODULES_DIR, TOOL_DIR } from './common.mjs';

export const FONT_FILES = ['NotoSans-Regular.ttf', 'NotoSans-Bold.ttf'];

// Latin with Latin-1 and Extended-A, Cyrillic, general punctuation and the few
// signs a text might carry (euro, rouble, numero, trade mark).
const RANGES = [
  [0x20, 0x7e], [0xa0, 0x17f], [0x400, 0x4ff], [0x2010, 0x205e],
  [0x20ac, 0x20ac], [0x20bd, 0x20bd], [0x2116, 0x2116], [0x2122, 0x2122],
];

export function textCharacters(value, out = new Set()) {
  if (typeof value === 'string') for (const ch of value) out.add(ch.codePointAt(0));
  else if (value && typeof value === 'object') for (const v of Object.values(value)) textCharacters(v, out);
  return out;
}

export function wantedCharacters(tableFiles) {
  const set = new Set();
  for (const [a, b] of RANGES) for (let c = a; c <= b; c++) set.add(c);
  for (const f of tableFiles) textCharacters(JSON.parse(fs.readFileSync(f, 'utf8')), set);
  for (const c of set) if (c < 0x20) set.delete(c);
  return [...set].sort((a, b) => a - b);
}

let hb;
async function harfbuzz() {
  if (!hb) {
    const wasm = fs.readFileSync(path.join(MODULES_DIR, 'harfbuzzjs', 'dist', 'harfbuzz-subset.wasm'));
    hb = (await WebAssembly.instantiate(wasm, {})).instance.exports;
  }
  return hb;
}

const HB_MEMORY_MODE_READONLY = 1;

// A font with only the glyphs these characters need (and what their shaping
// pulls in: ligatures, accents placed as marks); hinting and kerning stay.
export async function subsetFont(font, codePoints) {
  const e = await harfbuzz();
  const ptr = e.malloc(font.length);
  new Uint8Array(e.memory.buffer).set(font, ptr);
  const blob = e.hb_blob_create(ptr, font.length, HB_MEMORY_MODE_READONLY, 0, 0);
  const face = e.hb_face_create(blob, 0);
  e.hb_blob_destroy(blob);
  const input = e.hb_subset_input_create_or_fail();
  if (!input) throw new Error('font subsetting: out of memory');
  const unicodes = e.hb_subset_input_unicode_set(input);
  for (const c of codePoints) e.hb_set_add(unicodes, c);
  const cut = e.hb_subset_or_fail(face, input);
  e.hb_subset_input_destroy(input);
  if (!cut) throw new Error('font subsetting failed');
  const outBlob = e.hb_face_reference_blob(cut);
  const data = e.hb_blob_get_data(outBlob, 0);
  const length = e.hb_blob_get_length(outBlob);
  const out = Buffer.from(new Uint8Array(e.memory.buffer, data, length)); // a copy, before the memory is freed
  e.hb_blob_destroy(outBlob);
  e.hb_face_destroy(cut);
  e.hb_face_destroy(face);
  e.free(ptr);
  return out;
}

export async function buildFonts(tableFiles, write) {
  const chars = wantedCharacters(tableFiles);
  const sizes = [];
  for (const name of FONT_FILES) {
    const full = fs.readFileSync(path.join(TOOL_DIR, 'fonts', name));
    const cut = await subsetFont(full, chars);
    write(path.join(ASSETS_DIR, 'fonts', name), cut);
    sizes.push(`${name} ${Math.round(full.length / 1024)} -> ${Math.round(cut.length / 1024)} KiB`);
  }
  return sizes;
}
