import { test } from 'node:test';
import assert from 'node:assert/strict';
import sharp from 'sharp';
import * as d3 from 'd3-geo';
import { PICTURE_SIZE, pictureSvg, rewound } from './pictures.mjs';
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
