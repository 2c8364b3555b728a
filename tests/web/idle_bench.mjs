// The page's CPU time while it stands still on a settled level, and on the title (its pictures
// pulse), beside the one-rectangle reference page drawing every frame, in headless Chromium:
// Chromium's own count of the time the page's main thread spent in tasks (Performance.getMetrics,
// TaskDuration) over SECONDS, and the CPU time of every process of the browser as it counts them
// (its GPU process draws and composites what a page draws), taking turns in RUNS rounds:
//   node idle_bench.mjs SITE-FOLDER [SECONDS] [RUNS]
import puppeteer from "puppeteer-core";
import { readFileSync } from "node:fs";
import { chromiumArgs, serve, settledBox, until } from "./support.mjs";

const site = process.argv[2];
const seconds = Number(process.argv[3] ?? 4);
const runs = Number(process.argv[4] ?? 3);
const { server, base } = await serve(site);
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true,
                                         args: chromiumArgs });
async function processes() {
  const cdp = await browser.target().createCDPSession();
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo").catch(() => ({ processInfo: [] }));
  await cdp.detach();
  return processInfo;
}
// CPU seconds of every process of the browser, as it counts them.
async function browserCpu() {
  return (await processes()).reduce((sum, p) => sum + p.cpuTime, 0);
}

// Both measures over `seconds`, per second.
async function measure(page) {
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable");
  const task = async () => (await cdp.send("Performance.getMetrics")).metrics.find(m => m.name === "TaskDuration").value;
  const t0 = await task(), b0 = await browserCpu();
  await new Promise(r => setTimeout(r, seconds * 1000));
  const t1 = await task(), b1 = await browserCpu();
  await cdp.detach();
  return { task: (t1 - t0) / seconds, all: (b1 - b0) / seconds };
}

async function tap(page, path) {
  const b = await settledBox(page, path);
  await page.mouse.click(b.x + b.w / 2, b.y + b.h / 2, { delay: 50 });
}

async function game() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 540, height: 960 });
  await page.goto(base);
  await until("the game", () => page.evaluate(() => typeof Module !== "undefined" && Module.calledRun && !!window.geoquiz.dump()));
  const screen = async name => until(name, async () => (await page.evaluate(() => window.geoquiz.dump())).game.screen === name);
  await tap(page, "Popups/Policy/Panel/OK Button");
  await new Promise(r => setTimeout(r, 1500));
  const title = await measure(page);
  await tap(page, "Down Panel/Start Button");
  await screen("parts");
  await tap(page, "Parts List/Content/Part 1");
  await screen("levels");
  await tap(page, "Levels Panel/Level 1");
  await screen("level");
  await new Promise(r => setTimeout(r, 3000));  // its cards slide in, its pictures settle
  const level = await measure(page);
  await context.close();
  return { title, level };
}

async function reference() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 540, height: 960 });
  await page.goto(`${base}reference/`);
  await until("the reference", () => page.evaluate(() => typeof Module !== "undefined" && !!Module.firstFrameAt));
  await new Promise(r => setTimeout(r, 1000));
  const m = await measure(page);
  await context.close();
  return m;
}

const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rows = { level: [], title: [], reference: [] };
for (let i = 0; i < runs; ++i) {
  const g = await game();
  rows.level.push(g.level);
  rows.title.push(g.title);
  rows.reference.push(await reference());
}
const keys = ["task", "all"];
const of = (ms, k) => median(ms.map(m => m[k]));
console.log(`medians of ${runs} runs of ${seconds} s; seconds a second; ratio to the reference page`);
console.log("| page | main thread's tasks | ratio | whole browser CPU | ratio |\n| --- | --- | --- | --- | --- |");
for (const [name, ms] of Object.entries(rows))
  console.log(`| ${name} | ` + keys.map(k => `${of(ms, k).toFixed(3)} | ${(of(ms, k) / of(rows.reference, k)).toFixed(2)}x`).join(" | ") + " |");
console.log(`load: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
await browser.close();
server.kill();
