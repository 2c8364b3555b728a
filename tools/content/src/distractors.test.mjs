// Give-aways planted in a small part: each kind must be found.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { TOOL_DIR, readJson } from './common.mjs';
import { distractorProblems, loadWorld, traitsOf } from './distractors.mjs';

const world = loadWorld();
const levels = readJson(path.join(TOOL_DIR, 'levels.json'));
const run = (list) => distractorProblems([{ levels: list.map(([country, region, distractors]) => ({ country, region, distractors })) }], world, levels.traits, levels.regions);

test('the traits a player can see', () => {
  assert.deepEqual(traitsOf('MLT', world, levels.traits), { island: true, landlocked: false, continent: 'Europe' });
  assert.equal(traitsOf('IRL', world, levels.traits).island, true, 'shares its island, still an island state');
  assert.equal(traitsOf('AUS', world, levels.traits).island, false, 'a continent');
  assert.equal(traitsOf('BOL', world, levels.traits).landlocked, true);
});

test('an answer whose trait too few distractors share is a give-away', () => {
  assert.match(run([['MLT', 'europe', ['CYP', 'SMR', 'AND']]]).join(), /island state, and of its distractors only CYP is/);
  assert.match(run([['BHR', 'west_central_asia', ['QAT', 'KWT', 'LBN']]]).join(), /only none are/, 'the region has no other island: the level cannot be mended, only replaced');
  assert.match(run([['MLI', 'africa', ['BFA', 'MRT', 'GIN']]]).join(), /landlocked, and of its distractors only BFA is/);
  assert.deepEqual(run([['MLI', 'africa', ['BFA', 'NER', 'MRT']]]), []);
  // The Americas hold two landlocked states, so one landlocked distractor is all Bolivia can have.
  assert.deepEqual(run([['BOL', 'americas', ['PRY', 'BRA', 'PER']]]), []);
  assert.match(run([['BOL', 'americas', ['ARG', 'BRA', 'PER']]]).join(), /landlocked/);
});

test('a distractor from another continent, or the same four countries twice in a part', () => {
  assert.match(run([['TUR', 'west_central_asia', ['GRC', 'SYR', 'IRN']]]).join(), /GRC is in Europe/);
  const twice = run([['NLD', 'europe', ['BEL', 'DEU', 'LUX']], ['BEL', 'europe', ['LUX', 'NLD', 'DEU']]]);
  assert.match(twice.join(), /BEL: the same four countries as NLD/);
});
