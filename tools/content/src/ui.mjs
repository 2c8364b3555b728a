// The scene's pictures: white icons (tinted by the scene), full-colour title art,
// studio logo, badges, card frames and the cross-promotion pictures.
import fs from 'node:fs';
import path from 'node:path';
import * as d3 from 'd3-geo';
import * as topojson from 'topojson-client';
import countries from 'i18n-iso-countries';
import { ASSETS_DIR, MODULES_DIR, renderPng, writeIfChanged } from './common.mjs';
import { centredText, textPath, textWidth } from './text.mjs';
import { featureFor, homeShape } from './pictures.mjs';

const UI_DIR = path.join(ASSETS_DIR, 'ui');
const C = {
  blue: '#009AE5', navy: '#14213D', card: '#F7F3EA', sand: '#EDE6D6', amber: '#FFB703',
  red: '#E63946', green: '#2A9D8F', grey: '#8D99AE', land: '#D9D2C3',
};

const svg = (w, h, body, defs = '') =>
  `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}"><defs>${defs}</defs>${body}</svg>`;

// Icon name -> Material icon (round set). White so the scene can tint them.
const ICONS = {
  hint_delete: 'content_cut',
  hint_show: 'lightbulb',
  heart: 'favorite',
  star: 'star',
  star_empty: 'star_border',
  lock: 'lock',
  arrow_left: 'chevron_left',
  arrow_right: 'chevron_right',
  music_on: 'music_note',
  music_off: 'music_off',
  sound_on: 'volume_up',
  sound_off: 'volume_off',
  back: 'arrow_back',
  settings: 'settings',
  plus: 'add',
  close: 'close',
  check: 'check',
  video: 'smart_display',
};

function iconSvg(name) {
  const src = fs.readFileSync(path.join(MODULES_DIR, '@material-design-icons', 'svg', 'round', `${name}.svg`), 'utf8');
  return src.replace('<svg ', '<svg fill="#FFFFFF" ');
}

// Title art: a globe, a compass and a map pin, in the game's palette.
function globeSvg() {
  const land = JSON.parse(fs.readFileSync(path.join(MODULES_DIR, 'world-atlas', 'land-110m.json'), 'utf8'));
  const proj = d3.geoOrthographic().rotate([-15, -25, -12]).translate([210, 210]).scale(182).clipAngle(90);
  const p = d3.geoPath(proj).digits(1);
  const landPath = p(topojson.feature(land, land.objects.land));
  const grat = p(d3.geoGraticule().step([30, 30])());
  return svg(420, 420, `
    <circle cx="214" cy="220" r="186" fill="${C.navy}" opacity="0.18"/>
    <circle cx="210" cy="210" r="182" fill="${C.blue}"/>
    <path d="${grat}" fill="none" stroke="#FFFFFF" stroke-opacity="0.28" stroke-width="2"/>
    <path d="${landPath}" fill="${C.green}" stroke="${C.navy}" stroke-width="2" stroke-linejoin="round"/>
    <ellipse cx="150" cy="130" rx="70" ry="42" transform="rotate(-35 150 130)" fill="#FFFFFF" opacity="0.16"/>
    <circle cx="210" cy="210" r="182" fill="none" stroke="${C.navy}" stroke-width="10"/>`);
}

