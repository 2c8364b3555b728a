// The page fills a phone's screen at each shape the game lays its scene out for (9:16, 19.5:9,
// 21:9 and a 3:4 tablet), with no bars, follows the phone being turned, and a tap still lands on
// the control under the finger. Headless Chromium with touch only and three pixels to the point.
// Needs GEOQUIZ_SITE (the built page's folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import puppeteer from "puppeteer-core";
import { PNG } from "pngjs";
import { chromiumArgs, serve, settledBox, until } from "./support.mjs";

const site = process.env.GEOQUIZ_SITE;
const chromium = process.env.CHROMIUM ?? "/usr/bin/chromium";

let browser, server, base;

before(async () => {
  assert.ok(site, "GEOQUIZ_SITE must be set");
  ({ server, base } = await serve(site));
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: chromiumArgs });
});

after(async () => {
  await browser?.close();
  server?.kill();
});

// Portrait viewports in CSS pixels and the canvas the game should take at each.
const shapes = [
  { name: "9:16", width: 360, height: 640, canvas: [1080, 1920] },
  { name: "19.5:9", width: 360, height: 780, canvas: [1080, 2340] },
  { name: "21:9", width: 360, height: 840, canvas: [1080, 2520] },
  { name: "3:4", width: 768, height: 1024, canvas: [1440, 1920] },
];

const dump = p => p.evaluate(() => window.geoquiz.dump());
const canvasOf = async p => (await dump(p)).screen.canvas;

// The canvas element covers the viewport, its drawing buffer at the screen's density. The buffer
// follows a resize a moment later (at the window's resize event), and at 9:16 the game's canvas is
// the same turned or not, so nothing else to wait for tells that it has: wait for the sizes.
async function fills(p, width, height) {
  const read = () => p.evaluate(() => {
    const c = document.getElementById("canvas"), b = c.getBoundingClientRect();
    return { x: b.x, y: b.y, w: b.width, h: b.height, pw: c.width, ph: c.height };
  });
  const want = String([0, 0, width, height, width * 3, height * 3]);
  let r;
  await until(`the canvas to fill ${width} x ${height}`, async () => {
    r = await read();
    return String([r.x, r.y, r.w, r.h, r.pw, r.ph]) === want;
  }, 5).catch(() => {});  // the checks below say what is wrong
  assert.deepEqual([r.x, r.y, r.w, r.h], [0, 0, width, height], "the canvas covers the viewport");
  assert.deepEqual([r.pw, r.ph], [width * 3, height * 3], "drawn at three pixels to the point");
}

// No bar colour in the page's picture: each corner and the middle of each edge belong to the game.
async function noBars(p) {
  const png = PNG.sync.read(Buffer.from(await p.screenshot({ type: "png" })));
  const at = (x, y) => { const i = (y * png.width + x) * 4; return [png.data[i], png.data[i + 1], png.data[i + 2]]; };
  const w = png.width - 3, h = png.height - 3, points = [[2, 2], [w, 2], [2, h], [w, h], [2, h >> 1], [w, h >> 1]];
  for (const [x, y] of points) assert.notDeepEqual(at(x, y), [18, 20, 28], `a bar at ${x},${y}`);
}

test("every shape is filled, turned and back, and a tap lands on its control", async () => {
  for (const s of shapes) {
    await test(s.name, async () => {
      const context = await browser.createBrowserContext();
      const p = await context.newPage();
      await p.setViewport({ width: s.width, height: s.height, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
      await p.goto(`${base}?seed=7&lang=en&online=0`, { waitUntil: "load" });
      await until("the game's first frames", () =>
        p.evaluate(() => typeof Module !== "undefined" && Module.calledRun && window.geoquiz.dump()), 40);
      await until(`the ${s.canvas} canvas`, async () => String(await canvasOf(p)) === String(s.canvas));
      await fills(p, s.width, s.height);
      await noBars(p);

      // A tap at the OK button's place on the page accepts the policy: touch lands where it is drawn.
      const ok = await settledBox(p, "Popups/Policy/Panel/OK Button");
      await p.touchscreen.tap(ok.x + ok.w / 2, ok.y + ok.h / 2);
      await until("the policy to be accepted", async () => (await dump(p)).store.Policy === 1);

      // Turned: landscape is beyond the shapes, so the portrait reference stands between bars.
      await p.setViewport({ width: s.height, height: s.width, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
      await until("the landscape canvas", async () => String(await canvasOf(p)) === "1080,1920");
      await fills(p, s.height, s.width);
      const settings = await settledBox(p, "Title/Button Panel/Settings Button");
      assert.ok(settings.x > (s.height - s.width * 9 / 16) / 2, "the title stands between the bars");
      await p.touchscreen.tap(settings.x + settings.w / 2, settings.y + settings.h / 2);
      await until("the settings", async () => (await dump(p)).game.popupKind === "Settings");

      // And back upright: the shape's own canvas again, filled.
      await p.setViewport({ width: s.width, height: s.height, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
      await until(`the ${s.canvas} canvas again`, async () => String(await canvasOf(p)) === String(s.canvas));
      await fills(p, s.width, s.height);
      await noBars(p);
      await context.close();
    });
  }
});
