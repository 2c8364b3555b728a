// The pictures the browser downloads are the desktop's pixels: each file of both packages that
// the build stored as WebP decodes (with the webp package's dwebp) to exactly the RGBA of the PNG
// it stands for, every other file is its source's bytes, and no picture of the source is missing.
// Needs GEOQUIZ_SITE (the built page's folder); no browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { PNG } from "pngjs";

const site = process.env.GEOQUIZ_SITE;
const source = new URL("../../assets/", import.meta.url).pathname;
const run = promisify(execFile);

// Every file of the two packages as the page receives them: name (under the assets folder) and bytes.
function served() {
  const out = new Map();
  const js = readFileSync(join(site, "geoquiz.js"), "utf8");
  const first = JSON.parse(js.match(/loadPackage\((\{"files":\[.*?\]).*?\}\)/)[1] + "}");
  const data = readFileSync(join(site, "geoquiz.data"));
  for (const f of first.files) out.set(f.filename.replace(/^\/assets\//, ""), data.subarray(f.start, f.end));
  const later = readFileSync(join(site, "geoquiz-pictures.data"));
  let at = 0;
  for (const [name, size] of JSON.parse(readFileSync(join(site, "sizes.json"), "utf8")).pictures) {
    out.set(name, later.subarray(at, at + size));
    at += size;
  }
  assert.equal(at, later.length, "the pictures list covers the package exactly");
  return out;
}

const isWebp = b => b.length > 12 && b.toString("latin1", 0, 4) === "RIFF" && b.toString("latin1", 8, 12) === "WEBP";

async function webpPixels(bytes) {
  const child = execFile("dwebp", ["-pam", "-o", "-", "--", "-"], { encoding: "buffer", maxBuffer: 1 << 26 });
  const done = new Promise((resolve, reject) => {
    const chunks = [];
    child.stdout.on("data", c => chunks.push(c));
    child.on("error", reject);
    child.on("close", code => (code === 0 ? resolve(Buffer.concat(chunks)) : reject(new Error(`dwebp ended with ${code}`))));
  });
  child.stdin.end(bytes);
  const pam = await done;
  const end = pam.indexOf("ENDHDR\n");
  const header = pam.toString("latin1", 0, end);
  return { width: +header.match(/WIDTH (\d+)/)[1], height: +header.match(/HEIGHT (\d+)/)[1], rgba: pam.subarray(end + 7) };
}

test("each picture of both packages has its PNG's pixels, and none is missing", async () => {
  assert.ok(site, "GEOQUIZ_SITE must be set");
  await run("dwebp", ["-version"]).catch(() => assert.fail("dwebp is needed (Debian: webp)"));
  const files = served();
  const pictures = dir => readdirSync(join(source, dir), { withFileTypes: true }).flatMap(e =>
    e.isDirectory() ? pictures(join(dir, e.name)) : e.name.endsWith(".png") ? [join(dir, e.name)] : []);
  const expected = pictures("content").concat(pictures("ui"));
  for (const name of expected) assert.ok(files.has(name), `${name} is in a package`);

  let webps = 0;
  const names = [...files.keys()].filter(n => n.endsWith(".png"));
  const check = async name => {
    const got = files.get(name), png = readFileSync(join(source, name));
    if (!isWebp(got)) return assert.ok(got.equals(png), `${name}: the source's bytes`);
    ++webps;
    const want = PNG.sync.read(png), have = await webpPixels(got);
    assert.deepEqual([have.width, have.height], [want.width, want.height], `${name}: size`);
    assert.ok(have.rgba.equals(want.data), `${name}: the same RGBA, transparent pixels' colours included`);
  };
  for (let i = 0; i < names.length; i += 8) await Promise.all(names.slice(i, i + 8).map(check));
  // The build stores a picture as WebP only where it is smaller; nearly all are.
  assert.ok(webps > names.length / 2, `${webps} of ${names.length} pictures are WebP`);
  assert.ok(names.every(n => files.get(n).length <= readFileSync(join(source, n)).length), "no picture grew");
});