function compassSvg() {
  const ticks = [];
  for (let i = 1; i < 36; i++) {
    const a = (i * 10 * Math.PI) / 180;
    const r0 = i % 9 === 0 ? 132 : i % 3 === 0 ? 146 : 152;
    const x0 = 210 + Math.sin(a) * r0; const y0 = 210 - Math.cos(a) * r0;
    const x1 = 210 + Math.sin(a) * 160; const y1 = 210 - Math.cos(a) * 160;
    ticks.push(`<line x1="${x0.toFixed(1)}" y1="${y0.toFixed(1)}" x2="${x1.toFixed(1)}" y2="${y1.toFixed(1)}"/>`);
  }
  return svg(420, 420, `
    <circle cx="214" cy="220" r="190" fill="${C.navy}" opacity="0.18"/>
    <circle cx="210" cy="210" r="190" fill="${C.navy}"/>
    <circle cx="210" cy="210" r="172" fill="${C.card}"/>
    <g stroke="${C.navy}" stroke-width="5" stroke-linecap="round">${ticks.join('')}</g>
    <path d="M210 210 L244 176 L210 100 L176 176 Z" fill="${C.red}"/>
    <path d="M210 210 L244 244 L210 320 L176 244 Z" fill="${C.navy}"/>
    <path d="M210 210 L176 176 L100 210 L176 244 Z M210 210 L244 176 L320 210 L244 244 Z" fill="${C.grey}"/>
    <circle cx="210" cy="210" r="22" fill="${C.amber}" stroke="${C.navy}" stroke-width="6"/>
    <path d="${centredText('N', 210, 90, 40, 'bold')}" fill="${C.red}"/>`);
}

function pinSvg() {
  return svg(420, 420, `
    <path d="M40 300 L150 262 L270 300 L380 262 L380 370 L270 408 L150 370 L40 408 Z" fill="${C.navy}" opacity="0.18" transform="translate(4 6)"/>
    <path d="M40 290 L150 252 L150 360 L40 398 Z" fill="${C.card}"/>
    <path d="M150 252 L270 290 L270 398 L150 360 Z" fill="${C.land}"/>
    <path d="M270 290 L380 252 L380 360 L270 398 Z" fill="${C.card}"/>
    <path d="M60 360 C120 320 170 340 210 318 S 320 300 360 290" fill="none" stroke="${C.blue}" stroke-width="8" stroke-dasharray="4 14" stroke-linecap="round"/>
    <path d="M40 290 L150 252 L270 290 L380 252 L380 360 L270 398 L150 360 L40 398 Z" fill="none" stroke="${C.navy}" stroke-width="8" stroke-linejoin="round"/>
    <ellipse cx="210" cy="322" rx="40" ry="12" fill="${C.navy}" opacity="0.3"/>
    <path d="M210 322 C170 262 118 206 118 146 A92 92 0 0 1 302 146 C302 206 250 262 210 322 Z" fill="${C.red}" stroke="${C.navy}" stroke-width="8" stroke-linejoin="round"/>
    <circle cx="210" cy="146" r="38" fill="${C.card}" stroke="${C.navy}" stroke-width="6"/>`);
}

// Studio mark: a brook winding through a round emblem, then the name in outlines.
function logoSvg() {
  const name = 'Lumbrook';
  const size = 120;
  const w = Math.ceil(textWidth(name, size, 'bold'));
  const W = 200 + w + 20;
  return svg(W, 200, `
    <circle cx="100" cy="100" r="86" fill="${C.blue}"/>
    <path d="M20 118 C60 96 80 140 120 118 S 170 96 186 110 L186 120 A86 86 0 0 1 22 132 Z" fill="${C.navy}"/>
    <path d="M26 92 C60 72 84 112 118 92 S 164 72 180 84" fill="none" stroke="${C.card}" stroke-width="10" stroke-linecap="round"/>
    <circle cx="136" cy="52" r="14" fill="${C.amber}"/>
    <path d="${textPath(name, 200, 142, size, 'bold')}" fill="${C.navy}"/>`);
}

function eggSvg() {
  const egg = 'M128 20 C188 20 226 110 226 164 C226 218 184 244 128 244 C72 244 30 218 30 164 C30 110 68 20 128 20 Z';
  const zig = [];
  for (let x = 20; x < 240; x += 24) zig.push(`L${x + 12} 128 L${x + 24} 148`);
  const dots = [[88, 80], [128, 66], [168, 80], [80, 196], [128, 210], [176, 196]]
    .map(([x, y]) => `<circle cx="${x}" cy="${y}" r="9" fill="${C.red}"/>`).join('');
  return svg(256, 256, `
    <ellipse cx="130" cy="246" rx="70" ry="8" fill="${C.navy}" opacity="0.2"/>
    <path d="${egg}" fill="${C.amber}"/>
    <g clip-path="url(#egg)"><path d="M20 148 ${zig.join(' ')} L240 176 L20 176 Z" fill="${C.blue}"/>
    <rect x="20" y="176" width="220" height="10" fill="${C.green}"/>${dots}</g>
    <ellipse cx="92" cy="92" rx="16" ry="30" transform="rotate(25 92 92)" fill="#FFFFFF" opacity="0.35"/>
    <path d="${egg}" fill="none" stroke="${C.navy}" stroke-width="7"/>`, `<clipPath id="egg"><path d="${egg}"/></clipPath>`);
}

