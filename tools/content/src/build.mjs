// Builds the game's content: level catalogue, silhouettes, flags, UI art and
// the "countries", "answers" and "parts" sections of the string tables.
//   node src/build.mjs           build everything
//   node src/build.mjs --sheet   also write contact sheets into .cache/
//   node src/build.mjs --only=FRA,NOR   re-render just these pictures (for tuning)
import fs from 'node:fs';
import path from 'node:path';
import countries from 'i18n-iso-countries';
import {
  ASSETS_DIR, CONTENT_DIR, TOOL_DIR, mulberry32, readJson, shuffle, writeIfChanged,
} from './common.mjs';
import { coarseProblems, renderPicture, silhouette } from './pictures.mjs';
import { lakeFactProblems } from './lakes.mjs';
import { checkFlagEntry, flagData, renderFlag, signatureOf } from './flags.mjs';
import { updateTable } from './strings.mjs';
import { nameProblems } from './names.mjs';
import { distractorProblems, loadWorld } from './distractors.mjs';
import { buildUi } from './ui.mjs';
import { writeSheets } from './sheet.mjs';
import { outlineFromPicture, renderLocator, renderWorld } from './locators.mjs';
import { buildFonts } from './fonts.mjs';
import { buildLicenses } from './licenses.mjs';

const args = process.argv.slice(2);
const wantSheet = args.includes('--sheet');
const only = args.find((a) => a.startsWith('--only='))?.slice(7).split(',');

const LANGS = [
  { file: 'EN.json', code: 'en' },
  { file: 'RU.json', code: 'ru' },
  { file: 'PORT.json', code: 'pt' },
];

const levels = readJson(path.join(TOOL_DIR, 'levels.json'));
const facts = readJson(path.join(TOOL_DIR, 'facts.json'));
const names = readJson(path.join(TOOL_DIR, 'names.json'));
const partTexts = readJson(path.join(TOOL_DIR, 'parts.json'));
const shapes = readJson(path.join(TOOL_DIR, 'shapes.json'));
const lakeNotes = readJson(path.join(TOOL_DIR, 'lakes.json'));

function validate() {
  const errors = [];
  const regionOf = new Map();
  for (const [r, members] of Object.entries(levels.regions)) for (const k of members) regionOf.set(k, r);
  const seen = new Set();
  if (levels.parts.length !== 9) errors.push(`expected 9 parts, got ${levels.parts.length}`);
  levels.parts.forEach((p, pi) => {
    if (p.levels.length !== 16) errors.push(`part ${pi + 1}: expected 16 levels`);
    for (const l of p.levels) {
      if (seen.has(l.country)) errors.push(`${l.country} is the answer of two levels`);
      seen.add(l.country);
      const four = [l.country, ...l.distractors];
      if (l.distractors.length !== 3 || new Set(four).size !== 4) errors.push(`${l.country}: need 3 distinct distractors`);
      for (const k of four) if (regionOf.get(k) !== l.region) errors.push(`${l.country}: ${k} is not in ${l.region}`);
      if (!facts[l.country]) errors.push(`${l.country}: no fact text`);
      else for (const { code } of LANGS) if (!facts[l.country][code]) errors.push(`${l.country}: no ${code} fact`);
    }
  });
  errors.push(...distractorProblems(levels.parts, loadWorld(), levels.traits, levels.regions));
  if (errors.length) throw new Error(`levels.json is inconsistent:\n  ${errors.join('\n  ')}`);
}

// Within each part every button holds the right answer four times, in a seeded
// order redrawn until no button is right more than MAX_RUN times in a row
// (counted across the step from one part to the next as well).
const MAX_RUN = 2;
function longestRun(seq) {
  let best = 0;
  let run = 0;
  seq.forEach((b, i) => {
    run = i > 0 && seq[i - 1] === b ? run + 1 : 1;
    best = Math.max(best, run);
  });
  return best;
}

