// Flags at their own proportions, centred in the 4:3 slot the buttons have.
// Drawn from public-domain SVGs (svg-country-flags), checked against a second
// renderer so a flag that silently loses a part (stars, an emblem) is caught.
import fs from 'node:fs';
import path from 'node:path';
import { Resvg } from '@resvg/resvg-js';
import sharp from 'sharp';
import countries from 'i18n-iso-countries';
import { MODULES_DIR, toPalettePng } from './common.mjs';

export const FLAG_W = 240;
export const FLAG_H = 180;
// Drawn this many times larger without anti-aliasing, then scaled down: edges
// stay smooth, but two bands that meet leave no half-covered seam between them.
const SUPERSAMPLE = 4;

export function flagSource(iso3) {
  const a2 = countries.alpha3ToAlpha2(iso3).toLowerCase();
  return fs.readFileSync(path.join(MODULES_DIR, 'svg-country-flags', 'svg', `${a2}.svg`), 'utf8');
}

// Width over height from the viewBox (or the size attributes).
export function aspectOf(svg) {
  const tag = /<svg\b[^>]*>/.exec(svg)?.[0] ?? '';
  const vb = /viewBox="([^"]+)"/.exec(tag);
  if (vb) {
    const [, , w, h] = vb[1].trim().split(/[\s,]+/).map(Number);
    if (w > 0 && h > 0) return w / h;
  }
  const w = parseFloat(/\bwidth="([\d.]+)/.exec(tag)?.[1]);
  const h = parseFloat(/\bheight="([\d.]+)/.exec(tag)?.[1]);
  if (w > 0 && h > 0) return w / h;
  throw new Error('flag SVG has no size');
}

// The flag's box inside the slot, in whole pixels so its edges stay sharp.
export function flagBox(aspect) {
  const w = aspect >= FLAG_W / FLAG_H ? FLAG_W : Math.round(FLAG_H * aspect);
  const h = aspect >= FLAG_W / FLAG_H ? Math.round(FLAG_W / aspect) : FLAG_H;
  return { w, h, left: Math.floor((FLAG_W - w) / 2), top: Math.floor((FLAG_H - h) / 2) };
}

async function inSlot(raw, box) {
  return sharp({ create: { width: FLAG_W, height: FLAG_H, channels: 4, background: { r: 0, g: 0, b: 0, alpha: 0 } } })
    .composite([{ input: raw, left: box.left, top: box.top }])
    .png()
    .toBuffer();
}

// Our rendering: resvg, supersampled, as a full-colour RGBA slot.
export async function renderFlagRgba(svg) {
  const box = flagBox(aspectOf(svg));
  const big = new Resvg(svg, {
    fitTo: { mode: 'width', value: box.w * SUPERSAMPLE },
    font: { loadSystemFonts: false },
    shapeRendering: 0,
  }).render().asPng();
  const small = await sharp(big).resize(box.w, box.h, { fit: 'fill', kernel: 'linear' }).png().toBuffer();
  return inSlot(small, box);
}

// Gives the root element an explicit size, for a renderer that has no "fit to".
function sized(svg, w, h) {
  return svg.replace(/<svg\b[^>]*>/, (tag) => tag
    .replace(/\s(width|height)="[^"]*"/g, '')
    .replace(/^<svg/, `<svg width="${w}" height="${h}" preserveAspectRatio="none"`));
}

// The second path: librsvg through sharp, with its own parser and renderer.
export async function referenceRgba(svg) {
  const box = flagBox(aspectOf(svg));
  const big = await sharp(Buffer.from(sized(svg, box.w * 2, box.h * 2))).png().toBuffer();
  const small = await sharp(big).resize(box.w, box.h, { fit: 'fill', kernel: 'linear' }).png().toBuffer();
  return inSlot(small, box);
}

// A thin grey rim just inside the flag's own edge (its rectangle, or Nepal's
// pennant), so a white or pale flag still reads on the white answer buttons.
// Two pixels: the buttons show flags at about half size.
export const OUTLINE_PX = 2;
const OUTLINE_GREY = 128;
const OUTLINE_OPACITY = 0.4;

// Tints every pixel of the flag by how far the flag's coverage drops within
// OUTLINE_PX of it (the slot's border counts as outside), so anti-aliased
// edges get a smooth rim and the inside of the flag is left as it is.
export async function withOutline(png) {
  const { data, info } = await sharp(png).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
  const { width: w, height: h } = info;
  const r = OUTLINE_PX;
  const cover = new Float32Array(w * h);
  for (let i = 0; i < w * h; i++) cover[i] = data[i * 4 + 3] / 255;
  // Erosion by a square window, one axis at a time; outside the slot is empty.
  const rows = new Float32Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      let m = x - r < 0 || x + r >= w ? 0 : 1;
      for (let k = Math.max(0, x - r); m > 0 && k <= Math.min(w - 1, x + r); k++) m = Math.min(m, cover[y * w + k]);
      rows[y * w + x] = m;
    }
  }
  const out = Buffer.from(data);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      if (cover[i] === 0) continue;
      let m = y - r < 0 || y + r >= h ? 0 : 1;
      for (let k = Math.max(0, y - r); m > 0 && k <= Math.min(h - 1, y + r); k++) m = Math.min(m, rows[k * w + x]);
      const t = OUTLINE_OPACITY * (1 - m);
      // Only ever darker: a black or navy edge needs no rim and gets none.
      for (let c = 0; c < 3; c++) out[i * 4 + c] = Math.min(data[i * 4 + c], Math.round(data[i * 4 + c] * (1 - t) + OUTLINE_GREY * t));
    }
  }
  return sharp(out, { raw: { width: w, height: h, channels: 4 } }).png().toBuffer();
}

// Share of the slot where the two renderings differ clearly, compared at a
// quarter of the size so anti-aliasing differences average away while a
// missing part (a canton's stars cover a fifth of the flag) still stands out.
export async function differenceShare(a, b) {
  const small = (png) => sharp(png).resize(FLAG_W / 4, FLAG_H / 4, { kernel: 'linear' })
    .flatten({ background: '#808080' }).raw().toBuffer();
  const [x, y] = await Promise.all([small(a), small(b)]);
  let off = 0;
  for (let i = 0; i < x.length; i += 3) {
    const d = Math.max(Math.abs(x[i] - y[i]), Math.abs(x[i + 1] - y[i + 1]), Math.abs(x[i + 2] - y[i + 2]));
    if (d > 40) off++;
  }
  return off / (x.length / 3);
}

export const MAX_DIFFERENCE = 0.02;

// Returns the palette PNG, or throws when the second renderer disagrees.
export async function renderFlag(iso3, svg = flagSource(iso3)) {
  // Both get the rim, so the check compares what ships.
  const [ours, ref] = await Promise.all([renderFlagRgba(svg).then(withOutline), referenceRgba(svg).then(withOutline)]);
  const share = await differenceShare(ours, ref);
  if (share > MAX_DIFFERENCE) {
    throw new Error(`flag ${iso3}: ${(share * 100).toFixed(1)}% of it differs from a second rendering; a part is probably lost`);
  }
  return toPalettePng(ours, 128);
}