function terravoxSvg() {
  const land = JSON.parse(fs.readFileSync(path.join(MODULES_DIR, 'world-atlas', 'land-110m.json'), 'utf8'));
  const proj = d3.geoOrthographic().rotate([60, -20]).translate([128, 108]).scale(62).clipAngle(90);
  const p = d3.geoPath(proj).digits(1);
  return svg(256, 256, `
    <circle cx="130" cy="132" r="120" fill="${C.navy}" opacity="0.2"/>
    <circle cx="128" cy="128" r="120" fill="${C.navy}"/>
    <circle cx="128" cy="128" r="108" fill="none" stroke="${C.amber}" stroke-width="5"/>
    <circle cx="128" cy="108" r="62" fill="${C.blue}"/>
    <path d="${p(topojson.feature(land, land.objects.land))}" fill="${C.green}"/>
    <circle cx="128" cy="108" r="62" fill="none" stroke="${C.card}" stroke-width="4"/>
    <path d="${centredText('TERRAVOX', 128, 204, 25, 'bold')}" fill="${C.card}"/>`);
}

function giftSvg() {
  return svg(256, 256, `
    <ellipse cx="128" cy="240" rx="96" ry="10" fill="${C.navy}" opacity="0.2"/>
    <rect x="40" y="110" width="176" height="126" rx="12" fill="${C.red}"/>
    <rect x="28" y="82" width="200" height="44" rx="12" fill="${C.red}"/>
    <rect x="40" y="126" width="176" height="12" fill="#000000" opacity="0.12"/>
    <rect x="112" y="82" width="32" height="154" fill="${C.amber}"/>
    <path d="M128 82 C100 30 46 40 62 70 C72 86 110 84 128 82 Z M128 82 C156 30 210 40 194 70 C184 86 146 84 128 82 Z" fill="${C.amber}" stroke="${C.navy}" stroke-width="6" stroke-linejoin="round"/>
    <rect x="40" y="110" width="176" height="126" rx="12" fill="none" stroke="${C.navy}" stroke-width="6"/>
    <rect x="28" y="82" width="200" height="44" rx="12" fill="none" stroke="${C.navy}" stroke-width="6"/>
    <circle cx="200" cy="64" r="30" fill="${C.blue}" stroke="${C.navy}" stroke-width="5"/>
    <path d="${centredText('AD', 200, 75, 28, 'bold')}" fill="#FFFFFF"/>`);
}

function cardSvg(w, h, radius, border) {
  const m = 20;
  return svg(w, h, `
    <rect x="${m}" y="${m - 6}" width="${w - 2 * m}" height="${h - 2 * m}" rx="${radius}" fill="${C.navy}" opacity="0.22" filter="url(#soft)"/>
    <rect x="${m}" y="${m - 10}" width="${w - 2 * m}" height="${h - 2 * m}" rx="${radius}" fill="${C.card}"${border ? ` stroke="${C.land}" stroke-width="4"` : ''}/>`,
  `<filter id="soft" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="8"/></filter>`);
}

