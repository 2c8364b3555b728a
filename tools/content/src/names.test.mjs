// The naming rule of each language, one planted fault of each kind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { TOOL_DIR, readJson } from './common.mjs';
import { nameProblems } from './names.mjs';

const { rules } = readJson(path.join(TOOL_DIR, 'names.json'));
const table = (countries, answers = {}, parts = {}) => new Map([
  ['countries', new Map(Object.entries(countries))],
  ['answers', new Map(Object.entries(answers))],
  ['parts', new Map(Object.entries(parts))],
]);
const check = (lang, countries, answers, parts) => nameProblems(new Map([[lang, table(countries, answers, parts)]]), rules, Object.keys(countries));

test('texts that follow the rules pass', () => {
  assert.deepEqual(check('en', { OMN: 'Oman', ARE: 'United Arab Emirates', COD: 'DR Congo' }, {
    OMN: 'Cut off by the United Arab Emirates, Oman’s Musandam overlooks Hormuz.',
    COD: 'DR Congo lies on the Congo River; Mexico City and the “Hexagon” are no country names.',
  }), []);
  assert.deepEqual(check('ru', { MDA: 'Молдова', USA: 'США', COD: 'ДР Конго' }, {
    MDA: 'В Молдове «много вина»; на реке Конго стоит Киншаса, столица ДР Конго.',
  }), []);
  assert.deepEqual(check('pt', { POL: 'Polônia', CIV: 'Côte d’Ivoire' }, { POL: 'A Polônia e a Côte d’Ivoire.' }), []);
});

test('a retired or variant name is found in any table, inflected too', () => {
  for (const [lang, countries, answers, found] of [
    ['en', { OMN: 'Oman', ARE: 'United Arab Emirates' }, { OMN: 'Cut off by the UAE.' }, /"UAE"/],
    ['en', { TUR: 'Turkey' }, {}, /"Turkey": the rule names it Türkiye/],
    ['en', { COD: 'DR Congo' }, { COD: 'Congo is the second-largest.' }, /"Congo"/],
    ['ru', { MDA: 'Молдавия' }, {}, /"Молдавия": the rule names it Молдова/],
    ['ru', { KGZ: 'Кыргызстан' }, { KGZ: 'Горы занимают большую часть Киргизии.' }, /"Киргизии"/],
    ['ru', { TLS: 'Восточный Тимор' }, {}, /Тимор-Лесте/],
    ['ru', { MKD: 'Северная Македония' }, { MKD: 'Македония и Северная Македония.' }, /"Македония"/],
    ['pt', { CIV: 'Côte d’Ivoire' }, { CIV: 'A Costa do Marfim produz cacau.' }, /"Costa do Marfim"/],
    ['pt', { POL: 'Polónia' }, {}, /Brazilian spelling/],
    ['pt', { IRN: 'Irão' }, {}, /Brazilian spelling/],
  ]) {
    const problems = check(lang, countries, answers);
    assert.ok(problems.some((p) => found.test(p)), `${lang} ${JSON.stringify({ countries, answers })}: ${problems.join('; ')}`);
  }
  // The North in front keeps North Macedonia legal; a bare Macedonia is not.
  assert.deepEqual(check('en', { MKD: 'North Macedonia' }, { MKD: 'North Macedonia shares Lake Ohrid.' }), []);
});

test('one kind of quotes and the typographic apostrophe per language', () => {
  for (const [lang, text, found] of [
    ['en', 'Nicknamed "the Hexagon".', /straight quote/],
    ['en', 'N\'Djamena', /straight quote/],
    ['en', 'Nicknamed «the Hexagon».', /"«"/],
    ['ru', 'Называют “шестиугольником”.', /"“"/],
    ['pt', 'Apelidada de «Hexágono».', /"«"/],
    ['pt', 'Norte - Sul', /hyphen used as a dash/],
  ]) assert.match(check(lang, { FRA: 'France' }, { FRA: text }).join('; '), found, `${lang}: ${text}`);
  assert.match(check('en', { FRA: 'France' }, {}, { 9: 'Masters\' Challenge' }).join(), /parts\.9/);
});

test('abbreviations on buttons only where the rule allows them', () => {
  assert.deepEqual(check('ru', { ZAF: 'ЮАР', CAF: 'ЦАР' }), []);
  assert.match(check('ru', { GBR: 'ВБ' }).join(), /abbreviation ВБ/);
  assert.match(check('en', { USA: 'USA' }).join(), /abbreviation USA/);
});
