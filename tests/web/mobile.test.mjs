// The page on phones and tablets of every shape, played by touch alone in headless Chromium with
// a phone's screen (three pixels to the point): at each shape, upright and on its side, taps
// through the policy, a part and a level, a swipe on the carousel and the back gesture, with a
// screenshot for review. Once: installability as Chromium decides it, an update of the kept version
// beside an open page and offline starts of either version, and a reload in the middle of a level.
// Needs GEOQUIZ_SITE (the built page's folder); screenshots go to GEOQUIZ_SHOTS.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { PNG } from "pngjs";
import { chromiumArgs, serve, settledBox, until } from "./support.mjs";

const site = process.env.GEOQUIZ_SITE;
const shots = process.env.GEOQUIZ_SHOTS ?? (site && join(site, "..", "shots"));
const chromium = process.env.CHROMIUM ?? "/usr/bin/chromium";
const source = new URL("../../", import.meta.url).pathname;

// Upright sizes in CSS pixels; each is played upright and on its side.
const shapes = [
  { name: "9x16", width: 360, height: 640 },     // the canvas's own shape
  { name: "19.5x9", width: 360, height: 780 },   // most phones today
  { name: "21x9", width: 360, height: 840 },     // the tallest
  { name: "3x4", width: 600, height: 800 },      // a tablet
];
const screenOf = (shape, landscape) => ({
  width: landscape ? shape.height : shape.width, height: landscape ? shape.width : shape.height,
  deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: landscape,
});

let browser, scratch;

before(async () => {
  assert.ok(site, "GEOQUIZ_SITE must be set");
  scratch = mkdtempSync(join(tmpdir(), "geoquiz-mobile-"));
  mkdirSync(shots, { recursive: true });
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: chromiumArgs });
});

