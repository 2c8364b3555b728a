// The browser build's assets in two downloads: what the first screens need, packed by the
// compiler's file packager, and the sounds and the levels' pictures and flags, fetched behind the
// title (a sound still on its way starts once it is in, as one still loading does).
//   node split_assets.mjs ASSETS-FOLDER OUT-FOLDER
// writes OUT/first/ (a copy of the assets without the later files, its fonts cut to what the
// game's languages use), OUT/geoquiz-pictures.data
// (the later files one after another: the sounds, then the pictures in the order the parts come,
// so the first part's arrive first)
// and OUT/pictures.json, their names and sizes in that order. A file the scene data names itself
// stays in the first download: the scene is checked and drawn before anything else arrives.
// Every picture of both downloads is stored as lossless WebP where that is smaller, under its
// PNG name (the image loader knows a format by its first bytes): the same pixels in a fifth
// less. The encodings are kept in OUT/../webp-cache by the PNG's digest, as they take a while.
import { execFile, execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, join, relative } from "node:path";
import { promisify } from "node:util";

const [assets, out] = process.argv.slice(2);
if (!assets || !out) {
  console.error("usage: node split_assets.mjs ASSETS-FOLDER OUT-FOLDER");
  process.exit(2);
}

function files(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap(e =>
    e.isDirectory() ? files(join(dir, e.name)) : e.isFile() ? [join(dir, e.name)] : []);
}

const named = new Set();
for (const f of files(join(assets, "scene")).filter(f => f.endsWith(".json")))
  for (const m of readFileSync(f, "utf8").matchAll(/"(content\/[^"]+\.png)"/g)) named.add(m[1]);

const catalogue = JSON.parse(readFileSync(join(assets, "content", "catalogue.json"), "utf8"));
const later = files(join(assets, "sounds")).map(f => relative(assets, f)).sort();
const add = name => {
  const path = `content/${name}`;
  if (!named.has(path) && !later.includes(path)) later.push(path);
};
for (const part of catalogue.parts)
  for (const level of part.levels) {
    add(level.picture);
    for (const f of level.flags) add(f);
    add(level.flagOfTrueAnswer);
    // The answer card's map layer and outlines, with the part they teach.
    add(`locators/${level.afterAnswer}.png`);
    for (const c of level.answers) add(`outlines/${c}.png`);
  }
// Pictures in the folders that no level names would otherwise be missing from the browser.
for (const f of files(assets).map(f => relative(assets, f)).sort())
  if (/^content\/(pictures|flags|locators|outlines)\/[^/]+\.png$/.test(f) && !named.has(f) && !later.includes(f)) later.push(f);

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
const skip = new Set(later);
cpSync(assets, join(out, "first"), { recursive: true, filter: src => !skip.has(relative(assets, src)) });
// The fonts cut to the scripts of the game's three languages (Latin with its accents, Cyrillic,
// the punctuation and signs they use): the outlines of what is kept are the originals', so the
// text is drawn as on the desktop, with a third less to download. Without their hinting
// instructions: the game's light hinting is the auto-hinter's, and the browser's FreeType has
// no interpreter for them (scripts/web). The licence (SIL Open Font License 1.1) allows it;
// assets/CREDITS.md says so.
const keep = "U+0020-007E,U+00A0-017F,U+0218-021B,U+0400-045F,U+2010-2027,U+20AC,U+2116";
const python = ["python3", "/usr/bin/python3"].find(p => {
  try { execFileSync(p, ["-c", "import fontTools.subset"], { stdio: "ignore" }); return true; } catch { return false; }
});
if (!python) {
  console.error("split_assets: cutting the fonts needs Python's fontTools (Debian: python3-fonttools)");
  process.exit(1);
}
for (const font of files(join(assets, "fonts")).filter(f => f.endsWith(".ttf")))
  execFileSync(python, ["-m", "fontTools.subset", font, `--unicodes=${keep}`, "--layout-features=*", "--glyph-names", "--no-hinting",
                        "--name-IDs=*", "--notdef-outline", `--output-file=${join(out, "first", relative(assets, font))}`]);

// Lossless and exact (the colour of a fully transparent pixel kept too), at the encoder's
// slowest and smallest; the browser suite decodes each back and compares it with its PNG.
const webpArgs = ["-quiet", "-lossless", "-exact", "-z", "9", "-metadata", "none"];
const cwebp = ["cwebp", "/usr/bin/cwebp"].find(p => {
  try { execFileSync(p, ["-version"], { stdio: "ignore" }); return true; } catch { return false; }
});
if (!cwebp) {
  console.error("split_assets: the browser's pictures need cwebp (Debian: webp)");
  process.exit(1);
}
const cache = join(dirname(out), "webp-cache");
mkdirSync(cache, { recursive: true });
const run = promisify(execFile);
// Whether the game takes a picture for one with transparency: it decodes an opaque one to an
// opaque format, which the renderer blends differently in the last bit. A PNG says so in its
// chunks (a colour type with alpha; a tRNS chunk, unless it is a palette's and every entry is
// opaque), the encoder's WebP by its pixels: a PNG that says so without using it stays a PNG.
function pngSaysAlpha(b) {
  const type = b[25];
  if (type === 4 || type === 6) return true;
  for (let at = 8; at + 8 <= b.length;) {
    const length = b.readUInt32BE(at), name = b.toString("latin1", at + 4, at + 8);
    if (name === "tRNS") return type !== 3 || b.subarray(at + 8, at + 8 + length).some(a => a !== 255);
    if (name === "IDAT") return false;
    at += 12 + length;
  }
  return false;
}
function webpHasAlpha(b) {
  const chunk = b.toString("latin1", 12, 16);
  if (chunk === "VP8X") return (b[20] & 0x10) !== 0;
  if (chunk === "VP8L") return ((b.readUInt32LE(21) >>> 28) & 1) === 1;
  return false;
}
async function smallest(png) {
  const bytes = readFileSync(png);
  const key = createHash("sha256").update(webpArgs.join(" ")).update(bytes).digest("hex");
  const kept = join(cache, `${key}.webp`);
  if (!existsSync(kept)) {
    await run(cwebp, [...webpArgs, png, "-o", `${kept}.part`]);
    renameSync(`${kept}.part`, kept);
  }
  const webp = readFileSync(kept);
  return webp.length < bytes.length && webpHasAlpha(webp) === pngSaysAlpha(bytes) ? webp : bytes;
}
async function each(items, f) {  // a few at a time: the encoder is slow and single-threaded
  const results = new Array(items.length);
  let next = 0;
  const worker = async () => { while (next < items.length) { const i = next++; results[i] = await f(items[i]); } };
  await Promise.all(Array.from({ length: Math.min(4, availableParallelism()) }, worker));
  return results;
}

const firstPictures = files(join(out, "first")).filter(f => f.endsWith(".png"));
for (const [i, bytes] of (await each(firstPictures, smallest)).entries()) writeFileSync(firstPictures[i], bytes);
const contents = await each(later, name => (name.endsWith(".png") ? smallest(join(assets, name)) : readFileSync(join(assets, name))));
const index = later.map((name, i) => [name, contents[i].length]);
writeFileSync(join(out, "geoquiz-pictures.data"), Buffer.concat(contents));
writeFileSync(join(out, "pictures.json"), JSON.stringify(index) + "\n");
