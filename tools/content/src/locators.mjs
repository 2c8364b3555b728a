// What the answer card shows beside the name, flag and fact:
// - a locator: one small world map shared by every level, and per level a
//   layer of the same size with the level's country in navy and, where it is
//   too small to see, a ring round it; the game draws the layer over the map;
// - an outline of each country that appears as an answer, in white for the
//   scene to tint, so a wrong pick can stand beside the right one.
import * as d3 from 'd3-geo';
import sharp from 'sharp';
import { rasterise, renderPng } from './common.mjs';
import { polygonsOf } from './borders.mjs';
import { atlases, featureFor } from './pictures.mjs';
import { naturalEarthLakes } from './lakes.mjs';

export const LOCATOR_WIDTH = 720;
const LAND = '#D9D2C3';
const EDGE = '#F7F3EA';
const FILL = '#14213D';
const RING = '#E63946';
const COLOURS = 16;
// The world without Antarctica, which no level shows: from below Cape Horn
// (56° S) to the north of Greenland (83.6° N).
const SOUTH = -58;
const NORTH = 84;
// The seam at 169° W runs through the Bering Strait and east of Fiji, Tonga
// and Samoa, so Russia and the Pacific states each stay on one side.
const CENTRE = 11;
// Room for a ring at the edge of the map.
const MARGIN = 12;

let cached;
export function locatorFrame() {
  if (cached) return cached;
  const p = d3.geoEqualEarth().rotate([-CENTRE, 0]).fitWidth(LOCATOR_WIDTH - 2 * MARGIN, { type: 'Sphere' });
  const top = p([CENTRE, NORTH])[1];
  const bottom = p([CENTRE, SOUTH])[1];
  const [tx, ty] = p.translate();
  p.translate([tx + MARGIN, ty - top + MARGIN]);
  cached = { projection: p, width: LOCATOR_WIDTH, height: Math.ceil(bottom - top + 2 * MARGIN) };
  return cached;
}

function pathOf(geometry) {
  const { projection, width, height } = locatorFrame();
  const clipped = d3.geoEqualEarth().rotate(projection.rotate()).scale(projection.scale())
    .translate(projection.translate()).clipExtent([[-2, -2], [width + 2, height + 2]]);
  return d3.geoPath(clipped).digits(1)(geometry) ?? '';
}

// Lakes of this size and more (Victoria, the Great Lakes, Baikal, Ladoga) are
// water to the eye at this scale; they are cut out of the land and the
// country alike, so the card shows through as it does at sea.
const LAKE_KM2 = 5000;
let lakePath;
function lakes() {
  lakePath ??= naturalEarthLakes()
    .filter((l) => d3.geoArea({ type: 'Polygon', coordinates: l }) * 6371 * 6371 >= LAKE_KM2)
    .map((l) => pathOf({ type: 'Polygon', coordinates: l })).join('');
  return lakePath;
}

function svgOf(parts) {
  const { width, height } = locatorFrame();
  const mask = `<mask id="w" maskUnits="userSpaceOnUse" x="0" y="0" width="${width}" height="${height}"><rect width="${width}" height="${height}" fill="#fff"/><path d="${lakes()}" fill="#000"/></mask>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">${mask}<g mask="url(#w)">${parts.join('')}</g></svg>`;
}

// Every area of the corrected map, so the lines are the ones the pictures draw.
export function worldSvg() {
  const land = atlases().atlas10.map((f) => pathOf(f.geometry)).join('');
  return svgOf([`<path d="${land}" fill="${LAND}" stroke="${EDGE}" stroke-width="0.5" stroke-linejoin="round"/>`]);
}

// A country whose area on the map is under SMALL_PX2 square pixels (about
// 50,000 km²: Belgium, Switzerland, the Dominican Republic) gets a ring round
// its largest part; under DOT_PX2 (Luxembourg, Malta) a dot as well, or the
// ring would circle nothing.
export const SMALL_PX2 = 20;
const DOT_PX2 = 4;
export const RING_R = 8;
export function ringOf(iso3) {
  const geometry = featureFor(iso3).geometry;
  const geo = d3.geoPath(locatorFrame().projection);
  const area = geo.area(geometry);
  if (area >= SMALL_PX2) return null;
  const polys = polygonsOf(geometry).map((p) => ({ type: 'Polygon', coordinates: p }));
  const main = polys.reduce((a, b) => (d3.geoArea(b) > d3.geoArea(a) ? b : a));
  const [x, y] = geo.centroid(main).map((v) => Math.round(v * 10) / 10);
  return { x, y, dot: area < DOT_PX2 };
}

