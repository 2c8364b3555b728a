// Flags at their own proportions, centred in the 4:3 slot the buttons have.
// Drawn from public-domain SVGs (svg-country-flags), checked against a second
// renderer so a flag that silently loses a part (stars, an emblem) is caught.
import fs from 'node:fs';
import path from 'node:path';
import { Resvg } from '@resvg/resvg-js';
import sharp from 'sharp';
import countries from 'i18n-iso-countries';
import { MODULES_DIR, TOOL_DIR, readJson, toPalettePng } from './common.mjs';

export const FLAG_W = 240;
export const FLAG_H = 180;
// Drawn this many times larger without anti-aliasing, then scaled down: edges
// stay smooth, but two bands that meet leave no half-covered seam between them.
const SUPERSAMPLE = 4;

// The design in force, its adoption date and its colour signature, per flag.
export const flagData = readJson(path.join(TOOL_DIR, 'flags.json'));

// Most flags come from svg-country-flags at their own proportions. Where its
// drawing is of a design since replaced, `source` in flags.json takes the
// current one from flag-icons, which draws every flag at 4:3: the drawing is
// widened to the flag's own proportions by stretching its outermost columns,
// which works for designs whose side edges are plain fields or level bands.
export function flagSource(iso3, entry = flagData.flags[iso3]) {
  const a2 = countries.alpha3ToAlpha2(iso3).toLowerCase();
  if (entry?.source) {
    const { from, aspect } = entry.source;
    if (from !== 'flag-icons') throw new Error(`flag ${iso3}: unknown source ${from}`);
    return widened(fs.readFileSync(path.join(MODULES_DIR, 'flag-icons', 'flags', '4x3', `${a2}.svg`), 'utf8'), aspect);
  }
  return fs.readFileSync(path.join(MODULES_DIR, 'svg-country-flags', 'svg', `${a2}.svg`), 'utf8');
}

// "5:3" -> 5/3.
export function ratio(text) {
  const [w, h] = text.split(':').map(Number);
  if (!(w > 0 && h > 0)) throw new Error(`bad aspect ${text}`);
  return w / h;
}

