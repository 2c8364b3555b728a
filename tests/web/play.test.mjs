// The browser build played in headless Chromium by real pointer events: the policy, a part and
// a level, a reload that must keep the progress, and the title compared with the desktop build's.
// Needs GEOQUIZ_SITE (the built page's folder) and GEOQUIZ_BINARY (the desktop game).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { chromiumArgs, serve, until } from "./support.mjs";
import { PNG } from "pngjs";

const site = process.env.GEOQUIZ_SITE;
const desktop = process.env.GEOQUIZ_BINARY;
const chromium = process.env.CHROMIUM ?? "/usr/bin/chromium";
// The canvas drawn one to one: a 1080 x 1920 page holds it without bars.
const viewport = { width: 1080, height: 1920, deviceScaleFactor: 1, hasTouch: true };

let server, base, browser, page, scratch;

before(async () => {
  assert.ok(site && desktop, "GEOQUIZ_SITE and GEOQUIZ_BINARY must be set");
  scratch = mkdtempSync(join(tmpdir(), "geoquiz-web-"));
  ({ server, base } = await serve(site));
  browser = await puppeteer.launch({
    executablePath: chromium, headless: true, userDataDir: join(scratch, "profile"),
    args: chromiumArgs,
  });
  page = await browser.newPage();
  await page.setViewport(viewport);
  page.on("pageerror", e => console.error("page error:", e.message));
});

