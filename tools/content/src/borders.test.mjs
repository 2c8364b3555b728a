// Moving areas between countries must leave each point in exactly one country
// and no line between a country and the area joined to it.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as d3 from 'd3-geo';
import { applyBorders } from './borders.mjs';

// Rings clockwise, as the map data has them.
const square = (x0, y0, x1, y1) => [[[x0, y0], [x0, y1], [x1, y1], [x1, y0], [x0, y0]]];
const feature = (id, name, ...polys) => ({ type: 'Feature', id, properties: { name }, geometry: { type: 'MultiPolygon', coordinates: polys } });

const loaded = () => [
  feature('804', 'Ukraine', square(0, 0, 2, 2)),
  // The mainland, and a peninsula the data draws with the neighbour.
  feature('643', 'Russia', square(2, 0, 4, 2), square(0, -2, 2, 0)),
  feature('376', 'Israel', square(10, 0, 12, 2)),
  feature('760', 'Syria', square(12, 0, 14, 2)),
  feature(undefined, 'Enclave', square(20, 0, 21, 1)),
  feature('504', 'Morocco', square(20, 1, 22, 3)),
];
const rules = {
  areas: {
    Peninsula: { from: 'RUS', containing: [1, -1] },
    Heights: { from: 'ISR', within: [[11.5, 1], [12.5, 1], [12.5, 2.5], [11.5, 2.5], [11.5, 1]] },
  },
  countries: { UKR: ['Peninsula'], SYR: ['Heights'], MAR: ['Enclave'] },
};

test('areas move to the country the rule names, and only there', () => {
  const input = loaded();
  const out = applyBorders(input, rules);
  const holders = (pt) => out.filter((f) => d3.geoContains(f, pt)).map((f) => f.properties.name);
  for (const [pt, name] of [
    [[1, -1], 'Ukraine'], [[1, 1], 'Ukraine'], [[3, 1], 'Russia'],
    [[11.75, 1.5], 'Syria'], [[10.5, 0.5], 'Israel'], [[11.75, 0.5], 'Israel'], [[13, 1], 'Syria'],
    [[20.5, 0.5], 'Morocco'],
  ]) assert.deepEqual(holders(pt), [name], `${pt}`);
  // Joined areas are gone from the list; the input is left as it was.
  assert.deepEqual(out.map((f) => f.properties.name), ['Ukraine', 'Russia', 'Israel', 'Syria', 'Morocco']);
  assert.equal(input[1].geometry.coordinates.length, 2);
});

test('a joined area leaves no edge inside the country', () => {
  const out = applyBorders(loaded(), rules);
  const ukraine = out.find((f) => f.properties.name === 'Ukraine');
  assert.equal(ukraine.geometry.coordinates.length, 1);
  assert.equal(ukraine.geometry.coordinates[0].length, 1);
  // Still clockwise: d3 reads the small side as the inside.
  assert.ok(d3.geoArea(ukraine) < 0.01);
});

test('a rule that misses its holder stops the build', () => {
  assert.throws(() => applyBorders(loaded(), { areas: { X: { from: 'RUS', containing: [50, 50] } }, countries: {} }), /no polygon of RUS/);
  assert.throws(() => applyBorders(loaded(), { areas: {}, countries: { UKR: ['Nowhere'] } }), /no area Nowhere/);
});
