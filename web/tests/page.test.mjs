// The page's life: offline after one visit, the game clock stopped while hidden, and saves
// that survive storage written by something else or storage that refuses writes.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { shareBrowser, requireSite, openGame, PHONE, until, state, unhashedGame, watchNotices } from "./harness.mjs";

requireSite();
const shared = shareBrowser();

async function racing(page) {
  await page.evaluate(() => window.pitchline.call("GameManager.StartTriggerEvent"));
  const started = await until(page, (s) => s.game.isGameStarted);
  await until(page, (s) => s.time > started.time + 1);
}

test("after one visit the game starts and races offline", async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await openGame(context, shared.server.url, "?seed=3&speed=4");
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.setOffline(true);
  await shared.server.settled();
  const before = shared.server.requests.length;
  await page.reload();
  await openGame(context, shared.server.url, "?seed=3&speed=4", page);
  await racing(page);
  await shared.server.settled();
  assert.equal(shared.server.requests.length, before, "nothing was fetched from the server");
  await context.close();
});

// The states of the game's sound (its AudioContexts, behind OpenAL), once they exist.
const soundStates = (page) => page.evaluate(() => window.pitchlineAudioContexts().map((c) => c.state));

test("the game clock stands still and the sound is muted while the page is hidden", async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await openGame(context, shared.server.url, "?speed=4");
  // The first touch unlocks the sound, as browsers ask.
  const box = await page.locator("#canvas").boundingBox();
  await page.touchscreen.tap(box.x + 10, box.y + box.height - 10);
  await page.waitForFunction(() => window.pitchlineAudioContexts().some((c) => c.state === "running"));
  await racing(page);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    Object.defineProperty(document, "visibilityState", { configurable: true,
                                                         get: () => (h ? "hidden" : "visible") });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  await setHidden(true);
  const hidden = await until(page, (s) => s.hidden);
  const later = await until(page, (s) => s.displayedFrames >= hidden.displayedFrames + 30);
  assert.equal(later.time, hidden.time, "no game time passed in 30 displayed frames");
  await page.waitForFunction(() => window.pitchlineAudioContexts().every((c) => c.state === "suspended"));
  await setHidden(false);
  await until(page, (s) => s.time > hidden.time);
  await page.waitForFunction(() => window.pitchlineAudioContexts().every((c) => c.state === "running"));
  assert.ok((await soundStates(page)).length > 0, "the game has sound");
  await context.close();
});

test("a foreign value in the storage is kept aside and the game plays", async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.addInitScript(() => {
    if (!sessionStorage.getItem("seeded")) {
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem("pitchline:DiamondCount", "lots");
    }
  });
  const page = await openGame(context, shared.server.url, "?speed=4");
  await racing(page);
  const s = await state(page);
  assert.equal(s.store.DiamondCount, undefined, "read as absent");
  const saved = await page.evaluate(() => ({ ...localStorage }));
  assert.equal(saved["pitchline-backup:DiamondCount"], "lots");
  assert.equal(saved["pitchline:DiamondCount"], undefined);
  const said = page.logs.filter((l) => l.includes("DiamondCount") && l.includes("not a saved number"));
  assert.equal(said.length, 1, "said once in the console");
  await context.close();
});

// Until the player picks, the browser's reduced motion holds, without being saved; the
// player's pick is saved and wins.
test("the options follow the browser's reduced motion until the player picks", async () => {
  const shown = async (page) => {
    assert.ok(await page.evaluate(() => window.pitchline.call("UIManager.OpenOptionsScreen")));
    const names = await page.evaluate(() => window.pitchline.controls().map((c) => c.name));
    return ["motionTickBtn", "motionCloseBtn"].filter((n) => names.includes(n));
  };
  for (const reducedMotion of ["reduce", "no-preference"]) {
    const context = await shared.browser.newContext({ ...PHONE, reducedMotion });
    const page = await openGame(context, shared.server.url, "?speed=4");
    const reduced = reducedMotion === "reduce";
    assert.deepEqual(await shown(page), [reduced ? "motionCloseBtn" : "motionTickBtn"], reducedMotion);
    assert.equal((await state(page)).store.ReducedMotionStatusCount, undefined, "nothing saved");
    assert.ok(await page.evaluate(() => window.pitchline.call("OptionsManager.ChangeStatusOfMotion")));
    await until(page, (s) => s.store.ReducedMotionStatusCount === (reduced ? 0 : 1));
    assert.equal(await page.evaluate(() => localStorage.getItem("pitchline:ReducedMotionStatusCount")),
                 reduced ? "0" : "1");
    await page.reload();
    await openGame(context, shared.server.url, "?speed=4", page);
    assert.deepEqual(await shown(page), [reduced ? "motionTickBtn" : "motionCloseBtn"], "the pick holds");
    await context.close();
  }
});

