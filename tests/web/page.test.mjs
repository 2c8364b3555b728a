// What the page does around the game, in headless Chromium: two tabs of one game, browser
// storage that is full, refuses or is missing, downloads that fail or crawl, the levels' pictures
// that come after the title, a script address that cannot be read, quitting, the connection, a
// drag between part cards, and the development server. Each test has browser contexts of its own: empty storage, its own locks.
// Needs GEOQUIZ_SITE (the built page's folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { request } from "node:http";
import { join } from "node:path";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { PNG } from "pngjs";
import puppeteer from "puppeteer-core";
import { chromiumArgs, serve, settledBox, until } from "./support.mjs";

const site = process.env.GEOQUIZ_SITE;
const chromium = process.env.CHROMIUM ?? "/usr/bin/chromium";
const viewport = { width: 540, height: 960, deviceScaleFactor: 1, hasTouch: true };

let server, base, sent, browser;

before(async () => {
  assert.ok(site, "GEOQUIZ_SITE must be set");
  ({ server, base, sent } = await serve(site));
  browser = await puppeteer.launch({
    executablePath: chromium, headless: true,
    args: chromiumArgs,
  });
});

after(async () => {
  await browser?.close();
  server?.kill();
});

const pause = ms => new Promise(r => setTimeout(r, ms));

// A tab of the context at the page's address; `setup` runs in it before the page's own script.
async function tab(context, address = "", { setup, intercept, prepare } = {}) {
  const p = await context.newPage();
  await p.setViewport(viewport);
  if (prepare) await prepare(p);
  p.on("pageerror", e => console.error("page error:", e.message));
  if (setup) await p.evaluateOnNewDocument(setup);
  if (intercept) {
    await p.setRequestInterception(true);
    p.on("request", r => { if (!intercept(r)) r.continue(); });
  }
  await p.goto(base + address, { waitUntil: "load" });
  return p;
}
const dump = p => p.evaluate(() => window.geoquiz.dump());
const running = p => until("the game's first frames", () =>
  p.evaluate(() => typeof Module !== "undefined" && Module.calledRun && window.geoquiz.dump()));
const panel = p => p.evaluate(() => window.geoquiz.panel);
const shown = (p, id) => p.evaluate(i => { const e = document.getElementById(i); return e && !e.hidden && e.textContent; }, id);
// Every change of the game in browser storage (the earlier page has no such hook: a pause).
const saved = async p => {
  await until("the copies to end", () => p.evaluate(() => !(window.geoquiz.unsaved && window.geoquiz.unsaved())));
  await pause(300);
};
// What the page does when the player switches away: the same handler a real hide runs.
const hide = p => p.evaluate(() => {
  Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
  document.dispatchEvent(new Event("visibilitychange"));
});

async function tap(p, path) {
  const box = await settledBox(p, path);
  await p.mouse.click(box.x + box.w / 2, box.y + box.h / 2, { delay: 50 });
}
const onScreen = (p, name) => until(`the ${name} screen`, async () => (await dump(p)).game.screen === name);

async function acceptPolicy(p) {
  await tap(p, "Popups/Policy/Panel/OK Button");
  await until("the policy to be accepted", async () => (await dump(p)).store.Policy === 1);
}
// Progress beyond the policy: the first level of the first part, and an answer (key 1), right
// or wrong, which the store keeps.
async function playIntoALevel(p) {
  await tap(p, "Down Panel/Start Button");
  await onScreen(p, "parts");
  await tap(p, "Parts List/Content/Part 1");
  await onScreen(p, "levels");
  await tap(p, "Levels Panel/Level 1");
  await onScreen(p, "level");
  const before = JSON.stringify((await dump(p)).store);
  await pause(800);
  await p.keyboard.press("1", { delay: 100 });
  return until("the answer to be kept", async () => {
    const now = (await dump(p)).store;
    return JSON.stringify(now) !== before && now;
  });
}
async function storeAtNextStart(context) {
  const p = await tab(context);
  const d = await running(p);
  await p.close();
  return d.store;
}
const noWebLocks = () => { Object.defineProperty(navigator, "locks", { value: undefined, configurable: true }); };

