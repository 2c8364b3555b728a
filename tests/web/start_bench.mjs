// The first frame after the page request, the game's page beside the one-rectangle reference,
// each in a fresh browser context (empty cache and storage), taking turns:
//   node start_bench.mjs SITE-FOLDER [RUNS]
// Prints the medians and the median of the run-by-run ratios, with its range.
import { spawn } from "node:child_process";
import puppeteer from "puppeteer-core";

const site = process.argv[2];
const runs = Number(process.argv[3] ?? 15);
const server = spawn(process.execPath, [new URL("../../web/serve.mjs", import.meta.url).pathname, site, "0"]);
const base = await new Promise(r => server.stdout.on("data", d => { const m = String(d).match(/(http:\S+)/); if (m) r(m[1]); }));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true,
  args: ["--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--mute-audio"],
});

async function firstFrame(address) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 540, height: 960 });
  await page.goto(address);
  await page.waitForFunction(() => typeof Module !== "undefined" && Module.firstFrameAt, { timeout: 30000, polling: 10 });
  const at = await page.evaluate(() => Module.firstFrameAt);
  await context.close();
  return at;
}

const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
await firstFrame(base);
await firstFrame(`${base}reference/`);
const game = [], reference = [], ratios = [];
for (let i = 0; i < runs; ++i) {
  const g = await firstFrame(base), r = await firstFrame(`${base}reference/`);
  game.push(g); reference.push(r); ratios.push(g / r);
}
console.log(`game ${median(game).toFixed(0)} ms, reference ${median(reference).toFixed(0)} ms, ` +
            `ratio ${median(ratios).toFixed(2)} (${Math.min(...ratios).toFixed(2)} to ${Math.max(...ratios).toFixed(2)})`);
await browser.close();
server.kill();
