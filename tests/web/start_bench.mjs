// The first frame after the page request, the game's page beside the one-rectangle reference,
// each in a fresh browser context (empty cache and storage), taking turns:
//   node start_bench.mjs SITE-FOLDER [RUNS] [--slow]
// Prints the medians and the median of the run-by-run ratios, with its range. With --slow each
// page meets a slow mobile link, as DevTools' network throttling makes it (1.6 Mbit/s down,
// 750 kbit/s up, 150 ms round trip), and the line also gives the game's levels' pictures' arrival.
import { spawn } from "node:child_process";
import puppeteer from "puppeteer-core";

const slow = process.argv.includes("--slow");
const [site, runsArg] = process.argv.slice(2).filter(a => a !== "--slow");
const runs = Number(runsArg ?? (slow ? 3 : 15));
const link = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };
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
  if (slow) {
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", link);
  }
  await page.goto(address);
  await page.waitForFunction(() => typeof Module !== "undefined" && Module.firstFrameAt, { timeout: 60000, polling: 10 });
  const at = await page.evaluate(() => Module.firstFrameAt);
  // A build from before the pictures came apart has no such report: nothing to wait for.
  if (slow && !address.includes("reference") && await page.evaluate(() => typeof window.geoquiz.pictures === "function")) {
    await page.waitForFunction(() => window.geoquiz.pictures().done, { timeout: 120000, polling: 50 });
    pictures.push(await page.evaluate(() => performance.now()));
  }
  await context.close();
  return at;
}

const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pictures = [];
await firstFrame(base);
await firstFrame(`${base}reference/`);
pictures.length = 0;
const game = [], reference = [], ratios = [];
for (let i = 0; i < runs; ++i) {
  const g = await firstFrame(base), r = await firstFrame(`${base}reference/`);
  game.push(g); reference.push(r); ratios.push(g / r);
}
console.log(`game ${median(game).toFixed(0)} ms, reference ${median(reference).toFixed(0)} ms, ` +
            `ratio ${median(ratios).toFixed(2)} (${Math.min(...ratios).toFixed(2)} to ${Math.max(...ratios).toFixed(2)})` +
            (slow ? `; game ${Math.min(...game).toFixed(0)} to ${Math.max(...game).toFixed(0)} ms, ` +
                    (pictures.length ? `levels' pictures in at ${median(pictures).toFixed(0)} ms` : "") : ""));
await browser.close();
server.kill();
