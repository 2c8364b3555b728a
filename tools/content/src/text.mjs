// Text drawn as outlines from the game's own Noto Sans, so no renderer ever
// needs a font installed and every machine draws the same pixels.
import fs from 'node:fs';
import path from 'node:path';
import opentype from 'opentype.js';
import { TOOL_DIR } from './common.mjs';

const fonts = {};
function font(weight) {
  if (!fonts[weight]) {
    const file = path.join(TOOL_DIR, 'fonts', weight === 'bold' ? 'NotoSans-Bold.ttf' : 'NotoSans-Regular.ttf');
    const buf = fs.readFileSync(file);
    fonts[weight] = opentype.parse(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength));
  }
  return fonts[weight];
}

// Glyph by glyph: the library's own layout yields NaN for some pairs in this font.
function layout(text, size, weight) {
  const f = font(weight);
  const scale = size / f.unitsPerEm;
  const glyphs = f.stringToGlyphs(text);
  const xs = [];
  let x = 0;
  glyphs.forEach((g, i) => {
    xs.push(x);
    x += g.advanceWidth * scale;
    if (i + 1 < glyphs.length) {
      const k = f.getKerningValue(g, glyphs[i + 1]);
      if (Number.isFinite(k)) x += k * scale;
    }
  });
  return { glyphs, xs, width: x };
}

export function textPath(text, x, y, size, weight = 'regular') {
  const { glyphs, xs } = layout(text, size, weight);
  return glyphs.map((g, i) => g.getPath(x + xs[i], y, size).toPathData(2)).join('');
}

export function textWidth(text, size, weight = 'regular') {
  return layout(text, size, weight).width;
}

// Path for text centred on x.
export function centredText(text, cx, y, size, weight = 'regular') {
  return textPath(text, cx - textWidth(text, size, weight) / 2, y, size, weight);
}