test("storage that refuses writes: the game plays on and tells the player once", async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.addInitScript(() => {
    Storage.prototype.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
  });
  await watchNotices(context);
  const page = await openGame(context, shared.server.url, "?speed=4");
  await racing(page);
  const s = await state(page);
  assert.equal(s.store.LevelCount, 1, "progress is kept in memory");
  await page.waitForFunction(() => window.__notices.length > 0);
  const notices = await page.evaluate(() => window.__notices);
  assert.equal(notices.length, 1, JSON.stringify(notices));
  assert.match(notices[0], /cannot be saved/);
  assert.equal(page.logs.filter((l) => l.includes("refuses the progress")).length, 1);
  await context.close();
});

test("an installable page that asks only its own origin for anything", async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await context.newPage();
  const asked = [];
  page.on("request", (r) => asked.push(r.url()));
  await openGame(context, shared.server.url, "", page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  assert.ok(asked.every((u) => u.startsWith(shared.server.url)), `only the game's own files: ${asked}`);

  const csp = await page.evaluate(
    () => document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
  assert.match(csp, /script-src 'self' 'wasm-unsafe-eval';/);
  assert.match(csp, /connect-src 'self';/);
  assert.doesNotMatch(csp, /'unsafe-inline'|'unsafe-eval'|\*/);
  assert.equal(await page.evaluate(() => document.querySelectorAll("script:not([src])").length), 0);

  const manifest = await (await page.request.get(shared.server.url + "manifest.webmanifest")).json();
  assert.equal(manifest.display, "standalone");
  assert.equal(manifest.orientation, "any");
  for (const [size, purpose] of [[192, "any"], [512, "any"], [512, "maskable"]]) {
    const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}` && i.purpose === purpose);
    assert.ok(icon, `a ${purpose} icon of ${size} px`);
    const png = (await (await page.request.get(shared.server.url + icon.src)).body());
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], icon.src);
  }
  // Every file of the build is cached under one name made from their content.
  const cached = await page.evaluate(async () => {
    const names = await caches.keys();
    const files = await (await caches.open(names[0])).keys();
    return { names, files: files.map((r) => new URL(r.url).pathname) };
  });
  assert.equal(cached.names.length, 1);
  assert.match(cached.names[0], /^pitchline-[0-9a-f]{16}$/);
  for (const f of [/^\/$/, /^\/pitchline\.[0-9a-f]{10}\.wasm$/, /^\/pitchline\.[0-9a-f]{10}\.js$/,
                   /^\/app\.[0-9a-f]{10}\.js$/, /^\/icon-192\.[0-9a-f]{10}\.png$/]) {
    assert.ok(cached.files.some((name) => f.test(name)), `${f} is cached`);
  }
  // The icons only installing asks for are kept once fetched.
  const large = manifest.icons.find((i) => i.sizes === "512x512").src;
  assert.ok(!cached.files.includes("/" + large), "not fetched on the first visit");
  const kept = await page.evaluate(async ([name, src]) => {
    await fetch(src);
    for (;;) {
      const files = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname);
      if (files.includes("/" + src)) return true;
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  }, [cached.names[0], large]);
  assert.ok(kept);
  await context.close();
});

test("a browser without WebGL 2 gets a message, not a blank canvas", async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.addInitScript(() => {
    const real = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === "webgl2" ? null : real.call(this, kind, ...rest);
    };
  });
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await page.waitForSelector("#message:not([hidden])");
  assert.match(await page.textContent("#message"), /needs WebGL 2/);
  assert.equal(await page.isVisible("#canvas"), false);
  await context.close();
});

test("a damaged game file gives a message, not a blank canvas", async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.route(/pitchline\.[0-9a-f]+\.wasm$/, (route) =>
    route.fulfill({ status: 200, contentType: "application/wasm", body: Buffer.from("not wasm") }));
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await page.waitForSelector("#message:not([hidden])");
  assert.match(await page.textContent("#message"), /The game stopped/);
  assert.equal(await page.isVisible("#canvas"), false);
  await context.close();
});

test("the analytics endpoint, when built in, is the only origin the page may send to", () => {
  const built = unhashedGame();
  // The site as ./run web stages it, with -DPITCHLINE_WEB_BEACON_URL given.
  const stage = (beacon) => {
    const out = mkdtempSync(join(tmpdir(), "pitchline-site-"));
    const here = new URL(".", import.meta.url).pathname;
    execFileSync("/usr/bin/python3", [join(here, "../stage.py"), "--page", join(here, "../page"),
                                      "--game", built, "--icons", built, "--out", out,
                                      `--beacon=${beacon}`],
                 { stdio: ["ignore", "ignore", "pipe"] });
    return readFileSync(join(out, "index.html")).toString();
  };
  const csp = (html) => html.match(/connect-src ([^;]*);/)[1];
  assert.equal(csp(stage("")), "'self'");
  assert.equal(csp(stage("https://stats.example.org:8443/pitchline/report")),
               "'self' https://stats.example.org:8443");
  assert.throws(() => stage("javascript:alert(1)"), /not an http\(s\) URL/);
});