test("a second tab never costs progress, whichever tab is hidden or closed first", async () => {
  for (const locks of [true, false])
    for (const order of [["A", "B"], ["B", "A"]]) {
      const context = await browser.createBrowserContext();
      const tabs = {};
      tabs.A = await tab(context, "?online=0", { setup: locks ? undefined : noWebLocks });
      await running(tabs.A);
      await acceptPolicy(tabs.A);
      await saved(tabs.A);
      tabs.B = await tab(context, "?online=0", { setup: locks ? undefined : noWebLocks });
      let player;
      if (locks) {
        // One game at a time: the second tab says so and does not start its own.
        await until("the second tab to say the game is open elsewhere", async () => (await panel(tabs.B)) === "elsewhere");
        assert.equal(await shown(tabs.B, "panel-text"), "The game is open in another tab.");
        assert.equal(await tabs.B.evaluate(() => typeof Module), "undefined");
        player = tabs.A;
      } else {
        // Without Web Locks the newer tab plays, and the older one steps back once shown again.
        await running(tabs.B);
        await tabs.A.bringToFront();
        await until("the first tab to step back", async () => (await panel(tabs.A)) === "moved");
        player = tabs.B;
      }
      await player.bringToFront();  // a hidden tab gets no frames
      const kept = await playIntoALevel(player);
      await saved(player);
      for (const name of order) await hide(tabs[name]);
      await pause(300);
      for (const name of order) await tabs[name].close();
      assert.deepEqual(await storeAtNextStart(context), kept, `Web Locks ${locks}, closed ${order.join(" then ")}`);
      await context.close();
    }
});

test("a second tab takes the game over: the first stops, copies its last change and stays quiet", async () => {
  const context = await browser.createBrowserContext();
  const a = await tab(context, "?online=0&lang=pt");
  await running(a);
  const b = await tab(context, "?online=0&lang=pt");
  await until("the offer to take over", async () => (await panel(b)) === "elsewhere");
  assert.equal(await shown(b, "panel-text"), "O jogo está aberto em outra aba.");
  // A change in the first tab just before the second takes over goes with it.
  await a.bringToFront();
  await acceptPolicy(a);
  await b.bringToFront();
  await b.click("#panel-button");
  const d = await running(b);
  assert.equal(d.store.Policy, 1);
  await until("the first tab to step back", async () => (await panel(a)) === "moved");
  assert.equal(await a.evaluate(() => window.geoquiz.dump()), null, "its game has ended");
  const kept = await playIntoALevel(b);
  await saved(b);
  await hide(a);
  await pause(300);
  await a.close();
  await b.close();
  assert.deepEqual(await storeAtNextStart(context), kept);

  // And back: the tab that stepped back takes over again from its own panel.
  const c = await tab(context, "?online=0");
  await running(c);
  const e = await tab(context, "?online=0");
  await until("the offer to take over", async () => (await panel(e)) === "elsewhere");
  await e.click("#panel-button");
  await running(e);
  await until("the first tab to step back", async () => (await panel(c)) === "moved");
  await c.bringToFront();
  await c.click("#panel-button");  // reloads, asking for the game
  await running(c);
  await until("the other tab to step back", async () => (await panel(e)) === "moved");
  await context.close();
});

test("a tab that misses the take-over writes nothing after it", async () => {
  const context = await browser.createBrowserContext();
  const a = await tab(context, "?online=0");
  await running(a);
  await acceptPolicy(a);
  await saved(a);
  const b = await tab(context, "?online=0");
  await until("the offer to take over", async () => (await panel(b)) === "elsewhere");
  // The first tab neither answers nor notices that its lock was taken (a page too busy to, or
  // a browser that loses the message): the second takes the game after a wait regardless.
  await a.evaluate(() => { channel.onmessage = null; stepBack = () => {}; });
  await b.click("#panel-button");
  assert.equal((await running(b)).store.Policy, 1);
  const kept = await playIntoALevel(b);
  await saved(b);
  // Its game still runs; what it changes now it must not write over the other tab's progress.
  await a.bringToFront();
  await playIntoALevel(a);
  await until("the first tab's copy to find the other's claim", () => a.evaluate(() => storage.lost));
  assert.equal(await a.evaluate(() => window.geoquiz.synced), 1);
  await a.close();
  await b.close();
  assert.deepEqual(await storeAtNextStart(context), kept);
  await context.close();
});

