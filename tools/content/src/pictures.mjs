// Country silhouettes from Natural Earth (world-atlas), each drawn in an
// azimuthal equal-area projection centred on the country so shapes stay true.
import fs from 'node:fs';
import path from 'node:path';
import * as d3 from 'd3-geo';
import * as topojson from 'topojson-client';
import countries from 'i18n-iso-countries';
import sharp from 'sharp';
import { MODULES_DIR, TOOL_DIR, rasterise, readJson, renderPng, toPalettePng } from './common.mjs';
import polygonClipping from 'polygon-clipping';
import { applyBorders, polygonsOf } from './borders.mjs';
import { lakesAround, neighboursOf, shapeBox, withoutLakes } from './lakes.mjs';
import { osmFeature } from './osm_land.mjs';

export const PICTURE_SIZE = 480;
const PAD = 36;
const FILL = '#14213D';
const NEIGHBOUR = '#D9D2C3';
const NEIGHBOUR_EDGE = '#F7F3EA';
const MIN_MARK_PX = 3; // islands smaller than this get a dot of their own area so they can be seen
const MIN_DOT_R = 0.9; // the smallest dot: a pixel and a half across, not a bead

const borders = readJson(path.join(TOOL_DIR, 'borders.json'));

function loadTopology(name) {
  return JSON.parse(fs.readFileSync(path.join(MODULES_DIR, 'world-atlas', name), 'utf8'));
}

// A few specks in the data (three Maldives islets at 1:10m) are wound the
// wrong way, which d3 reads as the whole globe but the speck: drawn as a
// background, they would paint the sea. Turned back, they are specks again.
export function rewound(feature) {
  const polys = polygonsOf(feature.geometry);
  if (polys.every((p) => d3.geoArea({ type: 'Polygon', coordinates: p }) <= 2 * Math.PI)) return feature;
  const fixed = polys.map((p) => (d3.geoArea({ type: 'Polygon', coordinates: p }) > 2 * Math.PI ? p.map((ring) => ring.slice().reverse()) : p));
  return { ...feature, geometry: { type: 'MultiPolygon', coordinates: fixed } };
}

let atlas10;
let topo10;
// Silhouettes and backgrounds share one corrected map, so a background never
// shows a line that the country's own picture leaves out.
export function atlases() {
  if (!atlas10) {
    topo10 = loadTopology('countries-10m.json');
    atlas10 = applyBorders(topojson.feature(topo10, topo10.objects.countries).features.map(rewound), borders);
  }
  return { atlas10 };
}

// The line between a country and an area whose status the UN leaves open
// inside it (Kosovo in Serbia), taken from the data before the areas merge.
function innerLines(iso3) {
  const names = borders.outlined?.[iso3] ?? [];
  if (!names.length) return [];
  const own = countries.alpha3ToNumeric(iso3);
  return names.map((n) => topojson.mesh(topo10, topo10.objects.countries, (a, b) =>
    (a.id === own && b.properties.name === n) || (b.id === own && a.properties.name === n)));
}

// Countries too small for Natural Earth's 1:10m coasts (Malta without Comino,
// Singapore as a blob) are drawn from OpenStreetMap land at about 100 m. The
// file holds one feature per line, so only the lines we need are parsed.
// One pass of corner cutting: the 100 m simplification leaves saw-toothed
// coasts, and a cut at a quarter of each edge moves no point by more than that.
function smooth(ring) {
  const out = [];
  for (let i = 0; i + 1 < ring.length; i++) {
    const [a, b] = [ring[i], ring[i + 1]];
    out.push([a[0] * 0.75 + b[0] * 0.25, a[1] * 0.75 + b[1] * 0.25], [a[0] * 0.25 + b[0] * 0.75, a[1] * 0.25 + b[1] * 0.75]);
  }
  out.push(out[0]);
  return out;
}

export function fineFeature(iso3) {
  const f = osmFeature(iso3);
  if (!f) throw new Error(`no ${iso3} in the OpenStreetMap land data`);
  // The simplified rings cross themselves here and there and carry lakes as
  // holes: their outer rings are joined again (a silhouette shows no lakes),
  // and turned clockwise, as d3's spherical geometry wants them.
  const polys = polygonClipping.union(...polygonsOf(f.geometry).map((p) => [[p[0]]]))
    .map((p) => [smooth(p[0]).reverse()]);
  return { type: 'Feature', id: countries.alpha3ToNumeric(iso3), properties: {}, geometry: { type: 'MultiPolygon', coordinates: polys } };
}

