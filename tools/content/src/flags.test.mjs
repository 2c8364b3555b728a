import { test } from 'node:test';
import assert from 'node:assert/strict';
import sharp from 'sharp';
import {
  FLAG_W, OUTLINE_PX, aspectOf, checkFlagEntry, flagBox, flagData, flagSource, renderFlag, renderFlagRgba, signatureOf, widened, withOutline,
} from './flags.mjs';

test('a flag keeps its proportions, centred in the 4:3 slot', () => {
  for (const [aspect, box] of [
    [4 / 3, { w: 240, h: 180, left: 0, top: 0 }],
    [1, { w: 180, h: 180, left: 30, top: 0 }], // square
    [28 / 11, { w: 240, h: 94, left: 0, top: 43 }], // long and narrow
    [71.571 / 87.246, { w: 148, h: 180, left: 46, top: 0 }], // taller than wide
  ]) assert.deepEqual(flagBox(aspect), box);
  assert.equal(aspectOf('<svg xmlns="http://www.w3.org/2000/svg" viewBox="-17.5 -4.6 71.5 87.2">'), 71.5 / 87.2);
  assert.equal(aspectOf('<svg width="60" height="30">'), 2);
});

// A canton of stars placed by SVG markers: our renderer drops them, the second one does not.
const stars = (how) => `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 480">
  <path fill="#bd3d44" d="M0 0h640v480H0"/><path fill="#192f5d" d="M0 0h320v260H0"/>
  ${how}</svg>`;
const star = 'm14 0 9 27L0 10h28L5 27z';

test('a flag that loses a part to the renderer is refused', async () => {
  const marked = stars(`<marker id="s" markerHeight="30" markerWidth="30"><path fill="#fff" d="${star}"/></marker>
    <path fill="none" marker-mid="url(#s)" d="m0 0 20 20h60 60 60 60L20 70h60 60 60 60L20 120h60 60 60 60L20 170h60 60 60 60L20 220h60 60 60 60z"/>`);
  await assert.rejects(renderFlag('TST', marked), /second rendering/);
  const drawn = [20, 70, 120, 170, 220].flatMap((y) => [20, 80, 140, 200, 260].map((x) => `<path fill="#fff" transform="translate(${x} ${y})" d="${star}"/>`));
  const png = await renderFlag('TST', stars(drawn.join('')));
  assert.ok(png.length > 0);
});

// A white 3:2 flag: 240x160 in the slot, with transparent margins above and below.
test('a flag gets a grey rim inside its own edge, not the slot\'s', async () => {
  const white = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 3 2"><path fill="#fff" d="M0 0h3v2H0z"/></svg>';
  const raw = await sharp(await withOutline(await renderFlagRgba(white))).raw().toBuffer();
  const px = (x, y) => [...raw.subarray((y * FLAG_W + x) * 4, (y * FLAG_W + x) * 4 + 4)];
  const { top, h } = flagBox(3 / 2);
  assert.deepEqual(px(120, top - 1), [0, 0, 0, 0], 'the margin stays clear');
  for (const [x, y] of [[120, top], [0, 90], [239, 90], [120, top + h - 1], [OUTLINE_PX - 1, top + OUTLINE_PX - 1]]) {
    const [r, g, b, a] = px(x, y);
    assert.equal(a, 255);
    assert.ok(r === g && g === b && r < 220 && r > 160, `rim at ${x},${y} is ${r}`);
  }
  assert.deepEqual(px(OUTLINE_PX, top + OUTLINE_PX), [255, 255, 255, 255], 'inside the rim the flag is untouched');
  assert.deepEqual(px(120, 90), [255, 255, 255, 255]);
});

test('the rim never lightens a dark edge', async () => {
  const black = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 3"><path d="M0 0h4v3H0z"/></svg>';
  const raw = await sharp(await withOutline(await renderFlagRgba(black))).raw().toBuffer();
  assert.deepEqual([...raw.subarray(0, 4)], [0, 0, 0, 255]);
});

// The drawings svg-country-flags still has for these three are of designs
// since replaced: the two green stars on red, white and black (Syria until
// 2025), the flame-rayed sun (Kyrgyzstan until 2023) and navy bands
// (Honduras until 2022). Each must be told apart from the design in force.
test('a flag of a design no longer in force is refused', async () => {
  for (const k of ['SYR', 'KGZ', 'HND']) {
    const entry = flagData.flags[k];
    const current = await signatureOf(await renderFlag(k));
    assert.deepEqual(checkFlagEntry(k, entry, flagData.contentDate, current), [], `${k} as drawn now`);
    const old = await signatureOf(await renderFlag(k, flagSource(k, {})));
    const errors = checkFlagEntry(k, entry, flagData.contentDate, old);
    assert.match(errors.join(), /not the design in force/, `${k}'s old design`);
  }
});

test('every flag states its design and an adoption date on or before the content date', () => {
  const { contentDate } = flagData;
  assert.match(contentDate, /^\d{4}-\d{2}-\d{2}$/);
  const entry = { design: 'red', adopted: '2025-03-13', signature: 'x', colours: '' };
  assert.deepEqual(checkFlagEntry('TST', entry, '2025-03-13'), []);
  assert.match(checkFlagEntry('TST', entry, '2025-03-12').join(), /after the content date/);
  assert.match(checkFlagEntry('TST', { ...entry, adopted: '13.3.2025' }, contentDate).join(), /YYYY/);
  assert.match(checkFlagEntry('TST', { ...entry, design: '' }, contentDate).join(), /no design/);
  assert.match(checkFlagEntry('TST', undefined, contentDate).join(), /no entry/);
  for (const [k, e] of Object.entries(flagData.flags)) {
    assert.deepEqual(checkFlagEntry(k, e, contentDate), [], k);
  }
});

test('a 4:3 drawing is widened to the flag\'s own proportions by its edge columns', async () => {
  const bands = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 480"><path fill="#007a3d" d="M0 0h640v160H0z"/><path fill="#fff" d="M0 160h640v160H0z"/><path d="M0 320h640v160H0z"/><circle cx="320" cy="240" r="60" fill="#ce1126"/></svg>';
  const svg = widened(bands, '3:2');
  assert.equal(aspectOf(svg), 1.5);
  const raw = await sharp(await renderFlagRgba(svg)).raw().toBuffer();
  const px = (x, y) => [...raw.subarray((y * FLAG_W + x) * 4, (y * FLAG_W + x) * 4 + 3)];
  const { top } = flagBox(1.5);
  assert.deepEqual(px(1, top + 20), [0, 122, 61], 'the green band reaches the new edge');
  assert.deepEqual(px(238, top + 80), [255, 255, 255]);
  assert.deepEqual(px(1, top + 140), [0, 0, 0]);
  assert.deepEqual(px(120, top + 80), [206, 17, 38], 'the emblem stays in the middle, unstretched');
  assert.deepEqual(px(80, top + 80), [255, 255, 255]);
});
