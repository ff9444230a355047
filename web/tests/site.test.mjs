// The site as it is served: compressed copies chosen by Accept-Encoding, names that carry
// their content's hash and are cached for good, the page and its worker revalidated, and a
// new build taking over the service worker's cache only once all of it is in.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, copyFileSync, cpSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createHash } from "node:crypto";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { launch, openGame, PATIENCE_MS, PHONE, requireSite, serve, SITE, unhashedGame, waitForGame } from "./harness.mjs";

requireSite();

// The files of the build, as its service worker lists them.
function builtFiles(site) {
  const worker = readFileSync(join(site, "sw.js")).toString();
  return JSON.parse(worker.match(/const BUILD_FILES = (\[.*\]);/)[1]);
}

// `path` goes out as it is written (no URL normalising of "..").
function get(base, path, headers = {}) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    request({ hostname, port, path: "/" + path, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers,
                                    body: Buffer.concat(chunks) }));
    }).on("error", reject).end();
  });
}

const decode = { br: brotliDecompressSync, gzip: gunzipSync, undefined: (b) => b };

test("each file goes out in the encoding the browser accepts, cached by what its name says", async () => {
  const server = await serve();
  try {
    const cases = [
      ["br, gzip, deflate", "br"], ["gzip, deflate", "gzip"], ["", undefined],
      ["br;q=0, gzip", "gzip"], ["identity", undefined], ["BR", "br"],
    ];
    for (const name of [...builtFiles(SITE), "sw.js"]) {
      const raw = readFileSync(join(SITE, name));
      const hashed = name.match(/^.+\.([0-9a-f]{10})\.[a-z]+$/);
      if (hashed) {
        assert.equal(hashed[1], createHash("sha256").update(raw).digest("hex").slice(0, 10), name);
      } else {
        assert.ok(["index.html", "manifest.webmanifest", "sw.js"].includes(name), `${name} has a hash`);
      }
      for (const [accept, encoding] of cases) {
        const res = await get(server.url, name, { "Accept-Encoding": accept });
        const what = `${name} for "${accept}"`;
        assert.equal(res.status, 200, what);
        // An image that does not shrink is stored and sent as it is.
        const sent = name.endsWith(".png") && res.headers["content-encoding"] === undefined
          ? undefined : encoding;
        assert.equal(res.headers["content-encoding"], sent, what);
        assert.ok(decode[sent](res.body).equals(raw), `${what}: the same bytes`);
        assert.equal(res.headers.vary, "Accept-Encoding", what);
        assert.equal(res.headers["cache-control"],
                     hashed ? "public, max-age=31536000, immutable" : "no-cache", what);
      }
      if (!name.endsWith(".png")) {
        const br = await get(server.url, name, { "Accept-Encoding": "br" });
        assert.equal(br.headers["content-encoding"], "br", `${name} has a Brotli copy`);
      }
    }
    // The page's revalidation costs no body once it is known.
    const page = await get(server.url, "", { "Accept-Encoding": "br" });
    assert.match(page.headers["content-type"], /^text\/html/);
    const again = await get(server.url, "", { "Accept-Encoding": "br", "If-None-Match": page.headers.etag });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    // Only the site's own files, never the host's header files or anything outside the site.
    for (const path of ["_headers", ".htaccess", "..%2Frun", "%2e%2e/index.html", "missing.js"]) {
      assert.equal((await get(server.url, path)).status, 404, path);
    }
  } finally {
    await server.close();
  }
});

test("the header rules for static hosts cover every file of the build", () => {
  const rules = readFileSync(join(SITE, "_headers")).toString();
  for (const name of builtFiles(SITE)) {
    const block = rules.split(/\n(?=\/)/).find((b) => b.startsWith(`/${name}\n`));
    assert.ok(block, `${name} has a rule`);
    assert.match(block, /\.[0-9a-f]{10}\.[a-z]+$/.test(name) ? /immutable/ : /no-cache/, name);
  }
  const apache = readFileSync(join(SITE, ".htaccess")).toString();
  assert.match(apache, /AddEncoding br \.br/);
  assert.match(apache, /Header merge Vary Accept-Encoding/);
});

