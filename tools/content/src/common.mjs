// Shared helpers: paths, seeded randomness, SVG rasterising and PNG output.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Resvg } from '@resvg/resvg-js';
import sharp from 'sharp';

export const TOOL_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const REPO_DIR = path.resolve(TOOL_DIR, '..', '..');
export const ASSETS_DIR = path.join(REPO_DIR, 'assets');
export const CONTENT_DIR = path.join(ASSETS_DIR, 'content');
export const CACHE_DIR = path.join(TOOL_DIR, '.cache');
export const MODULES_DIR = path.join(TOOL_DIR, 'node_modules');

// Deterministic on every machine: the same seed always gives the same levels.
export function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function shuffle(items, rand) {
  const a = items.slice();
  for (let i = a.length - 1; i > 0; i--) {
    const j = Math.floor(rand() * (i + 1));
    [a[i], a[j]] = [a[j], a[i]];
  }
  return a;
}

export function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// Writes only when the bytes change, so a rebuild leaves timestamps alone too.
export function writeIfChanged(file, data) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const buf = Buffer.isBuffer(data) ? data : Buffer.from(data, 'utf8');
  if (fs.existsSync(file) && fs.readFileSync(file).equals(buf)) return false;
  const tmp = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(tmp, buf);
  fs.renameSync(tmp, file);
  return true;
}

// No system fonts: every text we draw is converted to paths first.
export function rasterise(svg, width) {
  const r = new Resvg(svg, {
    fitTo: { mode: 'width', value: width },
    font: { loadSystemFonts: false },
    shapeRendering: 2,
  });
  return r.render().asPng();
}

// Median cut over the image's distinct colours (weighted by pixel count),
// then each colour goes to its nearest palette entry. Deterministic, and it
// honours the limit: the PNG writer only ever caps a palette at 2, 4, 16 or 256.
export function quantise(rgba, limit) {
  const counts = new Map();
  for (let i = 0; i < rgba.length; i += 4) {
    // Fully transparent pixels are one colour whatever their RGB.
    const key = rgba[i + 3] === 0 ? 0 : ((rgba[i] << 24) | (rgba[i + 1] << 16) | (rgba[i + 2] << 8) | rgba[i + 3]) >>> 0;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const colours = [...counts].map(([k, n]) => ({ c: [k >>> 24, (k >>> 16) & 255, (k >>> 8) & 255, k & 255], n, k }));
  if (colours.length <= limit) return rgba;
  colours.sort((a, b) => a.k - b.k);
  let boxes = [colours];
  const spread = (box) => {
    let best = { axis: 0, range: -1 };
    for (let a = 0; a < 4; a++) {
      let lo = 255;
      let hi = 0;
      for (const { c } of box) { lo = Math.min(lo, c[a]); hi = Math.max(hi, c[a]); }
      if (hi - lo > best.range) best = { axis: a, range: hi - lo };
    }
    return best;
  };
  while (boxes.length < limit) {
    // Split the box whose widest channel, weighted by its pixels, is largest.
    let pick = -1;
    let score = 0;
    boxes.forEach((b, i) => {
      if (b.length < 2) return;
      const s = spread(b).range * Math.sqrt(b.reduce((t, x) => t + x.n, 0));
      if (s > score) { score = s; pick = i; }
    });
    if (pick < 0) break;
    const box = boxes[pick];
    const { axis } = spread(box);
    box.sort((a, b) => a.c[axis] - b.c[axis] || a.k - b.k);
    const half = box.reduce((t, x) => t + x.n, 0) / 2;
    let acc = 0;
    let cut = 1;
    for (; cut < box.length - 1; cut++) {
      acc += box[cut - 1].n;
      if (acc >= half) break;
    }
    boxes = [...boxes.slice(0, pick), box.slice(0, cut), box.slice(cut), ...boxes.slice(pick + 1)];
  }
  const palette = boxes.map((b) => {
    const total = b.reduce((t, x) => t + x.n, 0);
    return [0, 1, 2, 3].map((a) => Math.round(b.reduce((t, x) => t + x.c[a] * x.n, 0) / total));
  });
  const nearest = new Map();
  for (const { c, k } of colours) {
    let best = 0;
    let bestD = Infinity;
    palette.forEach((p, i) => {
      // Colour differences count by how opaque the pixels are.
      const w = (c[3] + p[3]) / 510;
      const d = w * ((c[0] - p[0]) ** 2 + (c[1] - p[1]) ** 2 + (c[2] - p[2]) ** 2) + 2 * (c[3] - p[3]) ** 2;
      if (d < bestD) { bestD = d; best = i; }
    });
    nearest.set(k, palette[best]);
  }
  const out = Buffer.alloc(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    const key = rgba[i + 3] === 0 ? 0 : ((rgba[i] << 24) | (rgba[i + 1] << 16) | (rgba[i + 2] << 8) | rgba[i + 3]) >>> 0;
    const p = nearest.get(key);
    out[i] = p[0]; out[i + 1] = p[1]; out[i + 2] = p[2]; out[i + 3] = p[3];
  }
  return out;
}

// Palette PNGs keep the assets folder small. The colours are chosen by
// quantise(); the encoder then only has to index them, without dithering.
export async function toPalettePng(png, colours = 128) {
  const { data, info } = await sharp(png).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
  const reduced = quantise(data, colours);
  return sharp(reduced, { raw: { width: info.width, height: info.height, channels: 4 } })
    .png({ palette: true, colours: 256, compressionLevel: 9, effort: 10, dither: 0 })
    .toBuffer();
}

export async function renderPng(svg, width, colours) {
  return toPalettePng(rasterise(svg, width), colours);
}
