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

// Palette PNGs keep the assets folder small; the quantiser is deterministic.
export async function toPalettePng(png, colours = 128) {
  return sharp(png)
    .png({ palette: true, colours, compressionLevel: 9, effort: 10, dither: 0.6 })
    .toBuffer();
}

export async function renderPng(svg, width, colours) {
  return toPalettePng(rasterise(svg, width), colours);
}