export function featureFor(iso3, features = atlases().atlas10) {
  const num = countries.alpha3ToNumeric(iso3);
  const f = features.find((x) => x.id === num);
  if (!f) throw new Error(`no shape for ${iso3} (${num}) in world-atlas`);
  return f;
}

// The promotion art keeps only the mainland and the islands near it.
export function homeShape(feature, keepKm) {
  const polys = polygonsOf(feature.geometry);
  const areas = polys.map((p) => d3.geoArea({ type: 'Polygon', coordinates: p }));
  const main = areas.indexOf(Math.max(...areas));
  if (keepKm === Infinity) return { type: 'MultiPolygon', coordinates: polys };
  const mainRing = polys[main][0];
  const step = Math.max(1, Math.floor(mainRing.length / 2000));
  const near = (p) => {
    const c = d3.geoCentroid({ type: 'Polygon', coordinates: p });
    let best = Infinity;
    for (let i = 0; i < mainRing.length; i += step) best = Math.min(best, d3.geoDistance(c, mainRing[i]));
    return best * 6371 <= keepKm;
  };
  return { type: 'MultiPolygon', coordinates: polys.filter((p, i) => i === main || near(p)) };
}

// A silhouette keeps every island of the country wherever it lies, except the
// far territories shapes.json lists for it (Alaska and Hawaii, the Canaries):
// each a box, and a polygon whose centre lies in one is left out.
export function inBox([lon, lat], [w, s, e, n]) {
  return lon >= w && lon <= e && lat >= s && lat <= n;
}

export function countryShape(feature, leaveOut = []) {
  const polys = polygonsOf(feature.geometry);
  const kept = [];
  const dropped = leaveOut.map(() => 0);
  for (const p of polys) {
    const c = d3.geoCentroid({ type: 'Polygon', coordinates: p });
    const hit = leaveOut.findIndex((t) => inBox(c, t.box));
    if (hit < 0) kept.push(p);
    else dropped[hit]++;
  }
  // A listed territory that leaves nothing out is a stale entry (or a wrong box).
  const stale = leaveOut.filter((_, i) => dropped[i] === 0).map((t) => t.name);
  if (stale.length) throw new Error(`${feature.id}: far territories that match no land: ${stale.join(', ')}`);
  if (!kept.length) throw new Error(`${feature.id}: every part left out`);
  return { type: 'MultiPolygon', coordinates: kept };
}

function projectionFor(shape, rotate) {
  const centre = rotate ?? d3.geoCentroid(shape);
  return d3
    .geoAzimuthalEqualArea()
    .rotate([-centre[0], -centre[1]])
    .clipAngle(90)
    .fitExtent([[PAD, PAD], [PICTURE_SIZE - PAD, PICTURE_SIZE - PAD]], shape);
}

const r2 = (n) => Math.round(n * 100) / 100;

function pathData(projection, geometry) {
  const p = d3.geoPath(projection).digits(1);
  return p(geometry) ?? '';
}

// How coarse the data is at the size a country is drawn: the median length,
// in pixels, of the outline's segments weighted by length (a long straight
// desert border counts once, a jagged coast of many short segments many
// times), and the share of the outline in segments longer than COARSE_PX.
export const COARSE_PX = 12;
export function coarseness(iso3, { leaveOut = [], fine = false } = {}) {
  const shape = countryShape(fine ? fineFeature(iso3) : featureFor(iso3), leaveOut);
  const projection = projectionFor(shape);
  const lengths = [];
  for (const p of shape.coordinates) {
    for (const ring of p) {
      for (let i = 0; i + 1 < ring.length; i++) {
        const [a, b] = [projection(ring[i]), projection(ring[i + 1])];
        if (a && b) lengths.push(Math.hypot(a[0] - b[0], a[1] - b[1]));
      }
    }
  }
  const total = lengths.reduce((t, x) => t + x, 0);
  const long = lengths.filter((x) => x > COARSE_PX).reduce((t, x) => t + x, 0);
  lengths.sort((x, y) => x - y);
  let acc = 0;
  let median = 0;
  for (const x of lengths) { acc += x; if (acc >= total / 2) { median = x; break; } }
  return [median, long / total];
}

