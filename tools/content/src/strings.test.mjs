// The string tables are shared with other writers: our update must leave their
// sections untouched, key order included (JS objects would sort numeric keys).
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseOrdered, updateTable } from './strings.mjs';

const ours = () => new Map([['countries', new Map([['FRA', 'França'], ['AUT', 'Áustria']])]]);

test('keeps foreign sections and their key order, replaces ours', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'strings-'));
  const file = path.join(dir, 'PORT.json');
  fs.writeFileSync(file, '{"popups": {"b": "x", "10": "dez", "2": "dois", "q": "\\"aspas\\" \\u00e9"},\n "countries": {"OLD": "x"}, "ad": {"n": [1, 2.5, true, null]}}');
  assert.equal(updateTable(file, ours()), true);
  const text = fs.readFileSync(file, 'utf8');
  assert.ok(text.endsWith('}\n'));
  assert.ok(text.includes('"q": "\\"aspas\\" é"'), 'non-ASCII written unescaped');
  const t = parseOrdered(text);
  assert.deepEqual([...t.keys()], ['popups', 'countries', 'ad']);
  assert.deepEqual([...t.get('popups').keys()], ['b', '10', '2', 'q']);
  assert.deepEqual([...t.get('countries')], [['FRA', 'França'], ['AUT', 'Áustria']]);
  assert.deepEqual(t.get('ad').get('n'), [1, 2.5, true, null]);
  assert.equal(updateTable(file, ours()), false, 'second run writes nothing');
});

test('creates a missing table with just our sections', () => {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'strings-')), 'EN.json');
  updateTable(file, ours());
  assert.deepEqual([...parseOrdered(fs.readFileSync(file, 'utf8')).keys()], ['countries']);
});

test('refuses broken JSON instead of overwriting it', () => {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'strings-')), 'RU.json');
  fs.writeFileSync(file, '{"popups": {"a": "b",}');
  assert.throws(() => updateTable(file, ours()), /bad JSON/);
  assert.equal(fs.readFileSync(file, 'utf8'), '{"popups": {"a": "b",}');
});
