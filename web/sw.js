// The game kept in the browser, so that it starts with no network and installs to the home
// screen. The build writes this file from web/sw.js: VERSION names one build's set of files, and
// FILES holds each file's SHA-256. A version is taken in whole or not at all: every file is
// fetched and checked against its digest before any is kept, so a server caught halfway through
// an update leaves the last good version in place, and a page is never served two versions' files.
"use strict";
const VERSION = "@VERSION@";
const FILES = @FILES@;
const CACHE = `geoquiz-${VERSION}`;
const scope = new URL(self.registration.scope);

const hex = bytes => [...new Uint8Array(bytes)].map(b => b.toString(16).padStart(2, "0")).join("");

// The bytes of a file if they are this version's. The page that registers the worker has just
// downloaded every file, so the browser's cache holds them: taken from there first, whatever its
// freshness, so a first visit downloads each file once. A copy there of another version (an
// update on the server, a cache older than it) fails the digest and is fetched anew, past the cache.
async function fetchBytes(name, cache) {
  const response = await fetch(new URL(name, scope), { cache });
  if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
  const bytes = await response.arrayBuffer();
  return { response, bytes, ok: hex(await crypto.subtle.digest("SHA-256", bytes)) === FILES[name] };
}

// The page itself was asked for by its own address ("./", "?lang=..."), under which the browser's
// cache holds it out of a worker's reach: the page leaves a copy in the cache ARRIVED (not named
// as a version's), which the install removes.
const ARRIVED = "geoquiz.arrived";
async function arrivedCopy(name) {
  const response = await (await caches.open(ARRIVED)).match(new URL(name, scope).href);
  if (!response) return null;
  const bytes = await response.arrayBuffer();
  return { response, bytes, ok: hex(await crypto.subtle.digest("SHA-256", bytes)) === FILES[name] };
}

async function fetchChecked(name) {
  let got = await arrivedCopy(name).catch(() => null);
  if (!got || !got.ok) got = await fetchBytes(name, "force-cache").catch(() => null);
  if (!got || !got.ok) got = await fetchBytes(name, "reload");
  if (!got.ok) throw new Error(`${name} is not the file of version ${VERSION}`);
  const { response, bytes } = got;
  // Kept decoded, without the transfer's encoding: the page reads the length it will receive.
  return new Response(bytes, { headers: { "Content-Type": response.headers.get("Content-Type") ?? "application/octet-stream",
                                          "Content-Length": String(bytes.byteLength) } });
}

self.addEventListener("install", event => {
  event.waitUntil((async () => {
    const answers = await Promise.all(Object.keys(FILES).map(async name => [name, await fetchChecked(name)]))
      .finally(() => caches.delete(ARRIVED));
    try {
      const cache = await caches.open(CACHE);
      await Promise.all(answers.map(([name, response]) => cache.put(new URL(name, scope).href, response)));
    } catch (e) {
      await caches.delete(CACHE);  // a full quota: no half-kept version
      throw e;
    }
  })());
});

// This version serves once no page of the one before is open; their files go then.
self.addEventListener("activate", event => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("geoquiz-") && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page and its files from the kept version, whatever the address's query (?lang=, ?seed=);
// anything else (a script for automation, the reference page) from the network.
self.addEventListener("fetch", event => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === "") name = "index.html";
  if (!Object.hasOwn(FILES, name)) return;
  event.respondWith((async () => {
    const kept = await (await caches.open(CACHE)).match(new URL(name, scope).href);
    return kept ?? fetch(request);
  })());
});
