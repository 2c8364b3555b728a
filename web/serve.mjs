// Serves the built page on localhost: node web/serve.mjs FOLDER [PORT]. Nothing but GET of files.
// A file with a compressed copy beside it (FILE.br, FILE.gz, as the build writes them) goes out
// as that copy when the browser accepts its encoding, as a real host should send it.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

const root = normalize(process.argv[2]);
const port = Number(process.argv[3] ?? 8080);
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream", ".txt": "text/plain; charset=utf-8",
                ".json": "application/json", ".webmanifest": "application/manifest+json", ".png": "image/png" };
const encodings = [["br", ".br"], ["gzip", ".gz"]];
// GEOQUIZ_SERVE_LOG=1 prints a line for each file sent ("sent /PATH DEST", DEST the request's
// Sec-Fetch-Dest), for tests that count downloads.
const log = Boolean(process.env.GEOQUIZ_SERVE_LOG);

// The accepted encodings of an Accept-Encoding header, without those given q=0.
function accepted(header = "") {
  const names = new Set();
  for (const part of header.split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    const q = params.map(p => p.trim()).find(p => p.startsWith("q="));
    if (name && !(q && Number(q.slice(2)) === 0)) names.add(name);
  }
  return names;
}

// The compressed copy to send, if one is there and not older than the file (a copy left from an
// earlier build must not stand in for a newer file).
async function compressed(file, modified, header) {
  const ok = accepted(header);
  for (const [name, suffix] of encodings) {
    if (!ok.has(name) && !ok.has("*")) continue;
    try {
      const s = await stat(file + suffix);
      if (s.isFile() && s.mtimeMs >= modified) return { name, path: file + suffix };
    } catch {}
  }
  return null;
}

const server = createServer(async (req, res) => {
  try {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
    } catch {
      res.writeHead(400).end();  // a malformed escape: that request fails, the server goes on
      return;
    }
    const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
    // Nothing outside the folder, whatever dots the address holds.
    if (file !== root && !file.startsWith(root.endsWith(sep) ? root : root + sep)) {
      res.writeHead(403).end();
      return;
    }
    let info;
    try {
      info = await stat(file);
      if (!info.isFile()) throw new Error("not a file");
    } catch {
      res.writeHead(404).end();
      return;
    }
    const copy = await compressed(file, info.mtimeMs, req.headers["accept-encoding"]);
    const body = await readFile(copy ? copy.path : file);
    const headers = { "Content-Type": types[extname(file)] ?? "application/octet-stream",
                      "Cache-Control": "no-cache", "Content-Length": body.length, "Vary": "Accept-Encoding" };
    if (copy) headers["Content-Encoding"] = copy.name;
    res.writeHead(200, headers);
    res.end(req.method === "HEAD" ? undefined : body);
    if (log && req.method !== "HEAD") console.log(`sent ${path} ${req.headers["sec-fetch-dest"] ?? "-"}`);
  } catch (e) {
    console.error("geoquiz: serving", req.url, "failed:", e.message);
    if (!res.headersSent) res.writeHead(500);
    res.end();
  }
});
// A client that sends garbage gets its connection closed, not the server stopped.
server.on("clientError", (err, socket) => { if (socket.writable) socket.end("HTTP/1.1 400 Bad Request\r\n\r\n"); });
server.listen(port, "127.0.0.1", () => console.log(`geoquiz: serving http://127.0.0.1:${server.address().port}/`));
