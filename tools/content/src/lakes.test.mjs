// Lakes cut out of a silhouette, and the check that a fact's lake is shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as d3 from 'd3-geo';
import { lakeFactProblems, withoutLakes } from './lakes.mjs';

// d3 winding: clockwise as seen on the map.
const square = (x, y, s) => [[[x, y], [x, y + s], [x + s, y + s], [x + s, y], [x, y]]];
const country = { type: 'MultiPolygon', coordinates: [square(0, 0, 4)] };
const lake = square(1, 1, 1);

test('a lake inside a country is cut out; a polygon no lake touches is left alone', () => {
  const cut = withoutLakes(country, [lake]);
  const area = (g) => d3.geoArea(g);
  assert.ok(Math.abs(area(cut) - (area(country) - area({ type: 'Polygon', coordinates: lake }))) < 1e-9);
  assert.ok(!d3.geoContains(cut, [1.5, 1.5]), 'the lake is water');
  assert.ok(d3.geoContains(cut, [3, 3]), 'the land is land');
  const island = square(10, 10, 1);
  const both = withoutLakes({ type: 'MultiPolygon', coordinates: [square(0, 0, 4), island] }, [lake]);
  assert.equal(both.coordinates[1], island);
});

test('a lake across the 180th meridian is cut without wrapping the world', () => {
  const across = { type: 'MultiPolygon', coordinates: [[[[178, 60], [178, 62], [180, 62], [-178, 62], [-178, 60], [180, 60], [178, 60]]]] };
  const cut = withoutLakes(across, [square(179, 60.5, 0.5)]);
  assert.ok(d3.geoArea(cut) < d3.geoArea(across));
});

test('a fact that speaks of a lake must have it listed and drawn', () => {
  const facts = { TST: { en: 'Lake Tester is deep.', ru: '', pt: '' }, OTH: { en: 'No water here.', ru: '', pt: '' } };
  const silhouetteOf = () => ({ whole: country, shape: withoutLakes(country, [lake]) });
  assert.match(lakeFactProblems(['TST', 'OTH'], facts, {}, silhouetteOf).join(), /TST: the fact speaks of a lake/);
  assert.deepEqual(lakeFactProblems(['TST'], facts, { TST: [{ lake: 'Lake Tester', point: [1.5, 1.5] }] }, silhouetteOf), []);
  assert.match(lakeFactProblems(['TST'], facts, { TST: [{ lake: 'Lake Tester', point: [3, 3] }] }, silhouetteOf).join(), /drawn as land/);
  assert.match(lakeFactProblems(['TST'], facts, { TST: [{ lake: 'Lake Tester', point: [9, 9] }] }, silhouetteOf).join(), /not within the country/);
  // Lagos is a city, not a lake.
  assert.deepEqual(lakeFactProblems(['TST'], { TST: { en: 'Abuja replaced Lagos.', pt: 'Abuja substituiu Lagos.' } }, {}, silhouetteOf), []);
});