test("browser storage that is full: the player is told once, and saving is retried until it works", async () => {
  const context = await browser.createBrowserContext();
  const origin = new URL(base).origin;
  let cdp;
  // Before the page opens its storage: the browser's figure of the room left is kept for a while.
  const p = await tab(context, "?online=0", { prepare: async page => {
    cdp = await page.createCDPSession();
    await cdp.send("Storage.overrideQuotaForOrigin", { origin, quotaSize: 1 });
  } });
  await running(p);
  await acceptPolicy(p);
  await until("the notice that progress cannot be saved", () => shown(p, "notice"));
  assert.match(await shown(p, "notice-text"), /Progress could not be saved/);
  await tap(p, "Down Panel/Start Button");  // more changes, more failed copies: still one notice
  await onScreen(p, "parts");
  await pause(1500);
  assert.deepEqual(await p.evaluate(() => window.geoquiz.notices), ["notSaved"]);
  assert.equal(await p.evaluate(() => window.geoquiz.synced), 0);
  await cdp.send("Storage.overrideQuotaForOrigin", { origin });
  await until("a retried copy to succeed", () => p.evaluate(() => window.geoquiz.synced > 0), 40);
  const kept = (await dump(p)).store;
  await saved(p);
  await p.close();
  assert.deepEqual(await storeAtNextStart(context), kept);
  await context.close();
});

test("browser storage that refuses or is missing: the game plays, and says once it cannot save", async () => {
  const cases = [
    { name: "missing", lang: "en", text: /^This browser does not let the game keep its progress/,
      setup: () => { Object.defineProperty(window, "indexedDB", { value: undefined, configurable: true }); } },
    { name: "open throws", lang: "ru", text: /^Этот браузер не даёт игре сохранять прогресс/,
      setup: () => { IDBFactory.prototype.open = () => { throw new DOMException("denied", "SecurityError"); }; } },
    { name: "open fails", lang: "pt", text: /^Este navegador não deixa o jogo guardar o progresso/,
      setup: () => {
        IDBFactory.prototype.open = () => {
          const r = { error: new DOMException("refused", "InvalidStateError") };
          setTimeout(() => r.onerror && r.onerror({ preventDefault() {} }));
          return r;
        };
      } },
  ];
  for (const c of cases) {
    const context = await browser.createBrowserContext();
    const p = await tab(context, `?online=0&lang=${c.lang}`, { setup: c.setup });
    await running(p);
    assert.match(await until("the notice", () => shown(p, "notice-text")), c.text, c.name);
    await acceptPolicy(p);  // it plays on
    await p.click("#notice-ok");
    assert.equal(await shown(p, "notice"), false);
    await pause(500);
    assert.deepEqual(await p.evaluate(() => window.geoquiz.notices), ["noStorage"], c.name);
    await p.close();
    assert.equal((await storeAtNextStart(context)).Policy, undefined, `${c.name}: nothing was saved`);
    await context.close();
  }
});

test("the drawing context made while storage opens is the one the game asks for, and the title is drawn the same", async () => {
  // Storage that takes its time to open: the page makes the context meanwhile.
  const slowStorage = () => {
    const real = indexedDB;
    Object.defineProperty(window, "indexedDB", { configurable: true, value: { open: (...args) => {
      const r = real.open(...args), late = { get result() { return r.result; }, get error() { return r.error; } };
      r.onupgradeneeded = e => late.onupgradeneeded && late.onupgradeneeded(e);
      r.onsuccess = e => setTimeout(() => late.onsuccess && late.onsuccess(e), 700);
      r.onerror = e => late.onerror && late.onerror(e);
      return late;
    } } });
  };
  const shots = [];
  for (const ahead of [true, false]) {
    const context = await browser.createBrowserContext();
    const p = await tab(context, "?online=0&lang=en", {
      setup: ahead ? slowStorage : () => { HTMLCanvasElement.prototype.geoquizWarm = false; } });
    await running(p);
    assert.deepEqual(await p.evaluate(() => [document.getElementById("canvas").geoquizWarm, window.geoquiz.contextMismatch]),
                     [ahead, null], ahead ? "made ahead, as asked for" : "made by the game");
    await pause(1500);
    shots.push(PNG.sync.read(Buffer.from(await p.screenshot({ type: "png" }))));
    await context.close();
  }
  // The software renderer blends a few pixels a level apart from one start to the next; other
  // attributes (antialiasing, alpha) would move every edge.
  let apart = 0;
  for (let i = 0; i < shots[0].data.length; ++i) apart = Math.max(apart, Math.abs(shots[0].data[i] - shots[1].data[i]));
  assert.ok(apart <= 2, `the title as the game's own context draws it (channels up to ${apart} apart)`);
});

