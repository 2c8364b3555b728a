// What both browser test files need: the development server on a free port, Chromium's
// options, and a wait for a condition.
import { spawn } from "node:child_process";
import { availableParallelism } from "node:os";

// Waits stretch on a machine with few cores (CI has two; Chromium draws on the processor there):
// GEOQUIZ_TEST_SLOWNESS, else 1 from eight cores up, to 4 on two. A fault still fails, later.
export const slowness = Number(process.env.GEOQUIZ_TEST_SLOWNESS) ||
                        Math.min(4, Math.max(1, 8 / availableParallelism()));

// Starts web/serve.mjs on the site folder (on a free port, or the one given: a service worker's
// origin must stay the same); resolves to the server process, its address, and `sent`, every
// file it has sent so far, in order: {path, dest} (dest the request's Sec-Fetch-Dest).
export async function serve(site, port = 0) {
  const server = spawn(process.execPath, [new URL("../../web/serve.mjs", import.meta.url).pathname, site, String(port)],
                       { env: { ...process.env, GEOQUIZ_SERVE_LOG: "1" } });
  const sent = [];
  let rest = "";
  const base = await new Promise((resolve, reject) => {
    server.stdout.on("data", d => {
      const lines = (rest + d).split("\n");
      rest = lines.pop();
      for (const line of lines) {
        const m = line.match(/(http:\S+)/);
        if (m) resolve(m[1]);
        const file = line.match(/^sent (\S+) (\S+)$/);
        if (file) sent.push({ path: file[1], dest: file[2] });
      }
    });
    server.on("exit", code => reject(new Error(`server ended with ${code}`)));
  });
  return { server, base, sent };
}

export const chromiumArgs = ["--no-sandbox", "--disable-dev-shm-usage", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--mute-audio",
                             "--autoplay-policy=no-user-gesture-required"];

export async function until(what, check, seconds = 20) {
  const end = Date.now() + seconds * slowness * 1000;
  for (;;) {
    let v;
    try {
      v = await check();
    } catch (e) {
      // A page that navigates (a reload, a retry) drops the context a check was asked in: ask again.
      if (!/Execution context was destroyed|Cannot find context with specified id/.test(e.message)) throw e;
    }
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise(r => setTimeout(r, 100));
  }
}

// The object's box on the page once it and every popup have held still for a moment (screens
// slide in; a closing popup takes taps until it has gone), so a tap aimed at its centre lands on it.
export async function settledBox(p, path) {
  let last = null;
  return until(`${path} to show and settle`, async () => {
    const now = await p.evaluate(q => {
      const box = window.geoquiz.box(q);
      const popups = Object.entries(window.geoquiz.dump().boxes).filter(([k]) => k.startsWith("Popups/"));
      return { box, still: JSON.stringify([box, popups]) };
    }, path);
    const settled = now.box && now.still === last;
    last = now.still;
    if (!settled) await new Promise(r => setTimeout(r, 150));
    return settled && now.box;
  });
}
