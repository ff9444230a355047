// What every browser test needs: the built site served from this process, Debian's Chromium
// driven by playwright-core, and waits on the game's own state (never on fixed sleeps).
import { copyFileSync, existsSync, mkdtempSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFileSync, spawn } from "node:child_process";
import { chromium } from "playwright-core";
import { before, after, test as nodeTest } from "node:test";

/// node:test's `test`, for a file that the suite may run in parts side by side: with
/// PITCHLINE_TEST_PART set to "k/n", only the file's k-th test and every n-th after it run (from
/// 0; the others are skipped), so that its n parts together run every test once; without it,
/// every test. Every test file takes `test` from here.
let testsSeen = 0;
export function test(name, ...rest) {
  const [k, n] = (process.env.PITCHLINE_TEST_PART || "0/1").split("/").map(Number);
  return (testsSeen++ % n === k ? nodeTest : nodeTest.skip)(name, ...rest);
}
test.skip = (...args) => (testsSeen++, nodeTest.skip(...args));
test.todo = (...args) => (testsSeen++, nodeTest.todo(...args));

// How long a wait may last before a test gives up: far beyond what anything takes on a small
// machine that the whole suite keeps busy. A bound for failures, never a measure.
export const PATIENCE_MS = 300000;

export const SITE = process.env.PITCHLINE_WEB_SITE || new URL("../../build/web", import.meta.url).pathname;

// Without a built site or a browser there is nothing to test: ctest reads 77 as skipped.
export function requireSite() {
  if (!existsSync(join(SITE, "index.html")) || !chromiumPath()) {
    console.log(`skipped: no web build in ${SITE} (./run web builds it) or no chromium`);
    process.exit(77);
  }
}

/// The built game and icons under the names the web build gives them, before the site hashes
/// them: what web/stage.py takes as --game and --icons.
export function unhashedGame() {
  const dir = mkdtempSync(join(tmpdir(), "pitchline-game-"));
  for (const f of readdirSync(SITE)) {
    const m = f.match(/^(.+)\.[0-9a-f]{10}\.(js|wasm|png)$/);
    if (m) copyFileSync(join(SITE, f), join(dir, `${m[1]}.${m[2]}`));
  }
  return dir;
}

function chromiumPath() {
  for (const p of [process.env.CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"]) {
    if (p && existsSync(p)) return p;
  }
  try {
    return execFileSync("which", ["chromium"]).toString().trim();
  } catch {
    return null;
  }
}

/// Serves the site on a free port of 127.0.0.1 with the build's own server (web/serve.py, as
/// `./run web` does: compressed copies, caching, ETags); `requests` lists every path asked for
/// (without its query), `answers` each answer's path, status, encoding and body bytes, and
/// `settled()` resolves once every answered request is in them.
export async function serve(root = SITE) {
  const requests = [], answers = [];
  const here = new URL("..", import.meta.url).pathname;
  const child = spawn("python3", [join(here, "serve.py"), "--root", root, "--port", "0", "--log"],
                      { stdio: ["ignore", "pipe", "inherit"] });
  // A test process that ends without closing its server takes the server with it.
  process.on("exit", () => child.kill());
  const waiters = [];
  let url = null, rest = "";
  const started = new Promise((resolve, reject) => {
    child.on("exit", (code) => reject(new Error(`serve.py ended (${code})`)));
    child.stdout.on("data", (chunk) => {
      rest += chunk.toString();
      const lines = rest.split("\n");
      rest = lines.pop();
      for (const line of lines) {
        const serving = line.match(/^serving (\S+)$/);
        if (serving) {
          url = serving[1];
          resolve();
          continue;
        }
        const [, target, status, encoding, bytes] = line.split(" ");
        const path = decodeURIComponent(new URL(target, "http://x").pathname);
        if (path === SETTLED) waiters.shift()?.();
        else {
          requests.push(path);
          answers.push({ path, status: Number(status), encoding, bytes: Number(bytes) });
        }
      }
    });
  });
  await started;
  return {
    url, requests, answers,
    settled: () => new Promise((resolve) => {
      waiters.push(resolve);
      fetch(url + SETTLED.slice(1)).catch(() => {});
    }),
    close: () => new Promise((resolve) => {
      child.removeAllListeners("exit");
      child.on("exit", resolve);
      child.kill();
    }),
  };
}
// A name the site never holds, asked for by settled().
const SETTLED = "/_settled";

export async function launch() {
  const args = ["--headless", "--disable-gpu", "--use-gl=swiftshader", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: chromiumPath(), args });
  // Every wait of playwright's own (loading a page, a selector, a function) gets the same
  // patience as the game's.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...options) => {
    const context = await newContext(...options);
    context.setDefaultTimeout(PATIENCE_MS);
    context.setDefaultNavigationTimeout(PATIENCE_MS);
    return context;
  };
  return browser;
}