after(async () => {
  await browser?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A tab with a phone's screen. Every pointer event the page sees is noted, to show that touch
// alone played it (a mouse event would mean the emulation fell back to one).
async function tab(context, address, screen = screenOf(shapes[1], false)) {
  const p = await context.newPage();
  await p.setViewport(screen);
  p.on("pageerror", e => console.error("page error:", e.message));
  await p.evaluateOnNewDocument(() => {
    window.pointers = [];
    for (const type of ["pointerdown", "mousedown", "mouseup", "click"])
      addEventListener(type, e => window.pointers.push(`${type} ${e.pointerType ?? ""}`.trim()), true);
  });
  await p.goto(address, { waitUntil: "load" });
  return p;
}
const dump = p => p.evaluate(() => window.geoquiz.dump());
// The game's first dump; when it does not come, what the page said instead.
const running = p => until("the game's first frames", () =>
  p.evaluate(() => typeof Module !== "undefined" && Module.calledRun && window.geoquiz.dump()), 40).catch(async e => {
  const said = await p.evaluate(() => [window.geoquiz?.failure, window.geoquiz?.panel, document.title]).catch(() => []);
  throw new Error(`${e.message} (the page: ${JSON.stringify(said)})`);
});
const screen = (p, name) => until(`the ${name} screen`, async () => (await dump(p)).game.screen === name);

// The object's settled box, which must lie on the screen: a control off it cannot be touched.
async function boxOnScreen(p, path) {
  const box = await settledBox(p, path);
  const { width, height } = p.viewport();
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.w <= width + 0.5 && box.y + box.h <= height + 0.5,
            `${path} at ${JSON.stringify(box)} lies off the ${width} x ${height} screen`);
  return box;
}
async function touch(p, path) {
  const box = await boxOnScreen(p, path);
  await p.touchscreen.tap(box.x + box.w / 2, box.y + box.h / 2);
}
// A finger drawn across the object's middle, from 80% of its width to 20% (leftwards) or back.
async function swipe(p, path, leftwards) {
  const box = await boxOnScreen(p, path);
  const y = box.y + box.h / 2, from = leftwards ? 0.8 : 0.2, to = leftwards ? 0.2 : 0.8;
  const finger = await p.touchscreen.touchStart(box.x + box.w * from, y);
  for (let i = 1; i <= 8; i++) await finger.move(box.x + box.w * (from + (to - from) * i / 8), y);
  await finger.end();
}
async function throughToLevel(p) {
  await touch(p, "Popups/Policy/Panel/OK Button");
  await until("the policy to be accepted", async () => (await dump(p)).store.Policy === 1);
  await titleToLevel(p);
}
async function titleToLevel(p) {
  await touch(p, "Down Panel/Start Button");
  await screen(p, "parts");
  await touch(p, "Parts List/Content/Part 1");
  await screen(p, "levels");
  await touch(p, "Levels Panel/Level 1");
  await screen(p, "level");
}

for (const shape of shapes)
  for (const landscape of [false, true]) {
    const name = `${shape.name}-${landscape ? "landscape" : "portrait"}`;
    test(`${name}: the policy, a part, a level, a swipe and the back gesture, by touch`, async () => {
      const { server, base } = await serve(site);
      const context = await browser.createBrowserContext();
      try {
        const p = await tab(context, `${base}?online=0&lang=en`, screenOf(shape, landscape));
        await running(p);
        await throughToLevel(p);
        await settledBox(p, "Gameplay/Answers/Answer 1");
        await p.screenshot({ path: join(shots, `${name}.png`) });
        const { lvlID } = (await dump(p)).game;
        await swipe(p, "Gameplay/Carousel/Card Centre", true);
        await until("the carousel to bring the next level", async () => (await dump(p)).game.lvlID === lvlID + 1);
        await screen(p, "level");
        // The back gesture is a step back in the page's history; it walks back through the game.
        // Soon after a touch: the page can put its entry back only within a gesture's activation.
        for (const where of ["levels", "parts"]) {
          await p.goBack();
          await screen(p, where);
        }
        assert.ok(p.url().startsWith(base), p.url());
        const seen = await p.evaluate(() => window.pointers);
        assert.ok(seen.length >= 4 && seen.every(e => e === "pointerdown touch"), seen.join(", "));
      } finally {
        await context.close();
        server.kill();
      }
    });
  }

test("installable as Chromium decides it: manifest fields, PNG icons of 192 and 512, a worker that serves the page", async () => {
  const { server, base } = await serve(site);
  // The browser's own profile: Chromium installs nothing from a private window.
  const context = browser.defaultBrowserContext();
  let p;
  try {
    p = await tab(context, base);
    await running(p);
    await until("the worker to control the page", () => p.evaluate(async () => {
      const r = await navigator.serviceWorker.ready;
      return !!navigator.serviceWorker.controller && r.active && !r.installing && !r.waiting;
    }), 60);
    const cdp = await p.createCDPSession();
    const { url, errors, data } = await cdp.send("Page.getAppManifest");
    assert.deepEqual(errors, []);
    const manifestUrl = new URL(url), m = JSON.parse(data);
    assert.ok(m.name || m.short_name, "a name or a short name");
    assert.ok(["fullscreen", "standalone", "minimal-ui"].includes(m.display), m.display);
    const start = new URL(m.start_url, manifestUrl), scope = new URL(m.scope ?? "./", manifestUrl);
    assert.equal(start.origin, new URL(base).origin);
    assert.ok(start.href.startsWith(scope.href), `${start} within ${scope}`);
    // The icons Chromium asks for: an "any" icon of each size, a PNG whose pixels are that size.
    for (const size of [192, 512]) {
      const icon = m.icons.find(i => i.sizes.split(/\s+/).includes(`${size}x${size}`) &&
                                     (i.purpose ?? "any").split(/\s+/).includes("any"));
      assert.ok(icon, `an icon of ${size}`);
      assert.equal(icon.type, "image/png");
      const response = await fetch(new URL(icon.src, manifestUrl));
      assert.equal(response.headers.get("content-type"), "image/png");
      const png = PNG.sync.read(Buffer.from(await response.arrayBuffer()));
      assert.deepEqual([png.width, png.height], [size, size], icon.src);
    }
    // The worker's fetch handler answers for the page's files: a reload is served from it.
    await cdp.send("Network.enable");
    const fromWorker = new Map();
    cdp.on("Network.responseReceived", e => fromWorker.set(new URL(e.response.url).pathname, e.response.fromServiceWorker));
    await p.reload({ waitUntil: "load" });
    await running(p);
    for (const file of ["/", "/geoquiz.js", "/geoquiz.wasm"]) assert.equal(fromWorker.get(file), true, file);
    // Chromium's own verdict, where this Chromium still gives one.
    const verdict = await cdp.send("Page.getInstallabilityErrors").catch(() => null);
    if (verdict) assert.deepEqual(verdict.installabilityErrors, []);
  } finally {
    await p?.evaluate(async () => { for (const r of await navigator.serviceWorker.getRegistrations()) await r.unregister(); });
    await p?.close();
    server.kill();
  }
});

// A port no one holds now, for a server that must come back on the same origin.
const freePort = () => new Promise(resolve => {
  const s = createServer().listen(0, "127.0.0.1", () => { const { port } = s.address(); s.close(() => resolve(port)); });
});

test("an update: the open page's version serves until no page of it is open, then the new one whole, offline too", async () => {
  const dir = mkdtempSync(join(scratch, "site-"));
  cpSync(site, dir, { recursive: true, filter: f => !f.includes("/reference") });
  const port = await freePort();
  let { server, base } = await serve(dir, port);
  const context = await browser.createBrowserContext();
  // Which build a page came from: its own text, the script its worker gives it and, once the game
  // runs, the script it ran. Never two different ones.
  const build = async p => {
    const seen = await p.evaluate(async () => [
      document.documentElement.outerHTML.match(/<!-- build (\w+) -->/)?.[1] ?? "one",
      (await (await fetch("geoquiz.js")).text()).match(/geoquizBuild = "(\w+)"/)?.[1] ?? "one",
      ...(typeof Module !== "undefined" && Module.calledRun ? [window.geoquizBuild ?? "one"] : [])]);
    assert.ok(seen.every(b => b === seen[0]), `a mix of builds: page, script, running script ${seen}`);
    return seen[0];
  };
  const kept = p => until("one version to be kept whole", () => p.evaluate(async () => {
    const r = await navigator.serviceWorker.ready;
    const names = (await caches.keys()).filter(n => n.startsWith("geoquiz-"));
    return r.active && !r.installing && !r.waiting && names.length === 1 && names;
  }), 60);
  const offlineStart = async () => {
    server.kill();
    const p = await tab(context, "about:blank");
    await p.setOfflineMode(true);
    await p.goto(`${base}?lang=en`, { waitUntil: "load" });
    await running(p);
    const b = await build(p);
    await p.close();
    ({ server } = await serve(dir, port));
    return b;
  };
  try {
    let a = await tab(context, base);
    await running(a);
    const [v1] = await kept(a);
    await a.close();
    assert.equal(await offlineStart(), "one");

    // The next build: its page and its script both changed, then the build's last step again.
    a = await tab(context, base);
    await running(a);
    const index = join(dir, "index.html");
    writeFileSync(index, readFileSync(index, "utf8").replace("</body>", "<!-- build two -->\n</body>"));
    appendFileSync(join(dir, "geoquiz.js"), '\nwindow.geoquizBuild = "two";\n');
    execFileSync("cmake", [`-DSITE=${dir}`, `-DSW_TEMPLATE=${join(source, "web/sw.js")}`, "-P",
                           join(source, "cmake/web_site.cmake")]);
    assert.equal(await a.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      await r.update();
      await new Promise(done => { const t = setInterval(() => r.installing || (clearInterval(t), done()), 100); });
      return !!r.waiting;
    }), true, "the new version waits beside the open page");
    // A second page while the first is open (it says the game is open elsewhere): still the
    // first version, whole.
    const b = await tab(context, base);
    await until("the second page to load", () => b.evaluate(() => window.geoquiz?.panel === "elsewhere"));
    assert.equal(await build(b), "one");
    assert.equal(await build(a), "one");
    await a.close();
    await b.close();

    // No page of it open: the next start is the new version, and only its files are kept.
    const c = await tab(context, base);
    await until("the new version to serve", async () => (await build(c)) === "two" || (await c.reload(), false), 60);
    await running(c);
    const [v2] = await kept(c);
    assert.notEqual(v2, v1);
    await c.close();
    assert.equal(await offlineStart(), "two");
  } finally {
    await context.close();
    server.kill();
  }
});