// A site staged from the page's files, with `change` made to a copy of them first.
function stageSite(change) {
  const page = mkdtempSync(join(tmpdir(), "pitchline-page-"));
  const here = new URL("..", import.meta.url).pathname;
  cpSync(join(here, "page"), page, { recursive: true });
  change(page);
  const game = unhashedGame();
  const out = mkdtempSync(join(tmpdir(), "pitchline-build-"));
  execFileSync("/usr/bin/python3", [join(here, "stage.py"), "--page", page, "--game", game,
                                    "--icons", game, "--out", out],
               { stdio: ["ignore", "ignore", "inherit"] });
  return out;
}

// Puts a build's files (but those named in `missing`) beside those already served, as a deploy
// with ./run web --dist does.
function deploy(build, live, missing = []) {
  for (const f of readdirSync(build)) {
    if (!missing.some((m) => f.startsWith(m))) copyFileSync(join(build, f), join(live, f));
  }
}

const cacheNames = (page) => page.evaluate(() => caches.keys());
// Waits, a displayed frame at a time, until the page's caches are those named.
async function cachesBecome(page, names) {
  const deadline = Date.now() + PATIENCE_MS;
  for (;;) {
    const now = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(
      () => resolve(caches.keys()))));
    if (JSON.stringify(now) === JSON.stringify(names)) return;
    if (Date.now() > deadline) throw new Error(`the caches stayed ${now}, not ${names}`);
  }
}
const cacheName = (site) => readFileSync(join(site, "sw.js")).toString().match(/"(pitchline-[0-9a-f]+)"/)[1];
const styleOf = (site) => builtFiles(site).find((f) => f.startsWith("style."));
const styleShown = (page) => page.evaluate(
  () => new URL(document.querySelector('link[rel="stylesheet"]').href).pathname.slice(1));

test("a new build replaces the offline copy once all of it is in, and a failed update keeps the old", async () => {
  const first = stageSite(() => {});
  const second = stageSite((p) => appendFileSync(join(p, "style.css"), "/* the second build */\n"));
  const third = stageSite((p) => appendFileSync(join(p, "style.css"), "/* the third build */\n"));
  assert.notEqual(cacheName(first), cacheName(second));
  const live = mkdtempSync(join(tmpdir(), "pitchline-live-"));
  deploy(first, live);
  const server = await serve(live);
  const browser = await launch();
  try {
    const context = await browser.newContext(PHONE);
    const page = await openGame(context, server.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    assert.deepEqual(await cacheNames(page), [cacheName(first)]);

    // The next visit after a deploy still shows the build it has, while the new one loads;
    // once that is in, the old cache is gone and the visit after shows the new build.
    deploy(second, live);
    await page.reload();
    await waitForGame(page);
    await cachesBecome(page, [cacheName(second)]);
    const files = await page.evaluate(async (name) => (await (await caches.open(name)).keys())
      .map((r) => new URL(r.url).pathname.slice(1)), cacheName(second));
    assert.ok(files.includes(styleOf(second)) && !files.includes(styleOf(first)),
              `${styleOf(first)} ${styleOf(second)}: ${files.join(" ")}`);
    await page.reload();
    await waitForGame(page);
    assert.equal(await styleShown(page), styleOf(second));

    // A deploy whose files cannot all be fetched leaves the working copy as it was.
    deploy(third, live, [styleOf(third)]);
    const state = await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      await reg.update();
      const w = reg.installing || reg.waiting;
      if (!w) return "no update";
      return new Promise((resolve) => {
        const look = () => (["redundant", "activated"].includes(w.state) ? resolve(w.state) : null);
        w.addEventListener("statechange", look);
        look();
      });
    });
    assert.equal(state, "redundant");
    assert.deepEqual(await cacheNames(page), [cacheName(second)]);
    await context.setOffline(true);
    await page.reload();
    await waitForGame(page);
    assert.equal(await styleShown(page), styleOf(second));
    await context.close();
  } finally {
    await browser.close();
    await server.close();
  }
});
