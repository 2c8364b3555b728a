import { test } from 'node:test';
import assert from 'node:assert/strict';
import sharp from 'sharp';
import * as d3 from 'd3-geo';
import { PICTURE_SIZE, coarseProblems, countryShape, opened, pictureSvg, rewound } from './pictures.mjs';
import { rasterise } from './common.mjs';

test('a speck wound the wrong way is turned back, a right one is left alone', () => {
  const ring = [[0, 0], [0, 1], [1, 1], [1, 0], [0, 0]];
  const speck = (r) => ({ type: 'Feature', properties: {}, geometry: { type: 'MultiPolygon', coordinates: [[r]] } });
  const right = speck(ring);
  assert.equal(rewound(right), right);
  const fixed = rewound(speck(ring.slice().reverse()));
  assert.ok(d3.geoArea(fixed) < 0.001, 'the speck, not the globe');
});

// Bare card between a landlocked country and the land around it: pixels left
// clear within two pixels of the country's fill.
async function moat(iso3) {
  const png = rasterise(pictureSvg(iso3, { context: true }), PICTURE_SIZE);
  const { data } = await sharp(png).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
  const at = (x, y) => (y * PICTURE_SIZE + x) * 4;
  const navy = (i) => data[i + 3] > 200 && data[i] < 60 && data[i + 2] < 100;
  let bare = 0;
  for (let y = 2; y < PICTURE_SIZE - 2; y++) {
    for (let x = 2; x < PICTURE_SIZE - 2; x++) {
      if (data[at(x, y) + 3] > 128) continue;
      let near = false;
      for (let dy = -2; dy <= 2 && !near; dy++) for (let dx = -2; dx <= 2 && !near; dx++) near = navy(at(x + dx, y + dy));
      bare += near;
    }
  }
  return bare;
}

test('the neighbours of a small landlocked country reach its border', async () => {
  for (const k of ['LIE', 'LUX', 'CHE']) assert.equal(await moat(k), 0, k);
});

// A mainland, an island 2,000 km out and one just off the coast.
const sq = (x, y, s) => [[[x, y], [x, y + s], [x + s, y + s], [x + s, y], [x, y]]];
const archipelago = { id: 'TST', geometry: { type: 'MultiPolygon', coordinates: [sq(0, 0, 5), sq(20, 0, 0.2), sq(5.5, 0, 0.2)] } };

test('an island stays however far out, unless a listed far territory holds it', () => {
  assert.equal(countryShape(archipelago).coordinates.length, 3);
  const far = [{ name: 'the far island', box: [19, -1, 21, 1] }];
  assert.equal(countryShape(archipelago, far).coordinates.length, 2);
  assert.throws(() => countryShape(archipelago, [{ name: 'nowhere', box: [100, 0, 101, 1] }]), /match no land: nowhere/);
});

test('a country whose Natural Earth outline is coarse at its size must be drawn from the finer data', () => {
  assert.match(coarseProblems(['LIE'], {}).join(), /LIE: drawn from Natural Earth/);
  assert.deepEqual(coarseProblems(['LIE', 'FRA'], { LIE: { fine: true } }), []);
});

test('a thread narrower than the opening goes, a shape keeps its edge', () => {
  const size = 20;
  const a = new Uint8Array(size * size);
  for (let y = 2; y < 12; y++) for (let x = 2; x < 12; x++) a[y * size + x] = 255; // a block
  for (let x = 0; x < size; x++) a[15 * size + x] = 255; // a one-pixel line
  const o = opened(a, size);
  assert.equal(o[15 * size + 10], 0, 'the line is gone');
  assert.equal(o[2 * size + 2], 255, 'the block keeps its corner');
  assert.equal(o[7 * size + 7], 255);
});