// The country as drawn: whole (islands chosen) and shape (lakes cut out too).
// Lakes are cut out of the country; around it they are painted in the card's
// colour over the neighbours, which is the same to the eye.
export function silhouette(iso3, { leaveOut = [], fine = false } = {}) {
  const whole = countryShape(fine ? fineFeature(iso3) : featureFor(iso3, atlases().atlas10), leaveOut);
  return { whole, shape: withoutLakes(whole, lakesAround(iso3, shapeBox(whole))) };
}

// layer: "all", or for the finer data's clean-up "country" (the country's
// outline alone) and "rest" (everything else).
// Natural Earth's 1:10m outline is too coarse for a country drawn so large that
// its median segment is longer than this: such a country must come from the
// finer data (which is the best there is, so it is not measured again).
export const MAX_MEDIAN_SEGMENT_PX = 8;
export function coarseProblems(answers, shapes) {
  return answers.filter((k) => !shapes[k]?.fine)
    .map((k) => [k, coarseness(k, shapes[k])[0]])
    .filter(([, median]) => median > MAX_MEDIAN_SEGMENT_PX)
    .map(([k, median]) => `${k}: drawn from Natural Earth, its outline's median segment is ${median.toFixed(1)} px (at most ${MAX_MEDIAN_SEGMENT_PX}); mark it "fine" in shapes.json`);
}

export function pictureSvg(iso3, { leaveOut = [], context = false, rotate, fine = false } = {}, layer = 'all') {
  const { atlas10 } = atlases();
  const { whole, shape } = silhouette(iso3, { leaveOut, fine });
  const projection = projectionFor(whole, rotate);
  const parts = [];
  if (context) {
    const own = countries.alpha3ToNumeric(iso3);
    // The same 1:10m data as the country, so the neighbours meet its border:
    // at a coarser scale they stop short of it, and a small country such as
    // Liechtenstein or Luxembourg stands in a moat of bare card. Cut to the
    // frame, the detail outside it costs nothing.
    const framed = d3.geoAzimuthalEqualArea().rotate(projection.rotate()).clipAngle(90)
      .scale(projection.scale()).translate(projection.translate())
      .clipExtent([[-4, -4], [PICTURE_SIZE + 4, PICTURE_SIZE + 4]]);
    // Around a country drawn from the finer data, its neighbours come from the
    // same data, so their borders meet.
    const fineNeighbours = new Set(fine ? neighboursOf(iso3).filter((k) => osmFeature(k)).map((k) => countries.alpha3ToNumeric(k)) : []);
    const others = [
      ...atlas10.filter((f) => !(own && f.id === own) && !fineNeighbours.has(f.id)).map((f) => f.geometry),
      ...[...fineNeighbours].map((n) => fineFeature(countries.numericToAlpha3(n)).geometry),
    ].map((g) => pathData(framed, g)).join('');
    // The finer data leaves rivers out and simplifies each country on its own,
    // so a river border (the Rhine at Liechtenstein) opens a gap of a pixel or
    // two between neighbours: the land is laid down once with a wide edge of
    // its own colour, which closes such gaps, then once more with its lines.
    // The lines between the neighbours then come from Natural Earth's shared
    // borders, none of them the country's own.
    if (fine) {
      parts.push(`<path d="${others}" fill="${NEIGHBOUR}" stroke="${NEIGHBOUR}" stroke-width="5" stroke-linejoin="round"/>`);
      const between = topojson.mesh(topo10, topo10.objects.countries, (a, b) => a !== b && a.id !== own && b.id !== own);
      parts.push(`<path d="${pathData(framed, between)}" fill="none" stroke="${NEIGHBOUR_EDGE}" stroke-width="1" stroke-linejoin="round"/>`);
    } else {
      parts.push(`<path d="${others}" fill="${NEIGHBOUR}" stroke="${NEIGHBOUR_EDGE}" stroke-width="1" stroke-linejoin="round"/>`);
    }
    const water = lakesAround(iso3, [-180, -90, 180, 90]).map((l) => pathData(framed, { type: 'Polygon', coordinates: l })).join('');
    if (water) parts.push(`<path d="${water}" fill="${NEIGHBOUR_EDGE}"/>`);
  }
  const d = pathData(projection, shape);
  // A thin stroke in the fill colour thickens slivers and tiny islets.
  const country = `<path d="${d}" fill="${FILL}" stroke="${FILL}" stroke-width="1.2" stroke-linejoin="round"/>`;
  if (layer === 'country') return svgOf([country]);
  if (layer === 'all') parts.push(country);
  for (const line of innerLines(iso3)) {
    parts.push(`<path d="${pathData(projection, line)}" fill="none" stroke="${NEIGHBOUR_EDGE}" stroke-width="1" stroke-dasharray="3 2" stroke-linecap="round"/>`);
  }
  // An islet keeps its own area, so a coast of many islets does not look beaded.
  const dots = [];
  const geo = d3.geoPath(projection);
  for (const poly of shape.coordinates) {
    const g = { type: 'Polygon', coordinates: poly };
    const [[x0, y0], [x1, y1]] = geo.bounds(g);
    if (Math.max(x1 - x0, y1 - y0) < MIN_MARK_PX) {
      const [cx, cy] = geo.centroid(g);
      const r = Math.max(MIN_DOT_R, Math.sqrt(geo.area(g) / Math.PI));
      if (Number.isFinite(cx)) dots.push(`<circle cx="${r2(cx)}" cy="${r2(cy)}" r="${r2(r)}"/>`);
    }
  }
  if (dots.length) parts.push(`<g fill="${FILL}">${dots.join('')}</g>`);
  return svgOf(parts);
}