function assignButtons(parts) {
  const rand = mulberry32(levels.seed);
  const out = [];
  for (const p of parts) {
    const even = p.levels.map((_, i) => (i % 4) + 1);
    for (let tries = 0; ; tries++) {
      if (tries === 10000) throw new Error('no button order without long runs');
      const order = shuffle(even, rand);
      if (longestRun([...out.slice(-MAX_RUN), ...order]) <= MAX_RUN) {
        out.push(...order);
        break;
      }
    }
  }
  return out;
}

function displayName(iso3, code) {
  const own = names[code]?.[iso3];
  if (own) return own;
  const n = countries.getName(iso3, code, { select: 'alias' });
  if (!n) throw new Error(`no ${code} name for ${iso3}`);
  return n;
}

function sortedMap(obj) {
  return new Map(Object.keys(obj).sort().map((k) => [k, obj[k]]));
}

// Drops generated files that no level uses any more, so the folder matches the catalogue.
function prune(dir, keep) {
  if (!fs.existsSync(dir)) return;
  for (const f of fs.readdirSync(dir)) if (!keep.has(f)) fs.rmSync(path.join(dir, f));
}

async function main() {
  validate();
  const all = levels.parts.flatMap((p, pi) => p.levels.map((l) => ({ ...l, part: pi })));
  const buttons = assignButtons(levels.parts);
  const used = [...new Set(all.flatMap((l) => [l.country, ...l.distractors]))].sort();

  const catalogue = { parts: levels.parts.map(() => ({ levels: [] })) };
  all.forEach((l, i) => {
    const n = buttons[i];
    const answers = l.distractors.slice();
    answers.splice(n - 1, 0, l.country);
    catalogue.parts[l.part].levels.push({
      picture: `pictures/${l.country}.png`,
      answers,
      numberOfTrue: n,
      flags: answers.map((k) => `flags/${k}.png`),
      flagOfTrueAnswer: `flags/${l.country}.png`,
      afterAnswer: l.country,
      hintShowAnswerLevel: false,
    });
  });
  writeIfChanged(path.join(CONTENT_DIR, 'catalogue.json'), `${JSON.stringify(catalogue, null, 2)}\n`);

  const flagsDir = path.join(CONTENT_DIR, 'flags');
  const picturesDir = path.join(CONTENT_DIR, 'pictures');
  if (!only) {
    // Each flag is checked against the design flags.json says is in force;
    // nothing is written until every flag passes.
    const flagErrors = [];
    const pngs = await Promise.all(used.map(async (k) => {
      const png = await renderFlag(k);
      flagErrors.push(...checkFlagEntry(k, flagData.flags[k], flagData.contentDate, await signatureOf(png)));
      return png;
    }));
    for (const k of Object.keys(flagData.flags)) if (!used.includes(k)) flagErrors.push(`flag ${k}: in flags.json but shown on no button`);
    if (flagErrors.length) throw new Error(`flags:\n  ${flagErrors.sort().join('\n  ')}`);
    used.forEach((k, i) => writeIfChanged(path.join(flagsDir, `${k}.png`), pngs[i]));
    prune(flagsDir, new Set(used.map((k) => `${k}.png`)));
  }
  const targets = only ? all.filter((l) => only.includes(l.country)) : all;
  const drawAlone = (k) => {
    const s = shapes[k] ?? {};
    return renderPicture(k, { leaveOut: s.leaveOut, rotate: s.centre, fine: s.fine, clean: s.clean, context: false });
  };
  // A picture without the land around it is also what the country's outline is made from.
  const alone = new Map();
  for (let i = 0; i < targets.length; i += 8) {
    await Promise.all(targets.slice(i, i + 8).map(async (l) => {
      const s = shapes[l.country] ?? {};
      const png = await renderPicture(l.country, {
        leaveOut: s.leaveOut,
        rotate: s.centre,
        fine: s.fine,
        clean: s.clean,
        context: l.part < 3,
      });
      if (l.part >= 3) alone.set(l.country, png);
      writeIfChanged(path.join(picturesDir, `${l.country}.png`), png);
    }));
  }
  if (!only) {
    prune(picturesDir, new Set(all.map((l) => `${l.country}.png`)));
    // What the pictures must show, checked on the shapes they were drawn from.
    const pictureErrors = [
      ...lakeFactProblems(all.map((l) => l.country), facts, lakeNotes.inFacts, (k) => silhouette(k, shapes[k] ?? {})),
      ...coarseProblems(all.map((l) => l.country), shapes),
    ];
    if (pictureErrors.length) throw new Error(`pictures:\n  ${pictureErrors.join('\n  ')}`);

    // The answer card's locator for every level and outline for every answer.
    const locatorsDir = path.join(CONTENT_DIR, 'locators');
    const outlinesDir = path.join(CONTENT_DIR, 'outlines');
    const locators = [['world', await renderWorld()]];
    for (const l of all) locators.push([l.country, await renderLocator(l.country)]);
    for (const [k, png] of locators) writeIfChanged(path.join(locatorsDir, `${k}.png`), png);
    prune(locatorsDir, new Set(locators.map(([k]) => `${k}.png`)));
    let outlineBytes = 0;
    for (let i = 0; i < used.length; i += 8) {
      await Promise.all(used.slice(i, i + 8).map(async (k) => {
        const png = await outlineFromPicture(alone.get(k) ?? await drawAlone(k));
        outlineBytes += png.length;
        writeIfChanged(path.join(outlinesDir, `${k}.png`), png);
      }));
    }
    prune(outlinesDir, new Set(used.map((k) => `${k}.png`)));
    const kb = (n) => `${Math.round(n / 1024)} KiB`;
    console.log(`locators: ${locators.length} files, ${kb(locators.reduce((t, [, p]) => t + p.length, 0))}; outlines: ${used.length} files, ${kb(outlineBytes)}`);
  }

  const tables = new Map();
  for (const { code } of LANGS) {
    const countryNames = {};
    for (const k of used) countryNames[k] = displayName(k, code);
    const answers = {};
    for (const l of all) answers[l.country] = facts[l.country][code];
    const parts = new Map(partTexts.order.map((k) => {
      const t = partTexts.texts[k]?.[code];
      if (t === undefined) throw new Error(`parts.json: no ${code} text for "${k}"`);
      return [k, t];
    }));
    tables.set(code, new Map([
      ['countries', sortedMap(countryNames)],
      ['answers', sortedMap(answers)],
      ['parts', parts],
    ]));
  }
  // Every name and text follows its language's rules before any is written.
  const nameErrors = nameProblems(tables, names.rules, used);
  if (nameErrors.length) throw new Error(`names and texts:\n  ${nameErrors.join('\n  ')}`);
  for (const { file, code } of LANGS) updateTable(path.join(ASSETS_DIR, 'Localization', file), tables.get(code));

  // After the tables: the fonts keep every character any section of them uses.
  if (!only) {
    const sizes = await buildFonts(LANGS.map(({ file }) => path.join(ASSETS_DIR, 'Localization', file)), writeIfChanged);
    console.log(`fonts: ${sizes.join(', ')}`);
    buildLicenses(writeIfChanged);
  }

  // One star per level: part k opens at 12k stars, before the earlier parts'
  // 16k levels are all solved, so stars alone reach the end.
  const starsLevel = levels.parts.map((_, k) => 12 * k);
  writeIfChanged(path.join(TOOL_DIR, 'out', 'stars_level.json'), `{\n  "starsLevel": ${JSON.stringify(starsLevel).replaceAll(',', ', ')}\n}\n`);

  if (!only) await buildUi();
  if (wantSheet) await writeSheets(catalogue, used);
  const counts = [1, 2, 3, 4].map((n) => buttons.filter((b) => b === n).length);
  console.log(`${all.length} levels, ${used.length} countries, right answer per button ${counts.join('/')}`);
}

main().catch((e) => {
  console.error(e.message ?? e);
  process.exit(1);
});