test("a download that fails or arrives cut short says what failed and offers a retry", async () => {
  const cut = name => { const b = readFileSync(join(site, name)); return b.subarray(0, b.length >> 1); };
  const cases = [
    { file: "geoquiz.data", answer: { status: 404, body: "" }, detail: /geoquiz\.data: HTTP 404/ },
    { file: "geoquiz.data", answer: { status: 200, body: cut("geoquiz.data") }, detail: /geoquiz\.data: \d+ of \d+ bytes/ },
    { file: "geoquiz.wasm", answer: { status: 200, body: cut("geoquiz.wasm") }, detail: /geoquiz\.wasm: \d+ of \d+ bytes/ },
  ];
  for (const c of cases) {
    const context = await browser.createBrowserContext();
    let broken = true;
    const p = await tab(context, "?online=0", {
      intercept: r => {
        if (!broken || !r.url().endsWith("/" + c.file)) return false;
        r.respond({ ...c.answer, contentType: "application/octet-stream" });
        return true;
      },
    });
    await until(`the failure of ${c.file}`, async () => (await panel(p)) === "failed");
    assert.equal(await shown(p, "panel-text"), "The game could not be loaded.");
    assert.match(await shown(p, "panel-detail"), c.detail);
    broken = false;
    await p.click("#panel-button");
    await running(p);
    await context.close();
  }
});

test("the loading bar counts the code as well as the data, and speaks the player's language", async () => {
  for (const [lang, text] of [["ru", "Загрузка…"], ["pt", "Carregando…"], ["en", "Loading…"]]) {
    const context = await browser.createBrowserContext();
    const held = [];
    const p = await tab(context, `?online=0&lang=${lang}`, {
      intercept: r => (r.url().endsWith("/geoquiz.wasm") ? (held.push(r), true) : false),
    });
    assert.equal(await shown(p, "status"), text);
    await until("the code's request", () => held.length > 0);
    await pause(1500);  // the rest has long arrived
    const width = await p.evaluate(() => parseFloat(document.getElementById("fill").style.width || "0"));
    assert.ok(width > 5 && width < 80, `the bar stands at ${width}% while the code is still to come`);
    for (const r of held) r.continue();
    await running(p);
    await context.close();
  }
});

// A request to the development server as it arrives, without a client's decoding.
const get = (path, headers = {}) => new Promise((resolve, reject) => {
  request(base + path, { headers }, res => {
    const chunks = [];
    res.on("data", c => chunks.push(c));
    res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
  }).on("error", reject).end();
});

test("the development server sends the compressed copy the browser accepts", async () => {
  let plain = 0, sent = 0;
  for (const name of ["geoquiz.js", "geoquiz.wasm", "geoquiz.data"]) {
    const file = readFileSync(join(site, name));
    const br = await get(name, { "Accept-Encoding": "gzip, deflate, br" });
    assert.equal(br.headers["content-encoding"], "br", name);
    assert.match(br.headers.vary ?? "", /Accept-Encoding/);
    assert.ok(brotliDecompressSync(br.body).equals(file), name);
    const gz = await get(name, { "Accept-Encoding": "gzip" });
    assert.equal(gz.headers["content-encoding"], "gzip", name);
    assert.ok(gunzipSync(gz.body).equals(file), name);
    const none = await get(name);
    assert.equal(none.headers["content-encoding"], undefined, name);
    assert.ok(none.body.equals(file), name);
    plain += file.length;
    sent += br.body.length;
  }
  console.log(`# a player downloads ${(sent / 1e6).toFixed(2)} MB of ${(plain / 1e6).toFixed(2)} MB`);
  assert.ok(sent < plain * 0.6);
});

test("a malformed request fails alone: the development server answers 400 and goes on", async () => {
  assert.equal((await get("%E0%A4%A")).status, 400);
  assert.equal((await get("")).status, 200, "the server answers after a malformed request");
});

