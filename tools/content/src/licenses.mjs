// Licence texts that must ship with the game, copied from the packages (and,
// for the fonts, from the OFL with the fonts' own copyright line) into
// assets/licenses, where the game can show them.
import fs from 'node:fs';
import path from 'node:path';
import opentype from 'opentype.js';
import { ASSETS_DIR, MODULES_DIR, TOOL_DIR } from './common.mjs';

// Each: file written, what it covers, where the text comes from.
export const LICENSES = [
  { file: 'world-atlas-ISC.txt', covers: 'world-atlas (map shapes)', from: ['world-atlas', 'LICENSE'] },
  { file: 'flag-icons-MIT.txt', covers: 'flag-icons (flags in the promotion pictures)', from: ['flag-icons', 'LICENSE'] },
  { file: 'i18n-iso-countries-MIT.txt', covers: 'i18n-iso-countries (country names)', from: ['i18n-iso-countries', 'LICENSE'] },
  { file: 'material-icons-Apache-2.0.txt', covers: 'Material Icons (icons)', from: ['@material-design-icons', 'svg', 'LICENSE'] },
];

const OSM_NOTICE = `The silhouettes of Malta, Singapore and Bahrain contain information from
OpenStreetMap (© OpenStreetMap contributors, https://www.openstreetmap.org/copyright),
which is made available under the Open Database License 1.0
(https://opendatacommons.org/licenses/odbl/1-0/).`;

function fontCopyright() {
  const buf = fs.readFileSync(path.join(TOOL_DIR, 'fonts', 'NotoSans-Regular.ttf'));
  const f = opentype.parse(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength));
  return (f.names.copyright ?? f.names.windows?.copyright)?.en;
}

export function buildLicenses(write) {
  const dir = path.join(ASSETS_DIR, 'licenses');
  const texts = new Map();
  for (const l of LICENSES) {
    const text = fs.readFileSync(path.join(MODULES_DIR, ...l.from), 'utf8');
    texts.set(l.file, `${l.covers}\n\n${text.trim()}\n`);
  }
  const ofl = fs.readFileSync(path.join(TOOL_DIR, 'licenses', 'OFL-1.1.txt'), 'utf8');
  texts.set('noto-sans-OFL-1.1.txt', `Noto Sans (fonts)\n\n${fontCopyright()}\n\n${ofl.trim()}\n`);
  // ODbL 4.3: a produced work carries a notice naming the database and its licence.
  texts.set('openstreetmap-ODbL-1.0.txt', `Map data for Malta, Singapore and Bahrain\n\n${OSM_NOTICE}\n`);
  for (const [file, text] of texts) write(path.join(dir, file), text);
  return [...texts.keys()];
}
