// Redraws the map data along internationally recognised lines. Natural Earth
// draws the lines each side holds; borders.json says which areas move where
// (see "Borders and disputed territories" in the README).
import * as d3 from 'd3-geo';
import polygonClipping from 'polygon-clipping';
import countries from 'i18n-iso-countries';

export function polygonsOf(geometry) {
  if (geometry.type === 'Polygon') return [geometry.coordinates];
  if (geometry.type === 'MultiPolygon') return geometry.coordinates;
  return [];
}

const multi = (polys) => ({ type: 'MultiPolygon', coordinates: polys });

// The clipper returns outer rings anticlockwise; d3's spherical geometry reads
// that as "everything but this ring", so rings are turned back after each cut.
const clip = (op, ...args) => polygonClipping[op](...args).map((p) => p.map((ring) => ring.slice().reverse()));

function byKey(features, key) {
  const num = /^[A-Z]{3}$/.test(key) ? countries.alpha3ToNumeric(key) : undefined;
  const f = features.find((x) => (num ? x.id === num : x.properties.name === key));
  if (!f) throw new Error(`borders.json: no area ${key} in world-atlas`);
  return f;
}

// Cuts one named area out of its holder: either the holder's polygon that
// contains a point (an island or a peninsula kept apart in the data), or the
// part of the holder inside a traced outline.
function cutArea(features, name, rule) {
  const holder = byKey(features, rule.from);
  const polys = polygonsOf(holder.geometry);
  let area;
  let rest;
  if (rule.containing) {
    const i = polys.findIndex((p) => d3.geoContains({ type: 'Polygon', coordinates: p }, rule.containing));
    if (i < 0) throw new Error(`borders.json: ${name}: no polygon of ${rule.from} holds ${rule.containing}`);
    area = [polys[i]];
    rest = polys.filter((_, j) => j !== i);
  } else {
    area = clip('intersection', polys, [rule.within]);
    rest = clip('difference', polys, [rule.within]);
    if (!area.length) throw new Error(`borders.json: ${name}: the outline misses ${rule.from}`);
  }
  for (const extra of rule.plus ?? []) {
    const f = byKey(features, extra);
    area = clip('union', area, polygonsOf(f.geometry));
    features.splice(features.indexOf(f), 1);
  }
  holder.geometry = multi(rest);
  features.push({ type: 'Feature', properties: { name }, geometry: multi(area) });
}

// Returns a new feature list; the input is left as loaded.
export function applyBorders(loaded, borders) {
  const features = loaded.map((f) => ({ ...f, geometry: f.geometry }));
  for (const [name, rule] of Object.entries(borders.areas)) cutArea(features, name, rule);
  for (const [key, names] of Object.entries(borders.countries)) {
    const country = byKey(features, key);
    let polys = polygonsOf(country.geometry);
    for (const n of names) {
      const f = byKey(features, n);
      // A union, not a list: the shared edge must vanish, or it shows as a
      // line through the land in other countries' backgrounds.
      polys = clip('union', polys, polygonsOf(f.geometry));
      features.splice(features.indexOf(f), 1);
    }
    country.geometry = multi(polys);
  }
  return features;
}

// Outlines of areas drawn as a thin line inside a country (a status the UN
// leaves open within that country's borders), from the data before merging.
export function outlinesFor(iso3, loaded, borders) {
  return (borders.outlined?.[iso3] ?? []).map((n) => byKey(loaded, n).geometry);
}
