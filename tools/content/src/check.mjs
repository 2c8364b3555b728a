// Cross-checks the hand-written facts against world-countries (used only here,
// never shipped): each English text must name the country's capital, and a
// level's distractors should be near the right answer.
import path from 'node:path';
import { createRequire } from 'node:module';
import { TOOL_DIR, readJson } from './common.mjs';

const require = createRequire(import.meta.url);
const world = require('world-countries');
const facts = readJson(path.join(TOOL_DIR, 'facts.json'));
const levels = readJson(path.join(TOOL_DIR, 'levels.json'));

// Where our English spelling of a capital differs from the data set's.
const SPELLING = { 'Washington D.C.': 'Washington, D.C.', 'Luxembourg': 'Luxembourg City', 'Kuwait City': 'Kuwait City', "Sana'a": 'Sanaa', 'Panama City': 'Panama City', Reykjavik: 'Reykjavík', 'Ulan Bator': 'Ulaanbaatar' };

const byCode = new Map(world.map((c) => [c.cca3, c]));
let problems = 0;
for (const part of levels.parts) {
  for (const l of part.levels) {
    const c = byCode.get(l.country);
    const text = facts[l.country].en;
    // Our texts write the typographic apostrophe (N’Djamena); the data the straight one.
    const capitals = (c.capital ?? []).map((x) => (SPELLING[x] ?? x).replaceAll("'", '’'));
    if (!capitals.some((cap) => text.includes(cap) || (cap === 'Singapore' && text.startsWith('Singapore')))) {
      console.log(`${l.country}: fact names none of ${capitals.join(', ')}`);
      problems++;
    }
  }
}
// Claims in the texts that the data can confirm.
const area = (k) => byCode.get(k).area;
const borders = (k) => [...byCode.get(k).borders].sort().join(' ');
const inRegion = (sub) => world.filter((c) => c.unMember && c.subregion === sub);
const largest = (list) => list.reduce((a, b) => (a.area > b.area ? a : b)).cca3;
const claims = [
  ['DZA largest in Africa', largest(world.filter((c) => c.unMember && c.region === 'Africa')) === 'DZA'],
  ['COD second in Africa', world.filter((c) => c.unMember && c.region === 'Africa').sort((a, b) => b.area - a.area)[1].cca3 === 'COD'],
  ['KAZ largest landlocked', largest(world.filter((c) => c.unMember && c.landlocked)) === 'KAZ'],
  ['NIC largest in Central America', largest(inRegion('Central America')) === 'NIC'],
  ['SWE largest in Northern Europe', largest(inRegion('Northern Europe')) === 'SWE'],
  ['UKR largest wholly European', largest(world.filter((c) => c.unMember && c.region === 'Europe' && c.cca3 !== 'RUS')) === 'UKR'],
  ['GMB smallest on mainland Africa', world.filter((c) => c.unMember && c.region === 'Africa' && c.borders.length).sort((a, b) => a.area - b.area)[0].cca3 === 'GMB'],
  ['DEU has nine neighbours', byCode.get('DEU').borders.length === 9],
  ['CZE neighbours', borders('CZE') === 'AUT DEU POL SVK'],
  ['QAT borders only SAU', borders('QAT') === 'SAU'],
  ['LSO inside ZAF', borders('LSO') === 'ZAF'],
  ['BRA borders all of South America but CHL, ECU', inRegion('South America').filter((c) => c.cca3 !== 'BRA' && !byCode.get('BRA').borders.includes(c.cca3)).map((c) => c.cca3).sort().join(' ') === 'CHL ECU'],
  ['UZB doubly landlocked', byCode.get('UZB').borders.every((b) => byCode.get(b).landlocked)],
  ['SVK capital on two borders', borders('SVK').includes('AUT') && borders('SVK').includes('HUN')],
  ['ITA contains SMR and VAT', borders('SMR') === 'ITA' && borders('VAT') === 'ITA'],
  ['DOM shares its island with HTI', borders('DOM') === 'HTI'],
  ['CUB larger than every other Caribbean state', largest(inRegion('Caribbean')) === 'CUB'],
  ['RUS largest', largest(world) === 'RUS'],
];
for (const [what, ok] of claims) {
  if (!ok) {
    console.log(`claim not confirmed: ${what}`);
    problems++;
  }
}
console.log(problems ? `${problems} facts to look at` : 'facts agree with the data');
process.exit(problems ? 1 : 0);