after(async () => {
  await browser?.close();
  server?.kill();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const dump = () => page.evaluate(() => window.geoquiz.dump());


async function open() {
  await page.goto(base, { waitUntil: "load" });
  return until("the game's first frames", async () =>
    page.evaluate(() => typeof Module !== "undefined" && Module.calledRun && window.geoquiz.dump()));
}

// A real click (or a touch, as on a phone) at the object's centre, once it has held still for a
// few frames (screens slide in).
async function tap(path, { touch = false } = {}) {
  let last = null;
  const box = await until(`${path} to show and settle`, async () => {
    const b = await page.evaluate(p => window.geoquiz.box(p), path);
    const settled = b && last && b.x === last.x && b.y === last.y && b.w === last.w;
    last = b;
    if (!settled) await new Promise(r => setTimeout(r, 150));
    return settled && b;
  });
  if (touch) await page.touchscreen.tap(box.x + box.w / 2, box.y + box.h / 2);
  else await page.mouse.click(box.x + box.w / 2, box.y + box.h / 2, { delay: 50 });
}

const onScreen = name => until(`the ${name} screen`, async () => (await dump()).game.screen === name && true);

test("title, policy, a part and a level by clicks and a touch; a reload keeps the progress", async () => {
  let d = await open();
  assert.equal(d.store.Policy, undefined, "a fresh browser has no progress");
  await tap("Popups/Policy/Panel/OK Button");
  await until("the policy to be accepted", async () => (await dump()).store.Policy === 1);
  await tap("Down Panel/Start Button");
  await onScreen("parts");
  await tap("Parts List/Content/Part 1", { touch: true });
  await onScreen("levels");
  await tap("Levels Panel/Level 1");
  await onScreen("level");
  d = await dump();
  const kept = d.store;
  // The page saves to browser storage after each change; give the last copy time to end.
  await until("the files to reach browser storage", () => page.evaluate(() => window.geoquiz.synced > 0));
  await new Promise(r => setTimeout(r, 300));
  // Writes have paused: the log has been folded into the file, and no journal is left.
  const files = await page.evaluate(() => Object.fromEntries(
    FS.readdir("/data/geoquiz").filter(f => f[0] !== ".").map(f => [f, FS.stat(`/data/geoquiz/${f}`).size])));
  assert.equal(files["preferences.sqlite3-wal"] ?? 0, 0, JSON.stringify(files));
  assert.equal(files["preferences.journal"], undefined);

  d = await open();
  assert.deepEqual(d.store, kept);
  assert.equal(d.game.screen, "title");
  assert.ok(!d.visible.includes("Popups/Policy/Panel/OK Button"), "the policy is not asked again");
});

test("a phone's dense screen: drawn at its own density, a touch lands where it is aimed", async () => {
  const fresh = await browser.createBrowserContext();
  const p = await fresh.newPage();
  // Landscape as well, so the game's canvas sits between the bars it draws in the page-filling element.
  await p.setViewport({ width: 800, height: 600, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  await p.goto(base, { waitUntil: "load" });
  await until("the game's first frames", () => p.evaluate(() => typeof Module !== "undefined" && Module.calledRun && window.geoquiz.dump()));
  const size = await p.evaluate(() => {
    const c = Module.canvas, r = c.getBoundingClientRect();
    return { w: c.width, h: c.height, cssW: r.width, cssH: r.height, left: r.left };
  });
  assert.deepEqual([size.cssW, size.cssH, size.left], [800, 600, 0], JSON.stringify(size));
  assert.ok(Math.abs(size.w - 3 * size.cssW) <= 3 && Math.abs(size.h - 3 * size.cssH) <= 3, JSON.stringify(size));
  await new Promise(r => setTimeout(r, 1500));
  const b = await p.evaluate(() => window.geoquiz.box("Popups/Policy/Panel/OK Button"));
  await p.touchscreen.tap(b.x + b.w / 2, b.y + b.h / 2);
  await until("the policy to be accepted", async () => (await p.evaluate(() => window.geoquiz.dump())).store.Policy === 1);
  await fresh.close();
});

// Share of pixels that differ by more than `threshold` in some channel.
function differing(a, b, threshold = 48) {
  assert.equal(a.width, b.width);
  assert.equal(a.height, b.height);
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4)
    for (let c = 0; c < 3; ++c)
      if (Math.abs(a.data[i + c] - b.data[i + c]) > threshold) { ++n; break; }
  return n / (a.width * a.height);
}

test("the title looks as on the desktop", async () => {
  // Both fresh, both after the opening animations: the title under the policy popup.
  const data = join(scratch, "desktop-data"), file = join(scratch, "desktop.png"), script = join(scratch, "shot.txt");
  execFileSync("sh", ["-c", `printf 'wait 3\\nscreenshot %s\\n' "$1" > "$2"`, "sh", file, script]);
  execFileSync(desktop, ["--headless", "--script", script, "--data-dir", data, "--offline", "--seed", "1"],
               { stdio: "inherit" });
  const ours = PNG.sync.read(readFileSync(file));

  const fresh = await browser.createBrowserContext();
  const p = await fresh.newPage();
  await p.setViewport(viewport);
  await p.goto(`${base}?online=0&seed=1`, { waitUntil: "load" });
  await until("the game's first frames", () => p.evaluate(() => typeof Module !== "undefined" && Module.calledRun));
  await new Promise(r => setTimeout(r, 3500));
  const shot = PNG.sync.read(Buffer.from(await p.screenshot({ type: "png" })));
  await fresh.close();

  const share = differing(ours, shot);
  console.log(`# title: ${(share * 100).toFixed(3)}% of the pixels differ from the desktop build`);
  assert.ok(share < 0.02, `${(share * 100).toFixed(2)}% of the pixels differ`);
});

test("a script given in the page's address plays as on the desktop", async () => {
  const script = [
    "wait 0.5", 'tap "Popups/Policy/Panel/OK Button"', "wait 0.5", 'tap "Down Panel/Start Button"', "wait 0.6",
    'tap "Parts List/Content/Part 1"', "wait 0.6", 'expect-visible "Levels Panel/Level 1"', "dump DUMP",
  ].join("\n");
  const data = join(scratch, "script-data"), file = join(scratch, "script.txt"), out = join(scratch, "desktop.json");
  execFileSync("sh", ["-c", 'printf "%s\\n" "$1" > "$2"', "sh", script.replace("DUMP", out), file]);
  execFileSync(desktop, ["--headless", "--script", file, "--data-dir", data, "--offline", "--seed", "7"],
               { stdio: "inherit" });
  const want = JSON.parse(readFileSync(out, "utf8"));

  const fresh = await browser.createBrowserContext();
  const p = await fresh.newPage();
  await p.setViewport(viewport);
  const address = "data:text/plain," + encodeURIComponent(script.replace("DUMP", "/dump.json"));
  await p.goto(`${base}?online=0&seed=7&script=${encodeURIComponent(address)}`, { waitUntil: "load" });
  const { rc } = await until("the script to end", () =>
    p.evaluate(() => window.geoquiz?.ended && { rc: window.geoquiz.exitCode }), 60);
  if (rc !== 0) console.error(await p.evaluate(() => window.geoquiz.output.join("\n")));
  const got = JSON.parse(await p.evaluate(() => window.geoquiz.readFile("/dump.json")));
  await fresh.close();
  assert.equal(rc, 0);
  for (const part of ["store", "visible", "texts", "game", "time"]) assert.deepEqual(got[part], want[part], part);
});
