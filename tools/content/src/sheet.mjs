// Contact sheets for reviewing the art by eye; written to the git-ignored .cache/.
import fs from 'node:fs';
import path from 'node:path';
import { CACHE_DIR, CONTENT_DIR, rasterise } from './common.mjs';
import { textPath } from './text.mjs';
import { locatorFrame } from './locators.mjs';

function tile(file, x, y, w, h) {
  const data = fs.readFileSync(file).toString('base64');
  return `<image x="${x}" y="${y}" width="${w}" height="${h}" href="data:image/png;base64,${data}"/>`;
}

function sheet(items, cols, tw, th, label) {
  const rows = Math.ceil(items.length / cols);
  const W = cols * (tw + 10) + 10;
  const H = rows * (th + 34) + 10;
  const parts = [`<rect width="${W}" height="${H}" fill="#EDE6D6"/>`];
  items.forEach((it, i) => {
    const x = 10 + (i % cols) * (tw + 10);
    const y = 10 + Math.floor(i / cols) * (th + 34);
    parts.push(`<rect x="${x}" y="${y}" width="${tw}" height="${th}" rx="10" fill="#F7F3EA"/>`);
    for (const f of [it.under, it.file].filter(Boolean)) parts.push(tile(f, x, y, tw, th));
    parts.push(`<path d="${textPath(label(it, i), x + 4, y + th + 22, 18)}" fill="#14213D"/>`);
  });
  return { svg: `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}">${parts.join('')}</svg>`, W };
}

export async function writeSheets(catalogue, used) {
  fs.mkdirSync(CACHE_DIR, { recursive: true });
  const levels = catalogue.parts.flatMap((p, pi) => p.levels.map((l, li) => ({ ...l, pi, li })));
  for (let s = 0; s < 3; s++) {
    const items = levels.slice(s * 48, s * 48 + 48).map((l) => ({ file: path.join(CONTENT_DIR, l.picture), l }));
    const { svg, W } = sheet(items, 8, 200, 200, ({ l }) => `${l.pi + 1}.${l.li + 1} ${l.afterAnswer}`);
    fs.writeFileSync(path.join(CACHE_DIR, `pictures-${s + 1}.png`), rasterise(svg, W));
  }
  const flags = used.map((k) => ({ file: path.join(CONTENT_DIR, 'flags', `${k}.png`), k }));
  for (let s = 0; s * 96 < flags.length; s++) {
    const { svg, W } = sheet(flags.slice(s * 96, s * 96 + 96), 12, 120, 90, ({ k }) => k);
    // White tiles, as on the answer buttons, where a pale flag must still show.
    fs.writeFileSync(path.join(CACHE_DIR, `flags-${s + 1}.png`), rasterise(svg.replaceAll('fill="#F7F3EA"', 'fill="#FFFFFF"'), W));
  }
  // Each locator over the shared map, as the game draws them; outlines white on navy.
  const world = path.join(CONTENT_DIR, 'locators', 'world.png');
  if (fs.existsSync(world)) {
    const { width, height } = locatorFrame();
    const [tw, th] = [360, Math.round((360 * height) / width)];
    for (let s = 0; s < 3; s++) {
      const items = levels.slice(s * 48, s * 48 + 48).map((l) => ({ under: world, file: path.join(CONTENT_DIR, 'locators', `${l.afterAnswer}.png`), l }));
      const { svg, W } = sheet(items, 6, tw, th, ({ l }) => `${l.pi + 1}.${l.li + 1} ${l.afterAnswer}`);
      fs.writeFileSync(path.join(CACHE_DIR, `locators-${s + 1}.png`), rasterise(svg, W));
    }
    const outlines = used.map((k) => ({ file: path.join(CONTENT_DIR, 'outlines', `${k}.png`), k }));
    for (let s = 0; s * 96 < outlines.length; s++) {
      const { svg, W } = sheet(outlines.slice(s * 96, s * 96 + 96), 12, 100, 100, ({ k }) => k);
      fs.writeFileSync(path.join(CACHE_DIR, `outlines-${s + 1}.png`), rasterise(svg.replaceAll('fill="#F7F3EA"', 'fill="#14213D"'), W));
    }
  }
  const ui = ['ui'].flatMap((d) => {
    const dir = path.join(CONTENT_DIR, '..', d);
    return fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => f.endsWith('.png')).sort().map((f) => ({ file: path.join(dir, f), k: f.replace('.png', '') })) : [];
  });
  if (ui.length) {
    // Dark tiles so the white icons show.
    const { svg, W } = sheet(ui, 8, 150, 150, ({ k }) => k);
    fs.writeFileSync(path.join(CACHE_DIR, 'ui.png'), rasterise(svg.replaceAll('fill="#F7F3EA"', 'fill="#8D99AE"'), W));
  }
  console.log(`contact sheets in ${path.relative(process.cwd(), CACHE_DIR) || '.'}`);
}
