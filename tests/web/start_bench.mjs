// The first frame after the page request, the game's page beside the one-rectangle reference,
// each in a fresh browser context (empty cache and storage), taking turns:
//   node start_bench.mjs SITE-FOLDER [MORE-SITE-FOLDERS...] [RUNS] [--slow]
// Prints the medians and the median of the run-by-run ratios, with its range. With more than one
// site (another build, say the one before a change), each run loads every site's game in turn
// and then the first site's reference, so each ratio has its reference from the same moment.
// With --slow each page meets a slow mobile link, as DevTools' network throttling makes it
// (1.6 Mbit/s down, 750 kbit/s up, 150 ms round trip), and the line also gives the game's levels'
// pictures' arrival.
import { spawn } from "node:child_process";
import { statSync } from "node:fs";
import puppeteer from "puppeteer-core";

const slow = process.argv.includes("--slow");
const args = process.argv.slice(2).filter(a => a !== "--slow");
const sites = args.filter(a => !/^\d+$/.test(a) && statSync(a, { throwIfNoEntry: false })?.isDirectory());
const runsArg = args.find(a => /^\d+$/.test(a));
const runs = Number(runsArg ?? (slow ? 3 : 15));
if (!sites.length) {
  console.error("usage: node start_bench.mjs SITE-FOLDER [MORE-SITE-FOLDERS...] [RUNS] [--slow]");
  process.exit(2);
}
const link = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };
const servers = [];
async function serve(site) {
  const server = spawn(process.execPath, [new URL("../../web/serve.mjs", import.meta.url).pathname, site, "0"]);
  servers.push(server);
  return new Promise(r => server.stdout.on("data", d => { const m = String(d).match(/(http:\S+)/); if (m) r(m[1]); }));
}
const bases = [];
for (const site of sites) bases.push(await serve(site));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true,
  args: ["--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--mute-audio"],
});

async function firstFrame(address, pictures) {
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
  if (slow && pictures && await page.evaluate(() => typeof window.geoquiz.pictures === "function")) {
    await page.waitForFunction(() => window.geoquiz.pictures().done, { timeout: 120000, polling: 50 });
    pictures.push(await page.evaluate(() => performance.now()));
  }
  await context.close();
  return at;
}

const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const base of bases) await firstFrame(base);
await firstFrame(`${bases[0]}reference/`);
const games = sites.map(() => []), pictures = sites.map(() => []), ratios = sites.map(() => []), reference = [];
for (let i = 0; i < runs; ++i) {
  const g = [];
  for (const [k, base] of bases.entries()) g.push(await firstFrame(base, pictures[k]));
  const r = await firstFrame(`${bases[0]}reference/`);
  reference.push(r);
  for (const [k, t] of g.entries()) { games[k].push(t); ratios[k].push(t / r); }
}
for (const [k, site] of sites.entries()) {
  const game = games[k];
  console.log(`${sites.length > 1 ? `${site}: ` : ""}game ${median(game).toFixed(0)} ms, reference ${median(reference).toFixed(0)} ms, ` +
              `ratio ${median(ratios[k]).toFixed(2)} (${Math.min(...ratios[k]).toFixed(2)} to ${Math.max(...ratios[k]).toFixed(2)})` +
              (slow ? `; game ${Math.min(...game).toFixed(0)} to ${Math.max(...game).toFixed(0)} ms, ` +
                      (pictures[k].length ? `levels' pictures in at ${median(pictures[k]).toFixed(0)} ms` : "") : ""));
}
await browser.close();
for (const server of servers) server.kill();