test("a reload in the middle of a level keeps what was played; the game comes back at the title and the level as left", async () => {
  const { server, base } = await serve(site);
  const context = await browser.createBrowserContext();
  try {
    const p = await tab(context, `${base}?online=0&lang=en`);
    await running(p);
    await throughToLevel(p);
    const { level, healthPoint } = (await dump(p)).game;
    const wrong = level.numberOfTrue === 1 ? 2 : 1;
    await touch(p, `Gameplay/Answers/Answer ${wrong}`);
    await until("the wrong answer to cost a heart", async () => (await dump(p)).game.healthPoint === healthPoint - 1);
    // Once the page's copy has ended: a change still being copied as the page unloads is kept
    // only if the browser lets that copy finish, which it may not.
    await until("the copies to end", () => p.evaluate(() => !window.geoquiz.unsaved()));
    await p.reload({ waitUntil: "load" });
    const d = await running(p);
    await screen(p, "title");
    assert.ok(!d.visible.includes("Popups/Policy/Panel/OK Button"), "the policy is not asked again");
    assert.equal(d.game.healthPoint, healthPoint - 1);
    await titleToLevel(p);
    await until("the wrong answer to be marked again", async () =>
      (await dump(p)).visible.includes(`Gameplay/Answers/Answer ${wrong}/Wrong`));
  } finally {
    await context.close();
    server.kill();
  }
});