test("a script address that cannot be read ends the page as the desktop ends: code 2", async () => {
  for (const address of [`${base}no-such-script.txt`, "http://127.0.0.1:9/script.txt"]) {
    const context = await browser.createBrowserContext();
    const p = await tab(context, `?online=0&script=${encodeURIComponent(address)}`);
    const rc = await until("the page to end", () => p.evaluate(() => window.geoquiz.ended && [window.geoquiz.exitCode]));
    assert.deepEqual(rc, [2], address);
    assert.match(await p.evaluate(() => window.geoquiz.output.join("\n")), /cannot read the script/);
    await context.close();
  }
});

test("the canvas takes the keys without a focus ring", async () => {
  const context = await browser.createBrowserContext();
  const p = await tab(context, "?online=0");
  await running(p);
  const focus = await p.evaluate(() => {
    const c = document.getElementById("canvas");
    return { focused: document.activeElement === c, outline: getComputedStyle(c).outlineStyle };
  });
  assert.deepEqual(focus, { focused: true, outline: "none" });
  await context.close();
});

test("quitting says the game has ended and offers another", async () => {
  const context = await browser.createBrowserContext();
  const p = await tab(context, "?online=0");
  await running(p);
  await acceptPolicy(p);
  await pause(1000);  // the popup's closing slide; the back key waits for it
  await p.keyboard.press("Escape", { delay: 100 });
  await tap(p, "Popups/Exit/Panel/OK Button");
  await until("the page to say the game has ended", async () => (await panel(p)) === "ended");
  assert.equal(await shown(p, "panel-text"), "The game has ended.");
  await p.click("#panel-button");
  const d = await running(p);
  assert.equal(d.store.Policy, 1);
  await context.close();
});

test("the connection is the browser's own: offline shows the notice, online opens the policy", async () => {
  const context = await browser.createBrowserContext();
  const p = await tab(context, "", { setup: () => { window.open = () => null; } });
  await running(p);
  await p.setOfflineMode(true);
  await tap(p, "Popups/Policy/More/More Button");
  const d = await until("the no-connection notice", async () => {
    const now = await dump(p);
    return now.visible.includes("Popups/Internet Nested") && now;
  });
  assert.deepEqual(d.opened_urls, []);
  await p.setOfflineMode(false);
  await tap(p, "Popups/Internet Nested/Close");
  await until("the notice to close", async () => !(await dump(p)).visible.includes("Popups/Internet Nested"));
  await tap(p, "Popups/Policy/More/More Button");
  await until("the policy's address to open", async () => (await dump(p)).opened_urls.length === 1);
  await context.close();
});

test("a drag that starts between two part cards scrolls the list", async () => {
  const context = await browser.createBrowserContext();
  const p = await tab(context, "?online=0");
  await running(p);
  await acceptPolicy(p);
  await tap(p, "Down Panel/Start Button");
  await onScreen(p, "parts");
  const box = q => p.evaluate(path => window.geoquiz.box(path), q);
  await pause(800);
  const one = await box("Parts List/Content/Part 1"), two = await box("Parts List/Content/Part 2");
  const x = one.x + one.w / 2, y = (one.y + one.h + two.y) / 2;
  assert.ok(two.y - (one.y + one.h) > 4, "there is a gap");
  await p.mouse.move(x, y);
  await p.mouse.down();
  for (let i = 1; i <= 20; ++i) await p.mouse.move(x, y - 15 * i);
  await p.mouse.up();
  await pause(800);
  const after = await box("Parts List/Content/Part 1");
  assert.ok(after.y < one.y - 100, `Part 1 moved from ${one.y} to ${after?.y}`);
  await context.close();
});

// ---- The loader: the title waits for the first package only; the levels' pictures follow.
const pictures = p => p.evaluate(() => window.geoquiz.pictures());
const fileBytes = (p, path) => p.evaluate(f => window.geoquiz.readBytes(f).length, `/assets/${path}`);
async function toParts(p) {
  await acceptPolicy(p);
  await tap(p, "Down Panel/Start Button");
  await onScreen(p, "parts");
}

