// Give-aways: a level whose right answer has a trait that its distractors
// lack lets a player rule them out without knowing the shape. For the traits
// a picture or a map sense shows (an island state, a landlocked state, the
// continent) every level must hold at least two distractors that share each
// trait the answer has (or as many as the answer's region holds, at least
// one: the Americas have only two landlocked states), and all its countries lie on one
// continent. Within a part no two levels may show the same four countries.
// The traits come from world-countries (used for checking, never shipped),
// with the overrides levels.json gives in "traits".
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

export const MIN_SHARING = 2;

export function traitsOf(iso3, world, overrides = {}) {
  const c = world.get(iso3);
  if (!c) throw new Error(`no data on ${iso3} in world-countries`);
  // An island state: all of it on islands. No land border says so, except
  // where the override names states that share an island with another
  // (Haiti, Ireland) or a continent that has no land border (Australia).
  const island = (overrides.island ?? []).includes(iso3) || (c.borders.length === 0 && !(overrides.notIsland ?? []).includes(iso3));
  return { island, landlocked: c.landlocked, continent: c.region };
}

export function loadWorld() {
  return new Map(require('world-countries').map((c) => [c.cca3, c]));
}

export function distractorProblems(parts, world, overrides, regions) {
  const problems = [];
  const available = (iso3, region, trait) => (regions[region] ?? [])
    .filter((k) => k !== iso3 && traitsOf(k, world, overrides)[trait]).length;
  parts.forEach((part, pi) => {
    const sets = new Map();
    for (const l of part.levels) {
      const where = `part ${pi + 1} ${l.country}`;
      const t = traitsOf(l.country, world, overrides);
      const others = l.distractors.map((d) => [d, traitsOf(d, world, overrides)]);
      for (const trait of ['island', 'landlocked']) {
        if (!t[trait]) continue;
        const sharing = others.filter(([, o]) => o[trait]).map(([d]) => d);
        // At least one always: an answer alone with its trait gives itself away.
        if (sharing.length < Math.max(1, Math.min(MIN_SHARING, available(l.country, l.region, trait)))) {
          problems.push(`${where}: the answer is ${trait === 'island' ? 'an island state' : 'landlocked'}, and of its distractors only ${sharing.length ? sharing.join(', ') : 'none'} ${sharing.length === 1 ? 'is' : 'are'}`);
        }
      }
      for (const [d, o] of others) {
        if (o.continent !== t.continent) problems.push(`${where}: ${d} is in ${o.continent}, the answer in ${t.continent}`);
      }
      const key = [l.country, ...l.distractors].sort().join(' ');
      if (sets.has(key)) problems.push(`${where}: the same four countries as ${sets.get(key)}'s level`);
      else sets.set(key, l.country);
    }
  });
  return problems;
}
