// The page as a phone meets it, in headless Chromium with a phone's screen (touch only, three
// pixels to the point): installing it as Chromium decides, a start with no network after a first
// visit, an update of the kept version (a broken one refused whole), the back gesture, the page
// hidden and shown, and a reload in the middle of a level. The browser runs without the switch
// that lets audio start unasked, as a phone's does. Needs GEOQUIZ_SITE (the built page's folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { PNG } from "pngjs";
import { chromiumArgs, serve, settledBox, until } from "./support.mjs";

const site = process.env.GEOQUIZ_SITE;
const chromium = process.env.CHROMIUM ?? "/usr/bin/chromium";
const phone = { width: 360, height: 640, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const source = new URL("../../", import.meta.url).pathname;

let browser, scratch;

before(async () => {
  assert.ok(site, "GEOQUIZ_SITE must be set");
  scratch = mkdtempSync(join(tmpdir(), "geoquiz-phone-"));
  browser = await puppeteer.launch({
    executablePath: chromium, headless: true,
    args: chromiumArgs.filter(a => !a.startsWith("--autoplay-policy")),
  });
});

after(async () => {
  await browser?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const pause = ms => new Promise(r => setTimeout(r, ms));

// A port no one holds now, for a server that must come back on the same origin.
const freePort = () => new Promise(resolve => {
  const s = createServer().listen(0, "127.0.0.1", () => { const { port } = s.address(); s.close(() => resolve(port)); });
});

// The site's files without their compressed copies (a copy older than its file is not sent).
function copySite() {
  const dir = mkdtempSync(join(scratch, "site-"));
  cpSync(site, dir, { recursive: true, filter: f => !/\.(br|gz)$/.test(f) && !f.includes("/reference") });
  return dir;
}
// What the build does once the page's files are in place: sw.js names the version they make.
const writeWorker = dir => execFileSync("cmake", [`-DSITE=${dir}`, `-DSW_TEMPLATE=${join(source, "web/sw.js")}`,
                                                  "-P", join(source, "cmake/web_offline.cmake")]);
const versionOf = dir => readFileSync(join(dir, "sw.js"), "utf8").match(/const VERSION = "(\w+)"/)[1];

async function tab(context, address, { setup } = {}) {
  const p = await context.newPage();
  await p.setViewport(phone);
  p.on("pageerror", e => console.error("page error:", e.message));
  if (setup) await p.evaluateOnNewDocument(setup);
  await p.goto(address, { waitUntil: "load" });
  return p;
}
const dump = p => p.evaluate(() => window.geoquiz.dump());
const running = p => until("the game's first frames", () =>
  p.evaluate(() => typeof Module !== "undefined" && Module.calledRun && window.geoquiz.dump()), 40);
const screen = async (p, name) => until(`the ${name} screen`, async () => (await dump(p)).game.screen === name);
const shows = async (p, path) => until(`${path} to show`, async () => (await dump(p)).visible.includes(path));

// A finger's tap at the object's centre, once it has held still (screens slide in).
async function touch(p, path) {
  const box = await settledBox(p, path);
  await p.touchscreen.tap(box.x + box.w / 2, box.y + box.h / 2);
}
async function acceptPolicy(p) {
  await touch(p, "Popups/Policy/Panel/OK Button");
  await until("the policy to be accepted", async () => (await dump(p)).store.Policy === 1);
}

// The version the page's worker keeps, once every file is in: the cache names.
const kept = p => until("the game's files to be kept", () => p.evaluate(async () => {
  const r = await navigator.serviceWorker.ready;
  if (!r.active || r.installing || r.waiting) return false;
  const names = (await caches.keys()).filter(n => n.startsWith("geoquiz-"));
  if (names.length !== 1) return false;
  const files = await (await caches.open(names[0])).keys();
  return files.length >= 10 && names;
}), 60);

test("installable as Chromium decides it: the manifest, its icons, a worker controlling the page", async () => {
  const { server, base } = await serve(site);
  // The browser's own profile: Chromium installs nothing from a private window.
  const context = browser.defaultBrowserContext();
  let p;
  try {
    p = await tab(context, base);
    await running(p);
    await kept(p);
    await until("the worker to control the page", () => p.evaluate(() => !!navigator.serviceWorker.controller));
    const cdp = await p.createCDPSession();
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    assert.deepEqual(installabilityErrors, []);
    const { url, errors, data } = await cdp.send("Page.getAppManifest");
    assert.ok(url.endsWith("/manifest.webmanifest"), url);
    assert.deepEqual(errors, []);
    const m = JSON.parse(data);
    assert.equal(m.name, "GeoQuiz");
    assert.equal(m.orientation, "portrait");
    assert.ok(["fullscreen", "standalone"].includes(m.display), m.display);
    assert.match(m.theme_color, /^#[0-9a-f]{6}$/);
    // What phones ask for: 192 and 512, plain and maskable; each file its declared size.
    for (const purpose of ["any", "maskable"])
      for (const size of ["192x192", "512x512"])
        assert.ok(m.icons.some(i => i.sizes === size && i.purpose === purpose), `${purpose} ${size}`);
    for (const icon of m.icons) {
      const png = PNG.sync.read(readFileSync(join(site, icon.src)));
      assert.equal(`${png.width}x${png.height}`, icon.sizes, icon.src);
    }
  } finally {
    await p?.evaluate(async () => { for (const r of await navigator.serviceWorker.getRegistrations()) await r.unregister(); });
    await p?.close();
    server.kill();
  }
});

test("after a first visit the game starts with no network, and behaves as with no connection", async () => {
  const port = await freePort();
  let { server, base } = await serve(site, port);
  const context = await browser.createBrowserContext();
  try {
    const first = await tab(context, base);
    await running(first);
    await kept(first);
    await first.close();
    server.kill();
    server = null;
    const p = await context.newPage();
    await p.setViewport(phone);
    await p.setOfflineMode(true);
    await p.goto(`${base}?lang=en`, { waitUntil: "load" });
    await running(p);
    assert.equal(await p.evaluate(() => navigator.onLine), false);
    // The policy's "more" needs the network: the no-connection notice, and no page opened.
    await touch(p, "Popups/Policy/More/More Button");
    await shows(p, "Popups/Internet Nested");
    assert.deepEqual((await dump(p)).opened_urls, []);
    await touch(p, "Popups/Internet Nested/Close");
    await acceptPolicy(p);
  } finally {
    await context.close();
    server?.kill();
  }
});

test("a new version replaces the kept one whole; one whose files do not match is refused", async () => {
  const dir = copySite();
  const port = await freePort();
  const { server, base } = await serve(dir, port);
  const context = await browser.createBrowserContext();
  const marked = p => p.evaluate(() => document.documentElement.outerHTML.match(/<!-- version (\w+) -->/)?.[1] ?? null);
  const update = p => p.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    await r.update().catch(() => {});
    while (r.installing) await new Promise(done => setTimeout(done, 100));
    return !!r.waiting;
  });
  const indexFile = join(dir, "index.html"), original = readFileSync(indexFile, "utf8");
  const mark = v => writeFileSync(indexFile, original.replace("</body>", `<!-- version ${v} -->\n</body>`));
  try {
    const v1 = versionOf(dir);
    let p = await tab(context, base);
    await running(p);
    assert.deepEqual(await kept(p), [`geoquiz-${v1}`]);

    // The server caught halfway: the worker names a page that is not the one it serves.
    mark("two");
    writeWorker(dir);
    mark("half");
    assert.equal(await update(p), false, "the broken version is not installed");
    assert.deepEqual(await kept(p), [`geoquiz-${v1}`]);
    await p.close();
    p = await tab(context, base);
    await running(p);
    assert.equal(await marked(p), null, "the first version's page, from its kept copy");

    // A whole new version: fetched beside the running game, it serves from the next start.
    mark("three");
    writeWorker(dir);
    const v3 = versionOf(dir);
    assert.notEqual(v3, v1);
    assert.equal(await update(p), true, "installed, waiting for the old page to go");
    assert.equal(await marked(p), null);
    await p.close();
    p = await tab(context, base);
    await until("the new version to serve", async () => (await marked(p)) === "three" || (await p.reload(), false));
    await running(p);
    assert.deepEqual(await kept(p), [`geoquiz-${v3}`], "only the new version is kept");
  } finally {
    await context.close();
    server.kill();
  }
});

test("the back gesture is the back key; it leaves the page only after the game has quit", async () => {
  const { server, base } = await serve(site);
  const context = await browser.createBrowserContext();
  try {
    // Out of the way: the page before the game's, and the phone's vibration call.
    const p = await tab(context, `${base}sw.js`);
    await p.evaluateOnNewDocument(() => {
      window.vibrations = [];
      Object.defineProperty(navigator, "vibrate", { value: ms => (window.vibrations.push(ms), true), configurable: true });
    });
    await p.goto(`${base}?online=0`, { waitUntil: "load" });
    await running(p);
    await acceptPolicy(p);
    await touch(p, "Down Panel/Start Button");
    await screen(p, "parts");
    await touch(p, "Parts List/Content/Part 1");
    await screen(p, "levels");
    const back = async () => { await p.goBack(); await pause(300); };
    await back();
    await screen(p, "parts");
    await back();
    await screen(p, "title");
    assert.ok(p.url().startsWith(base) && !p.url().endsWith("sw.js"), p.url());
    assert.deepEqual(await p.evaluate(() => window.vibrations), [50, 50], "each back vibrates as the key does");
    // At the title the game asks before it quits; back again closes the question.
    await back();
    await settledBox(p, "Popups/Exit/Panel/OK Button");  // open: back closes no popup still opening
    await back();
    await until("the question to close", async () => !(await dump(p)).visible.includes("Popups/Exit/Panel/OK Button"));
    assert.ok(!p.url().endsWith("sw.js"));
    await back();
    await touch(p, "Popups/Exit/Panel/OK Button");
    await until("the page to say the game has ended", () => p.evaluate(() => window.geoquiz.panel === "ended"));
    await back();
    await until("the page to be left", () => p.url().endsWith("sw.js"));
  } finally {
    await context.close();
    server.kill();
  }
});

test("a phone's first touch starts the sound and is a tap; hidden, the game holds still; a reload mid-level keeps it", async () => {
  const { server, base } = await serve(site);
  const context = await browser.createBrowserContext();
  const audio = p => p.evaluate(() => Module.SDL2?.audioContext?.state ?? "none");
  try {
    const p = await tab(context, `${base}?online=0`);
    await running(p);
    await until("the sound to open", async () => (await audio(p)) !== "none");
    // A phone's browser holds a page's audio until the player's first gesture, and a finger's
    // landing is none: the library's own one-time listeners spend themselves on it in vain. This
    // browser is not that strict, so the test spends them first and holds the audio itself.
    await p.evaluate(() => {
      for (const target of [document, Module.canvas])
        for (const type of ["touchstart", "mousedown", "keydown"]) target.dispatchEvent(new Event(type));
      return Module.SDL2.audioContext.suspend();
    });
    await until("the sound to be held", async () => (await audio(p)) === "suspended");
    await acceptPolicy(p);  // the first touch of all: taken by the game
    await until("the sound to run", async () => (await audio(p)) === "running");

    await touch(p, "Down Panel/Start Button");
    await screen(p, "parts");
    await touch(p, "Parts List/Content/Part 1");
    await screen(p, "levels");
    await touch(p, "Levels Panel/Level 1");
    await screen(p, "level");
    const before = (await dump(p)).store;
    await pause(800);
    await touch(p, "Gameplay/Answers/Answer 1");
    const answered = await until("the answer to be kept", async () => {
      const now = (await dump(p)).store;
      return JSON.stringify(now) !== JSON.stringify(before) && now;
    });

    const visibility = v => p.evaluate(state => {
      Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    }, v);
    await visibility("hidden");
    const t = (await dump(p)).time;
    await pause(600);
    assert.equal((await dump(p)).time, t, "the game's clock stands while hidden");
    await visibility("visible");
    await until("the clock to go on", async () => (await dump(p)).time > t);

    // The browser may freeze a hidden page and then discard it: what it had is in storage.
    await p.evaluate(() => document.dispatchEvent(new Event("freeze")));
    await until("the copies to end", () => p.evaluate(() => !window.geoquiz.unsaved()));
    await p.reload({ waitUntil: "load" });
    const d = await running(p);
    for (const [key, value] of Object.entries(answered)) assert.equal(d.store[key], value, key);
  } finally {
    await context.close();
    server.kill();
  }
});