// England is not a country in Natural Earth's admin-0 set, so the UK's shape is
// cut along a traced Scottish and Welsh border.
const ENGLAND_CUT = [
  [-2.03, 55.81], [-2.2, 55.63], [-2.33, 55.45], [-2.62, 55.26], [-2.85, 55.11], [-3.05, 54.98],
  [-3.3, 54.85], [-3.75, 54.6], [-3.8, 54.0], [-3.3, 53.45], [-3.08, 53.25], [-2.93, 53.02],
  [-2.73, 52.98], [-3.12, 52.8], [-3.0, 52.55], [-3.15, 52.35], [-3.0, 52.1], [-2.95, 51.9],
  [-2.67, 51.63], [-3.2, 51.42], [-4.6, 51.3], [-6.6, 50.4], [-6.6, 49.6], [2.2, 49.6],
  [2.2, 55.9], [-2.03, 55.9],
];

function promoSvg(iso3, flagFile, cut) {
  const S = 300;
  const shape = homeShape(featureFor(iso3), 350);
  const centre = d3.geoCentroid(cut ? { type: 'MultiPoint', coordinates: cut.slice(0, 20) } : shape);
  const proj = d3.geoAzimuthalEqualArea().rotate([-centre[0], -centre[1]]);
  // Fit on the part that is drawn (for England, the cut area clipped to land).
  const clipPts = cut?.map((c) => proj(c));
  const p = d3.geoPath(proj).digits(1);
  const fitOn = cut ? { type: 'MultiPoint', coordinates: polygonPoints(shape).filter((pt) => inside(proj(pt), clipPts)) } : shape;
  proj.fitExtent([[24, 24], [S - 24, S - 24]], fitOn);
  const d = p(shape);
  const clip = cut ? `<clipPath id="cut"><path d="M${cut.map((c) => proj(c).map((v) => v.toFixed(1)).join(' ')).join(' L')} Z"/></clipPath>` : '';
  const [[x0, y0], [x1, y1]] = p.bounds(fitOn);
  const flag = fs.readFileSync(flagFile).toString('base64');
  const g = cut ? ' clip-path="url(#cut)"' : '';
  return svg(S, S, `
    <g${g}><path d="${d}" fill="${C.navy}" opacity="0.25" transform="translate(4 6)"/></g>
    <g${g}><g clip-path="url(#land)"><image x="${x0}" y="${y0}" width="${x1 - x0}" height="${y1 - y0}" preserveAspectRatio="none" xlink:href="data:image/svg+xml;base64,${flag}"/></g>
    <path d="${d}" fill="none" stroke="${C.navy}" stroke-width="5" stroke-linejoin="round"/></g>`,
  `<clipPath id="land"><path d="${d}"/></clipPath>${clip}`);
}

function polygonPoints(geom) {
  return geom.coordinates.flat(2);
}

function inside([x, y], poly) {
  let c = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [xi, yi] = poly[i]; const [xj, yj] = poly[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) c = !c;
  }
  return c;
}

const flagPath = (code) => path.join(MODULES_DIR, 'flag-icons', 'flags', '4x3', `${code}.svg`);

export async function buildUi() {
  const jobs = [];
  const out = (name, svgText, width, colours = 128) =>
    jobs.push(renderPng(svgText, width, colours).then((png) => writeIfChanged(path.join(UI_DIR, `${name}.png`), png)));
  for (const [name, icon] of Object.entries(ICONS)) out(name, iconSvg(icon), 128, 32);
  out('GEO1', globeSvg(), 420);
  out('GEO2', compassSvg(), 420);
  out('GEO3', pinSvg(), 420);
  const logo = logoSvg();
  out('lumbrook', logo, Math.round(Number(/width="(\d+)"/.exec(logo)[1]) * 0.8));
  out('egg', eggSvg(), 256);
  out('terravox', terravoxSvg(), 256);
  out('giftAD', giftSvg(), 256);
  out('card', cardSvg(480, 520, 32, false), 480, 64);
  out('level_card', cardSvg(360, 400, 28, true), 360, 64);
  out('promo_england', promoSvg('GBR', flagPath('gb-eng'), ENGLAND_CUT), 300);
  out('promo_austria', promoSvg('AUT', flagPath(countries.alpha3ToAlpha2('AUT').toLowerCase())), 300);
  out('promo_france', promoSvg('FRA', flagPath('fr')), 300);
  await Promise.all(jobs);
}
