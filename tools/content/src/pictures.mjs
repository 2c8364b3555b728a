// Country silhouettes from Natural Earth (world-atlas), each drawn in an
// azimuthal equal-area projection centred on the country so shapes stay true.
import fs from 'node:fs';
import path from 'node:path';
import * as d3 from 'd3-geo';
import * as topojson from 'topojson-client';
import countries from 'i18n-iso-countries';
import { MODULES_DIR, renderPng } from './common.mjs';

export const PICTURE_SIZE = 480;
const PAD = 36;
const FILL = '#14213D';
const NEIGHBOUR = '#D9D2C3';
const NEIGHBOUR_EDGE = '#F7F3EA';
const MIN_MARK_PX = 7; // islands smaller than this get a dot so they can be seen
const DEFAULT_KEEP_KM = 350; // outlying islands further than this from the mainland are left out

function loadAtlas(name) {
  const topo = JSON.parse(fs.readFileSync(path.join(MODULES_DIR, 'world-atlas', name), 'utf8'));
  return topojson.feature(topo, topo.objects.countries).features;
}

let atlas10;
let atlas50;
function atlases() {
  if (!atlas10) {
    atlas10 = loadAtlas('countries-10m.json');
    atlas50 = loadAtlas('countries-50m.json');
  }
  return { atlas10, atlas50 };
}

export function featureFor(iso3, features = atlases().atlas10) {
  const num = countries.alpha3ToNumeric(iso3);
  const f = features.find((x) => x.id === num);
  if (!f) throw new Error(`no shape for ${iso3} (${num}) in world-atlas`);
  return f;
}

function polygonsOf(geometry) {
  if (geometry.type === 'Polygon') return [geometry.coordinates];
  if (geometry.type === 'MultiPolygon') return geometry.coordinates;
  return [];
}

// Keeps the mainland and the islands near it; far-flung territories (French
// Guiana for France, Hawaii for the US) would shrink the familiar shape to a speck.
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

// Natural Earth keeps some disputed or special areas apart (Somaliland, northern
// Cyprus, Baikonur); `withAreas` names the ones drawn as part of a country.
function withAreas(feature, names, features) {
  if (!names?.length) return feature;
  const polys = [feature, ...names.map((n) => {
    const f = features.find((x) => x.properties.name === n);
    if (!f) throw new Error(`no area named ${n} in world-atlas`);
    return f;
  })].flatMap((f) => polygonsOf(f.geometry));
  return { ...feature, geometry: { type: 'MultiPolygon', coordinates: polys } };
}

export function pictureSvg(iso3, { keepKm = DEFAULT_KEEP_KM, context = false, rotate, areas } = {}) {
  const { atlas10, atlas50 } = atlases();
  const shape = homeShape(withAreas(featureFor(iso3, atlas10), areas, atlas10), keepKm);
  const projection = projectionFor(shape, rotate);
  const parts = [];
  if (context) {
    const own = countries.alpha3ToNumeric(iso3);
    // 50m is plenty for faint context and keeps rendering fast.
    const others = atlas50.filter((f) => f.id !== own).map((f) => pathData(projection, f.geometry)).join('');
    parts.push(`<path d="${others}" fill="${NEIGHBOUR}" stroke="${NEIGHBOUR_EDGE}" stroke-width="1" stroke-linejoin="round"/>`);
  }
  const d = pathData(projection, shape);
  // A thin stroke in the fill colour thickens slivers and tiny islets.
  parts.push(`<path d="${d}" fill="${FILL}" stroke="${FILL}" stroke-width="1.2" stroke-linejoin="round"/>`);
  const dots = [];
  const geo = d3.geoPath(projection);
  for (const poly of shape.coordinates) {
    const g = { type: 'Polygon', coordinates: poly };
    const [[x0, y0], [x1, y1]] = geo.bounds(g);
    if (Math.max(x1 - x0, y1 - y0) < MIN_MARK_PX) {
      const [cx, cy] = geo.centroid(g);
      if (Number.isFinite(cx)) dots.push(`<circle cx="${r2(cx)}" cy="${r2(cy)}" r="4"/>`);
    }
  }
  if (dots.length) parts.push(`<g fill="${FILL}">${dots.join('')}</g>`);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${PICTURE_SIZE}" height="${PICTURE_SIZE}" viewBox="0 0 ${PICTURE_SIZE} ${PICTURE_SIZE}">${parts.join('')}</svg>`;
}

export async function renderPicture(iso3, opts) {
  return renderPng(pictureSvg(iso3, opts), PICTURE_SIZE, opts?.context ? 64 : 32);
}
