// Read-modify-write of the string tables. Other sections belong to other people,
// so the file is parsed into Maps (JS objects would reorder numeric keys) and
// only our sections are replaced.
import fs from 'node:fs';
import { writeIfChanged } from './common.mjs';

export function parseOrdered(text) {
  let i = 0;
  const ws = () => {
    while (i < text.length && ' \t\r\n'.includes(text[i])) i++;
  };
  const fail = (what) => {
    throw new Error(`bad JSON at offset ${i}: expected ${what}`);
  };
  const value = () => {
    ws();
    const c = text[i];
    if (c === '{') {
      i++;
      const m = new Map();
      ws();
      if (text[i] === '}') { i++; return m; }
      for (;;) {
        ws();
        if (text[i] !== '"') fail('key');
        const k = string();
        ws();
        if (text[i++] !== ':') fail(':');
        m.set(k, value());
        ws();
        const d = text[i++];
        if (d === '}') return m;
        if (d !== ',') fail(', or }');
      }
    }
    if (c === '[') {
      i++;
      const a = [];
      ws();
      if (text[i] === ']') { i++; return a; }
      for (;;) {
        a.push(value());
        ws();
        const d = text[i++];
        if (d === ']') return a;
        if (d !== ',') fail(', or ]');
      }
    }
    if (c === '"') return string();
    const m = /^(-?\d+(\.\d+)?([eE][+-]?\d+)?|true|false|null)/.exec(text.slice(i, i + 64));
    if (!m) fail('value');
    i += m[0].length;
    return JSON.parse(m[0]);
  };
  const string = () => {
    const start = i++;
    while (text[i] !== '"') {
      if (i >= text.length) fail('"');
      i += text[i] === '\\' ? 2 : 1;
    }
    i++;
    return JSON.parse(text.slice(start, i));
  };
  const v = value();
  ws();
  if (i !== text.length) fail('end of input');
  return v;
}

export function stringifyOrdered(v, indent = '') {
  const inner = `${indent}  `;
  if (v instanceof Map) {
    if (v.size === 0) return '{}';
    const rows = [...v].map(([k, x]) => `${inner}${JSON.stringify(k)}: ${stringifyOrdered(x, inner)}`);
    return `{\n${rows.join(',\n')}\n${indent}}`;
  }
  if (Array.isArray(v)) {
    if (v.length === 0) return '[]';
    return `[\n${v.map((x) => inner + stringifyOrdered(x, inner)).join(',\n')}\n${indent}]`;
  }
  if (v !== null && typeof v === 'object') return stringifyOrdered(new Map(Object.entries(v)), indent);
  return JSON.stringify(v);
}

// sections: Map of section name -> Map of key -> text, in the order to write.
export function updateTable(file, sections) {
  const table = fs.existsSync(file) ? parseOrdered(fs.readFileSync(file, 'utf8')) : new Map();
  if (!(table instanceof Map)) throw new Error(`${file}: top level is not an object`);
  for (const [name, entries] of sections) table.set(name, entries);
  return writeIfChanged(file, `${stringifyOrdered(table)}\n`);
}