/// One server and one browser for a test file: started before its first test (then `opened`
/// is called with them), closed after its last; the returned object holds them as `server` and
/// `browser` while the tests run.
export function shareBrowser(opened = async () => {}) {
  const shared = {};
  before(async () => {
    shared.server = await serve();
    shared.browser = await launch();
    await opened(shared);
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

/// shareBrowser() with one page of the game opened on it with `query`, held as `page`.
export function shareGamePage(query = "") {
  return shareBrowser(async (shared) => {
    shared.page = await openGame(await shared.browser.newContext(), shared.server.url, query);
  });
}

/// Keeps every notice the pages of `context` show, as it appears, in `window.__notices` (the
/// page hides a notice again after a while).
export async function watchNotices(context) {
  await context.addInitScript(() => {
    window.__notices = [];
    new MutationObserver(() => {
      const n = document.getElementById("notice");
      const shown = n && !n.hidden ? n.textContent : null;
      if (shown !== null && shown !== window.__notices.at(-1)) window.__notices.push(shown);
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  });
}

export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                       hasTouch: true };
export const LANDSCAPE = { ...PHONE, viewport: { width: 844, height: 390 } };

/// Opens the game at `query` and waits for it to draw; `page.logs` collects the console.
export async function openGame(context, base, query = "", page = null) {
  page = page || (await context.newPage());
  if (!page.logs) {
    page.logs = [];
    page.on("console", (m) => page.logs.push(m.text()));
    page.on("pageerror", (e) => page.logs.push("pageerror: " + e.message));
  }
  await page.goto(base + query);
  await waitForGame(page);
  return page;
}

export async function waitForGame(page) {
  await page.waitForFunction(() => window.pitchline && window.Module && window.Module._pl_web_state,
                             null, { timeout: PATIENCE_MS });
  await page.evaluate(() => window.pitchline.ready);
  const shown = (await state(page)).displayedFrames;
  await until(page, (s) => s.displayedFrames > shown + 2);
}

export function state(page) {
  return page.evaluate(() => window.pitchline.state());
}

/// Waits until `test(state)` holds, looking at the game's state after each displayed frame.
export async function until(page, test, timeout = PATIENCE_MS) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const s = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(
      () => resolve(window.pitchline.state()))));
    if (test(s)) return s;
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${test} (game time ${s.time})`);
    }
  }
}

/// The shown control named `name`, in CSS pixels of the page, or undefined.
export async function control(page, name) {
  const list = await page.evaluate(() => window.pitchline.controls());
  return list.find((c) => c.name === name);
}

export async function tapControl(page, name) {
  const handle = await page.waitForFunction(
    (n) => window.pitchline.controls().find((c) => c.name === n), name, { timeout: PATIENCE_MS });
  const c = await handle.jsonValue();
  const box = await page.locator("#canvas").boundingBox();
  await page.touchscreen.tap(box.x + c.x + c.w / 2, box.y + c.y + c.h / 2);
}