// The whole country, far territories too (Alaska, French Guiana, Svalbard):
// a locator shows where its land lies, and the frame does not move for it.
export function locatorSvg(iso3) {
  const parts = [`<path d="${pathOf(featureFor(iso3).geometry)}" fill="${FILL}" stroke="${FILL}" stroke-width="0.6" stroke-linejoin="round"/>`];
  const ring = ringOf(iso3);
  if (ring?.dot) parts.push(`<circle cx="${ring.x}" cy="${ring.y}" r="1.5" fill="${FILL}"/>`);
  if (ring) parts.push(`<circle cx="${ring.x}" cy="${ring.y}" r="${RING_R}" fill="none" stroke="${RING}" stroke-width="2.2"/>`);
  return svgOf(parts);
}

export const renderWorld = () => renderPng(worldSvg(), LOCATOR_WIDTH, COLOURS);

// A layer holds two colours at the coverage of their edges. Each pixel keeps
// its colour exactly, with its alpha in one of LAYER_LEVELS steps, so the
// country is solid navy over the map (a median cut would average its inside
// with its edge) and the file stays within 16 palette entries.
const LAYER_LEVELS = 8;
const hex = (c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
export async function renderLocator(iso3) {
  const { width, height } = locatorFrame();
  const { data } = await sharp(rasterise(locatorSvg(iso3), width)).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
  const [navy, red] = [hex(FILL), hex(RING)];
  const step = 255 / (LAYER_LEVELS - 1);
  for (let i = 0; i < data.length; i += 4) {
    const a = Math.round(Math.round(data[i + 3] / step) * step);
    const c = a === 0 ? [0, 0, 0] : data[i] > (navy[0] + red[0]) / 2 ? red : navy;
    [data[i], data[i + 1], data[i + 2], data[i + 3]] = [...c, a];
  }
  return sharp(data, { raw: { width, height, channels: 4 } })
    .png({ palette: true, colours: 256, compressionLevel: 9, effort: 10, dither: 0 })
    .toBuffer();
}

// The outline is the country's picture without the land around it (far
// territories left out as there, islets as dots, Kosovo's edge as a gap),
// turned white with the navy's coverage as its alpha in OUTLINE_LEVELS steps.
export const OUTLINE_SIZE = 200;
const OUTLINE_LEVELS = 4;
export async function outlineFromPicture(png) {
  const { data, info } = await sharp(png).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
  const white = Buffer.alloc(data.length, 255);
  // The card-coloured lines drawn over the navy (Kosovo) count as clear.
  const [navy, card] = [0x14, 0xf7];
  for (let i = 0; i < data.length; i += 4) {
    const ink = Math.min(1, Math.max(0, (card - data[i]) / (card - navy)));
    white[i + 3] = Math.round(data[i + 3] * ink);
  }
  const small = await sharp(white, { raw: { width: info.width, height: info.height, channels: 4 } })
    .resize(OUTLINE_SIZE, OUTLINE_SIZE, { kernel: 'lanczos3' }).raw().toBuffer();
  // Fixed steps, so the inside is exactly opaque and tints evenly.
  const step = 255 / (OUTLINE_LEVELS - 1);
  for (let i = 0; i < small.length; i += 4) {
    small[i] = small[i + 1] = small[i + 2] = 255;
    small[i + 3] = Math.round(Math.round(small[i + 3] / step) * step);
  }
  return sharp(small, { raw: { width: OUTLINE_SIZE, height: OUTLINE_SIZE, channels: 4 } })
    .png({ palette: true, colours: OUTLINE_LEVELS, compressionLevel: 9, effort: 10, dither: 0 })
    .toBuffer();
}
