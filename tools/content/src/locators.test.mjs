import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import sharp from 'sharp';
import { CONTENT_DIR, TOOL_DIR, readJson } from './common.mjs';
import { renderPicture } from './pictures.mjs';
import {
  OUTLINE_SIZE, RING_R, locatorFrame, outlineFromPicture, renderLocator, renderWorld,
} from './locators.mjs';

const pixels = async (png) => (await sharp(png).ensureAlpha().raw().toBuffer({ resolveWithObject: true }));
const isNavy = (d, i) => d[i + 3] > 200 && d[i] < 60 && d[i + 2] < 100;
const isRed = (d, i) => d[i + 3] > 150 && d[i] > 180 && d[i + 1] < 120;
// The pixel a place falls on, as [x, y] and as an index into the raw pixels.
const at = (lonLat) => {
  const [x, y] = locatorFrame().projection(lonLat).map(Math.round);
  return { x, y, i: (y * locatorFrame().width + x) * 4 };
};

let world;
const worldPixels = async () => (world ??= await pixels(await renderWorld()));

test('a locator lays its country on the land of the map, as the corrected borders draw it', async () => {
  const base = (await worldPixels()).data;
  const crimea = at([34.1, 45.0]);
  const cases = [
    { k: 'UKR', navy: [crimea], clear: [] },
    { k: 'RUS', navy: [at([37.6, 55.75])], clear: [crimea] },
    // Lake Victoria is water on the map and in Uganda's layer; the north of Uganda is not.
    { k: 'UGA', navy: [at([32.3, 2.8])], clear: [at([32.8, -0.4])] },
    { k: 'CHL', navy: [at([-70.6, -33.4])], clear: [] },
  ];
  assert.equal(base[at([32.8, -0.4]).i + 3], 0, 'the lake is cut out of the map');
  for (const c of cases) {
    const { data } = await pixels(await renderLocator(c.k));
    for (const p of c.navy) assert.ok(isNavy(data, p.i), `${c.k}: navy at ${p.x},${p.y}`);
    for (const p of c.clear) assert.equal(data[p.i + 3], 0, `${c.k}: clear at ${p.x},${p.y}`);
    // Every solid pixel of the country lies on the map's land: the two layers line up.
    let solid = 0;
    let offLand = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] < 255) continue;
      solid++;
      if (base[i + 3] === 0) offLand++;
    }
    assert.ok(solid > 0 && offLand <= solid * 0.02, `${c.k}: ${offLand} of ${solid} pixels off the land`);
  }
});

test('a country too small to see gets a ring round it, a dot inside when it would be a speck', async () => {
  // Rays out from the place in sixteen directions: how many cross red near the ring's radius.
  const ringAround = (data, c) => {
    let hits = 0;
    for (let a = 0; a < 16; a++) {
      const [dx, dy] = [Math.cos((a * Math.PI) / 8), Math.sin((a * Math.PI) / 8)];
      let hit = false;
      for (let r = RING_R - 1.5; r <= RING_R + 1.5; r += 0.5) {
        hit ||= isRed(data, (Math.round(c.y + r * dy) * locatorFrame().width + Math.round(c.x + r * dx)) * 4);
      }
      hits += hit;
    }
    return hits;
  };
  const cases = [
    { k: 'LIE', place: [9.55, 47.15], ring: true },
    { k: 'MLT', place: [14.45, 35.9], ring: true },
    { k: 'BEL', place: [4.5, 50.6], ring: true },
    { k: 'FJI', place: [178.0, -17.8], ring: true }, // by the seam, still on the map
    { k: 'FRA', place: [2.5, 46.5], ring: false },
    { k: 'CRI', place: [-84.1, 9.9], ring: false },
  ];
  for (const c of cases) {
    const { data } = await pixels(await renderLocator(c.k));
    const p = at(c.place);
    const reds = data.filter((_, i) => i % 4 === 0 && isRed(data, i)).length;
    if (c.ring) {
      assert.ok(ringAround(data, p) >= 14, `${c.k}: a ring round ${p.x},${p.y}`);
      let navyNear = false;
      for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) navyNear ||= isNavy(data, p.i + (dy * locatorFrame().width + dx) * 4);
      assert.ok(navyNear, `${c.k}: something to see inside the ring`);
    } else {
      assert.equal(reds, 0, `${c.k}: no ring`);
    }
  }
});

test('an outline is white, opaque inside and clear outside, with the lines drawn over the country left open', async () => {
  // A navy square with a thick card-coloured line through it, as Kosovo's edge is drawn.
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="480" height="480"><rect x="40" y="40" width="400" height="400" fill="#14213D"/><rect x="236" y="40" width="8" height="400" fill="#F7F3EA"/></svg>`;
  const picture = await sharp(Buffer.from(svg)).png().toBuffer();
  const { data, info } = await pixels(await outlineFromPicture(picture));
  assert.deepEqual([info.width, info.height], [OUTLINE_SIZE, OUTLINE_SIZE]);
  const alpha = (x, y) => data[(y * OUTLINE_SIZE + x) * 4 + 3];
  const levels = new Set();
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3]) assert.deepEqual([data[i], data[i + 1], data[i + 2]], [255, 255, 255]);
    levels.add(data[i + 3]);
  }
  for (const a of levels) assert.ok([0, 85, 170, 255].includes(a), `alpha ${a}`);
  assert.equal(alpha(50, 100), 255, 'inside');
  assert.equal(alpha(5, 100), 0, 'outside');
  assert.equal(alpha(100, 100), 0, 'on the line');
});

test('the committed locators and outlines are the ones the build makes, one for each level and answer', async () => {
  const catalogue = readJson(path.join(CONTENT_DIR, 'catalogue.json'));
  const levels = catalogue.parts.flatMap((p) => p.levels);
  const listed = (dir) => fs.readdirSync(path.join(CONTENT_DIR, dir)).sort();
  assert.deepEqual(listed('locators'), ['world', ...levels.map((l) => l.afterAnswer)].map((k) => `${k}.png`).sort());
  assert.deepEqual(listed('outlines'), [...new Set(levels.flatMap((l) => l.answers))].map((k) => `${k}.png`).sort());
  const committed = (f) => fs.readFileSync(path.join(CONTENT_DIR, f));
  assert.ok((await renderWorld()).equals(committed('locators/world.png')), 'the map');
  for (const k of ['RUS', 'LIE', 'FJI']) assert.ok((await renderLocator(k)).equals(committed(`locators/${k}.png`)), k);
  const s = readJson(path.join(TOOL_DIR, 'shapes.json')).SRB ?? {};
  const outline = await outlineFromPicture(await renderPicture('SRB', { leaveOut: s.leaveOut, rotate: s.centre, context: false }));
  assert.ok(outline.equals(committed('outlines/SRB.png')), 'SRB outline');
  const bytes = listed('locators').reduce((t, f) => t + committed(`locators/${f}`).length, 0);
  assert.ok(bytes <= 300 * 1024, `${bytes} bytes of locators`);
});
