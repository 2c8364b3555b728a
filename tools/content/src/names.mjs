// The naming and typography rules of each language, checked over every text
// of the three sections the pipeline writes. The rules are in the README; the
// data they need (names a rule retires, phrases that are not country names,
// the quote marks) is in names.json under "rules".
import countries from 'i18n-iso-countries';

// A whole word or phrase: no letter right before or after it (\b knows no Cyrillic).
const whole = (pattern) => new RegExp(`(?<!\\p{L})(?:${pattern})(?!\\p{L})`, 'gu');
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Each text of a table with where it sits, e.g. ["answers.OMN", "..."].
function textsOf(table) {
  const out = [];
  for (const [section, entries] of table) for (const [key, text] of entries) out.push([`${section}.${key}`, text]);
  return out;
}

// tables: Map lang -> Map section -> Map key -> text (as written to the files).
// rules: names.json "rules". used: the alpha-3 codes shown on buttons.
export function nameProblems(tables, rules, used) {
  const problems = [];
  for (const [lang, table] of tables) {
    const rule = rules[lang];
    const buttons = table.get('countries');
    const say = (where, text) => problems.push(`${lang} ${where}: ${text}`);

    // Typography: one kind of quote marks and the typographic apostrophe.
    const { quotes: [open, close] } = rule;
    const allowedQuotes = new Set([open, close]);
    for (const [where, text] of textsOf(table)) {
      if (/['"]/.test(text)) say(where, `a straight quote or apostrophe in "${text}"; ${lang} writes ${open}…${close} and ’`);
      for (const ch of text.match(/[«»“”„‘‚‹›]/g) ?? []) if (!allowedQuotes.has(ch)) say(where, `"${ch}" in "${text}"; ${lang} quotes with ${open}…${close}`);
      if (/\s-\s/.test(text)) say(where, `a hyphen used as a dash in "${text}"`);
    }

    // Names the rule retires, in any form (the patterns cover inflections).
    for (const [pattern, instead] of Object.entries(rule.retired)) {
      const re = whole(pattern);
      for (const [where, text] of textsOf(table)) {
        for (const m of text.matchAll(re)) say(where, `"${m[0]}": the rule names it ${instead}`);
      }
    }

    // Facts and part texts call a country by its button name: after the
    // button names and the phrases that only look like names (rivers, lakes)
    // are blanked out, no other name of a country shown may be left.
    const keep = [...buttons.values(), ...(rule.notCountry ?? [])].sort((a, b) => b.length - a.length);
    const blank = whole(keep.map(escape).join('|'));
    const others = [];
    for (const k of used) {
      const own = buttons.get(k);
      for (const n of countries.getName(k, lang, { select: 'all' }) ?? []) {
        if (n !== own && !keep.includes(n)) others.push([n, own]);
      }
    }
    for (const [where, text] of textsOf(table)) {
      if (where.startsWith('countries.')) continue;
      const rest = text.replace(blank, (m) => ' '.repeat(m.length));
      for (const [n, own] of others) {
        for (const m of rest.matchAll(whole(escape(n)))) say(where, `"${m[0]}" where the button says ${own}`);
      }
    }

    // Abbreviations on buttons only where the rule lists them.
    for (const [key, name] of buttons) {
      for (const m of name.match(/\p{Lu}{2,}/gu) ?? []) {
        if (!(rule.abbreviations ?? []).includes(m)) say(`countries.${key}`, `the abbreviation ${m} in "${name}"`);
      }
    }
  }
  return problems;
}