// A 4:3 drawing made wider: the drawing in the middle, and its first and last
// unit-wide columns stretched to fill each side.
export function widened(svg, aspect) {
  const tag = /<svg\b[^>]*>/.exec(svg)[0];
  const [x0, y0, w, h] = /viewBox="([^"]+)"/.exec(tag)[1].trim().split(/[\s,]+/).map(Number);
  const inner = svg.slice(svg.indexOf(tag) + tag.length, svg.lastIndexOf('</svg>'));
  const W = Math.round(h * ratio(aspect));
  const side = (W - w) / 2;
  if (side < 0) throw new Error('a flag can only be widened');
  const part = (x, width, vx, vw) => `<svg x="${x}" y="0" width="${width}" height="${h}" viewBox="${vx} ${y0} ${vw} ${h}" preserveAspectRatio="none">${inner}</svg>`;
  // The copies repeat the drawing's ids; a reference finds the first, which is the same.
  const spaces = (tag.match(/\sxmlns:\w+="[^"]*"/g) ?? []).join('');
  return `<svg xmlns="http://www.w3.org/2000/svg"${spaces} viewBox="0 0 ${W} ${h}">${
    part(0, side + 1, x0, 1)}${part(side + w - 1, side + 1, x0 + w - 1, 1)}${part(side, w, x0, w)}</svg>`;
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

// A flag's colour signature: the slot cut into a 16x12 grid, each cell named
// by the commonest of a few flag colours in it ("." where the slot is empty).
// Coarse enough that a redrawn edge or another renderer leaves it alone, fine
// enough that an older design (other bands, other stars, another sun, another
// shade of blue) or other proportions change many cells.
const SIGNATURE_COLOURS = {
  W: [255, 255, 255], K: [0, 0, 0], R: [206, 17, 38], M: [141, 27, 61], O: [255, 130, 0], Y: [252, 209, 22],
  G: [0, 122, 61], T: [24, 195, 223], L: [117, 170, 219], U: [0, 115, 207], B: [0, 43, 127],
};
export const SIGNATURE_COLS = 16;
export const SIGNATURE_ROWS = 12;
// Cells that may differ from the recorded signature: the renderers' and the
// palette's noise, never a design.
export const SIGNATURE_SLACK = 4;

// The signature's two halves: the grid, and each colour's share of the flag
// in tenths of a percent (a sun redrawn with thinner rays keeps the grid but
// not the share of yellow).
export async function signatureOf(png) {
  const { data, info } = await sharp(png).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
  const names = Object.entries(SIGNATURE_COLOURS);
  const nameAt = new Array(info.width * info.height);
  const total = new Map();
  let opaque = 0;
  for (let p = 0; p < nameAt.length; p++) {
    const i = p * 4;
    let name = '.';
    if (data[i + 3] >= 128) {
      let best = Infinity;
      for (const [k, [r, g, b]] of names) {
        const d = (r - data[i]) ** 2 + (g - data[i + 1]) ** 2 + (b - data[i + 2]) ** 2;
        if (d < best) { best = d; name = k; }
      }
      total.set(name, (total.get(name) ?? 0) + 1);
      opaque++;
    }
    nameAt[p] = name;
  }
  const rows = [];
  for (let gy = 0; gy < SIGNATURE_ROWS; gy++) {
    let row = '';
    for (let gx = 0; gx < SIGNATURE_COLS; gx++) {
      const count = new Map();
      for (let y = Math.floor((gy * info.height) / SIGNATURE_ROWS); y < Math.floor(((gy + 1) * info.height) / SIGNATURE_ROWS); y++) {
        for (let x = Math.floor((gx * info.width) / SIGNATURE_COLS); x < Math.floor(((gx + 1) * info.width) / SIGNATURE_COLS); x++) {
          const name = nameAt[y * info.width + x];
          count.set(name, (count.get(name) ?? 0) + 1);
        }
      }
      // Ties go to the first colour in the list, so the signature is stable.
      let pick = '.';
      let most = -1;
      for (const k of ['.', ...Object.keys(SIGNATURE_COLOURS)]) if ((count.get(k) ?? 0) > most) { most = count.get(k) ?? 0; pick = k; }
      row += pick;
    }
    rows.push(row);
  }
  const shares = Object.keys(SIGNATURE_COLOURS)
    .map((k) => [k, Math.round((1000 * (total.get(k) ?? 0)) / opaque) / 10])
    .filter(([, v]) => v >= 0.5)
    .map(([k, v]) => `${k}${v}`);
  return { grid: rows.join('/'), colours: shares.join(' ') };
}

function parseShares(text) {
  return new Map((text ?? '').split(' ').filter(Boolean).map((s) => [s[0], Number(s.slice(1))]));
}

// Percentage points a colour's share may move: noise, never a design.
export const SHARE_SLACK = 0.6;

// The largest difference between two signatures: cells of the grid that
// differ, and the largest change of a colour's share.
export function signatureDifference(a, b) {
  let cells = a.grid.length === (b.grid ?? '').length ? 0 : Infinity;
  if (cells === 0) for (let i = 0; i < a.grid.length; i++) if (a.grid[i] !== b.grid[i]) cells++;
  const [x, y] = [parseShares(a.colours), parseShares(b.colours)];
  let share = 0;
  for (const k of new Set([...x.keys(), ...y.keys()])) share = Math.max(share, Math.abs((x.get(k) ?? 0) - (y.get(k) ?? 0)));
  return { cells, share };
}

const DATE = /^\d{4}(-\d{2}(-\d{2})?)?$/;

// What flags.json must say of each flag shown: the design in force on the
// content date, when it was adopted, and a signature the drawn flag matches.
export function checkFlagEntry(iso3, entry, contentDate, signature) {
  const errors = [];
  if (!entry) return [`flag ${iso3}: no entry in flags.json (design, adopted, signature)`];
  if (!entry.design) errors.push(`flag ${iso3}: no design described`);
  if (!DATE.test(entry.adopted ?? '')) errors.push(`flag ${iso3}: adopted must be YYYY, YYYY-MM or YYYY-MM-DD, not ${entry.adopted}`);
  else if (entry.adopted > contentDate) errors.push(`flag ${iso3}: adopted ${entry.adopted}, after the content date ${contentDate}`);
  if (signature !== undefined) {
    const { cells, share } = signatureDifference(signature, { grid: entry.signature, colours: entry.colours });
    if (cells > SIGNATURE_SLACK || share > SHARE_SLACK) {
      const how = cells === Infinity ? 'no signature recorded' : `${cells} of ${SIGNATURE_COLS * SIGNATURE_ROWS} cells differ, a colour's share moves ${share.toFixed(1)} points`;
      errors.push(`flag ${iso3}: the drawn flag is not the design in force (${entry.design}, ${entry.adopted}): ${how}; drawn: "signature": "${signature.grid}", "colours": "${signature.colours}"`);
    }
  }
  return errors;
}