test("a part tapped before its pictures are in waits, pulsing, and opens once they are; a failed download is tried again", async () => {
  const cases = [
    { name: "still on its way", answer: null },
    { name: "refused twice", answer: { status: 503, body: "" }, notice: "The levels' pictures could not be loaded yet. The game keeps trying." },
  ];
  for (const c of cases) {
    const context = await browser.createBrowserContext();
    let holding = true;
    const held = [];
    const p = await tab(context, "?online=0", {
      intercept: r => {
        if (!holding || !r.url().endsWith("/geoquiz-pictures.data")) return false;
        if (c.answer) r.respond({ ...c.answer, contentType: "application/octet-stream" });
        else held.push(r);
        return true;
      },
    });
    await running(p);
    assert.equal((await pictures(p)).arrived, 0, `${c.name}: the title came without them`);
    await toParts(p);
    await tap(p, "Parts List/Content/Part 1");
    const widths = new Set();
    for (let i = 0; i < 8; ++i) {
      widths.add(Math.round((await p.evaluate(() => window.geoquiz.box("Parts List/Content/Part 1"))).w));
      await pause(100);
    }
    const d = await dump(p);
    assert.equal(d.game.screen, "parts", c.name);
    assert.equal(d.game.waitingPart, 1, c.name);
    assert.ok(widths.size > 2, `${c.name}: the tapped part pulses (${[...widths]})`);
    if (c.notice) {
      await until("the notice of the pictures", async () => (await shown(p, "notice-text")) === c.notice && (await shown(p, "notice")));
      assert.ok((await pictures(p)).failures >= 2, c.name);
    }
    holding = false;
    for (const r of held) r.continue();
    await onScreen(p, "levels");
    assert.equal((await dump(p)).game.waitingPart, undefined, c.name);
    assert.ok((await pictures(p)).done, c.name);
    if (c.notice) assert.equal(await shown(p, "notice"), false, `${c.name}: the notice goes`);
    await tap(p, "Levels Panel/Level 1");
    await onScreen(p, "level");
    const level = (await dump(p)).game.level;
    for (const f of [level.picture, ...level.flags]) assert.ok((await fileBytes(p, f)) > 0, `${c.name}: ${f} is in`);
    await context.close();
  }
});

test("a first visit downloads each file once, and the next start needs no network, pictures included", async () => {
  const context = await browser.createBrowserContext();
  const from = sent.length;
  const first = await tab(context, "?lang=en&online=0");
  await running(first);
  await until("the worker to keep the game", () => first.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return r && r.active && !r.installing && (await caches.keys()).some(n => n.startsWith("geoquiz-"));
  }), 60);
  await pause(500);  // the server's last lines
  const kept = JSON.parse(readFileSync(join(site, "sw.js"), "utf8").match(/const FILES = (\{[^}]*\})/)[1]);
  // Each file once: fetched by the page or the worker, or by the browser itself for the tab's
  // icon (an image request, which Chromium may make twice), then taken from the browser's cache.
  const counts = {}, icon = new Set();
  for (const { path, dest } of sent.slice(from)) {
    const name = path === "/" ? "index.html" : path.slice(1);
    if (dest === "image") icon.add(name);
    else counts[name] = (counts[name] ?? 0) + 1;
  }
  for (const name of Object.keys(kept))
    assert.equal((counts[name] ?? 0) + (icon.has(name) ? 1 : 0), 1, `${name}: sent ${counts[name] ?? 0} times`);
  await first.close();

  const p = await context.newPage();
  await p.setViewport(viewport);
  await p.setOfflineMode(true);
  await p.goto(`${base}?lang=en&online=0`, { waitUntil: "load" });
  await running(p);
  await until("the pictures from the kept copy", async () => (await pictures(p)).done);
  await toParts(p);
  await tap(p, "Parts List/Content/Part 1");
  await onScreen(p, "levels");
  await context.close();
});

test("a script's page starts with the pictures in; when they cannot come it ends as with bad game data: code 3", async () => {
  const context = await browser.createBrowserContext();
  const p = await tab(context, "?online=0&script=no-such-script.txt", {
    intercept: r => r.url().endsWith("/geoquiz-pictures.data") && (r.respond({ status: 404, body: "" }), true),
  });
  const rc = await until("the page to end", () => p.evaluate(() => window.geoquiz.ended && [window.geoquiz.exitCode]));
  assert.deepEqual(rc, [3]);
  assert.match(await p.evaluate(() => window.geoquiz.output.join("\n")), /could not load: geoquiz-pictures\.data: HTTP 404/);
  await context.close();
});