const svgOf = (parts) => `<svg xmlns="http://www.w3.org/2000/svg" width="${PICTURE_SIZE}" height="${PICTURE_SIZE}" viewBox="0 0 ${PICTURE_SIZE} ${PICTURE_SIZE}">${parts.join('')}</svg>`;

// An opening of the coverage (the least over a window, then the most): a
// line narrower than the window goes, any wider shape keeps its edge. The
// finer data has hairline dikes and reclamation edges that would show as
// stray threads (shapes.json "clean" asks for this); Natural Earth has none.
export const OPENING_PX = 1;
export function opened(alpha, size, r = OPENING_PX) {
  const pass = (src, pick, horizontal) => {
    const out = new Uint8Array(src.length);
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        let v = pick === Math.min ? 255 : 0;
        for (let k = -r; k <= r; k++) {
          const [xx, yy] = horizontal ? [x + k, y] : [x, y + k];
          const inside = xx >= 0 && yy >= 0 && xx < size && yy < size;
          v = pick(v, inside ? src[yy * size + xx] : 0);
        }
        out[y * size + x] = v;
      }
    }
    return out;
  };
  const eroded = pass(pass(alpha, Math.min, true), Math.min, false);
  return pass(pass(eroded, Math.max, true), Math.max, false);
}

export async function renderPicture(iso3, opts) {
  const colours = opts?.context ? 64 : 32;
  if (!opts?.clean) return renderPng(pictureSvg(iso3, opts), PICTURE_SIZE, colours);
  const raw = async (svg) => (await sharp(rasterise(svg, PICTURE_SIZE)).ensureAlpha().raw().toBuffer());
  const [rest, country] = await Promise.all([raw(pictureSvg(iso3, opts, 'rest')), raw(pictureSvg(iso3, opts, 'country'))]);
  const n = PICTURE_SIZE * PICTURE_SIZE;
  const alpha = new Uint8Array(n);
  for (let i = 0; i < n; i++) alpha[i] = country[i * 4 + 3];
  const a = opened(alpha, PICTURE_SIZE);
  // The country, cleaned, over the rest (the country's colour is flat).
  const out = Buffer.from(rest);
  const [fr, fg, fb] = [0x14, 0x21, 0x3d];
  for (let i = 0; i < n; i++) {
    const t = a[i] / 255;
    const ra = rest[i * 4 + 3] / 255;
    const oa = t + ra * (1 - t);
    if (oa === 0) continue;
    const mix = (c, f) => Math.round((f * t + c * ra * (1 - t)) / oa);
    out[i * 4] = mix(rest[i * 4], fr);
    out[i * 4 + 1] = mix(rest[i * 4 + 1], fg);
    out[i * 4 + 2] = mix(rest[i * 4 + 2], fb);
    out[i * 4 + 3] = Math.round(oa * 255);
  }
  const png = await sharp(out, { raw: { width: PICTURE_SIZE, height: PICTURE_SIZE, channels: 4 } }).png().toBuffer();
  return toPalettePng(png, colours);
}
