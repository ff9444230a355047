// One race on every device, shared: a race played in the page by a finger's drags, watched
// headless (`--watch`), gives the trace of the same race watched in the page (run() with
// `watch`), line for line; and a race recorded headless, watched in the page, the trace of its
// headless watch.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { requireSite, shareBrowser, openGame, PHONE, until, tapControl } from "./harness.mjs";

requireSite();
const BIN = process.env.PITCHLINE_BIN;
if (!BIN || process.env.PITCHLINE_SAME_PHYSICS !== "1") {
  console.log("skipped: no native build with the web build's physics (PITCHLINE_SAME_PHYSICS)");
  process.exit(77);
}
const shared = shareBrowser();
const dir = mkdtempSync(join(tmpdir(), "pitchline-round-"));

function nativeWatch(recording) {
  const file = join(dir, `race-${Math.random().toString(36).slice(2)}.json`);
  writeFileSync(file, recording);
  return execFileSync(BIN, ["--headless", "--watch", file, "--trace-frames", "--trace", "-"],
                      { maxBuffer: 1 << 28 }).toString().trimEnd().split("\n");
}

async function pageWatch(page, recording) {
  const r = await page.evaluate((text) => window.pitchline.run(JSON.parse(text), { watch: true,
                                                                                  traceFrames: true }),
                                recording);
  return r.lines;
}

function assertSameTrace(a, b, what) {
  for (let i = 0; i < Math.min(a.length, b.length); ++i) assert.equal(a[i], b[i], `${what}: line ${i}`);
  assert.equal(a.length, b.length, `${what}: the number of lines`);
}

// A race recorded headless by a person-like bot.
function headlessRace() {
  const file = join(dir, "bot.json");
  execFileSync(BIN, ["--headless", "--bot", "casual", "--seed", "6", "--set", "LevelCount=3",
                     "--display-hz", "60", "--until-settled", "--seconds", "120", "--record", file,
                     "--trace", "/dev/null"], { stdio: "ignore" });
  return readFileSync(file, "utf8");
}

test("a race by touch in the page and a race recorded headless watch the same on both", async (t) => {
  const context = await shared.browser.newContext(PHONE);
  const page = await openGame(context, shared.server.url, "?seed=4");
  // The page and the native game must run the same content for a race to go between them.
  const headless = headlessRace();
  const native = JSON.parse(headless).contentVersion;
  const inPage = (await until(page, () => true)).contentVersion;
  if (native !== inPage) {
    t.skip(`the page's content is ${inPage}, the native game's ${native}`);
    return;
  }
  // The page's race: a tap, a finger's drags on a held clock, then the autopilot.
  const cdp = await context.newCDPSession(page);
  await tapControl(page, "startBtn");
  await until(page, (s) => s.game.isGameStarted);
  const box = await page.locator("#canvas").boundingBox();
  const point = (y) => [{ x: box.x + 200, y: box.y + y, id: 1 }];
  const frames = async (n) => {
    const from = (await until(page, () => true)).frame;
    await page.evaluate((k) => window.pitchline.step(k), n);
    await until(page, (s) => s.frame >= from + n);
  };
  await page.evaluate(() => window.pitchline.step(0));
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: point(520) });
  await frames(2);
  for (let i = 1; i <= 8; ++i) {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: point(520 - 12 * i) });
    await frames(3);
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await frames(5);
  await page.evaluate(() => { window.pitchline.autopilot(true); window.pitchline.speed(8); });
  const end = await until(page, (s) => s.game.isGameFinished);
  await tapControl(page, end.game.isPlayerWon ? "wonShareBtn" : "failShareBtn");
  const { recording } = await (await page.waitForFunction(() => window.pitchline.lastShare())).jsonValue();
  assert.ok(JSON.parse(recording).steps.some((s) => s.pointer === "move"));
  assertSameTrace(await pageWatch(page, recording), nativeWatch(recording), "the page's race");

  // The headless race, watched in the page.
  assertSameTrace(await pageWatch(page, headless), nativeWatch(headless), "the headless race");
  await context.close();
});
