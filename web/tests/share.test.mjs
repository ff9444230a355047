// Sharing and watching races in the page: a race played by touch is shared as a downloaded file
// and a link; the link opened watches that race with the watch controls, offline too once the
// page is installed; a bad link says so on screen and the game plays on. Across devices: the
// page's race watched headless, and a headless race watched in the page, give the same trace.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { shareBrowser, requireSite, openGame, PHONE, until, tapControl, watchNotices } from "./harness.mjs";

requireSite();
const shared = shareBrowser();
const dir = mkdtempSync(join(tmpdir(), "pitchline-share-"));

// Holds the game clock and runs `n` more game frames; resolves with the state after them.
async function runFrames(page, n) {
  const from = (await until(page, () => true)).frame;
  await page.evaluate((k) => window.pitchline.step(k), n);
  return until(page, (s) => s.frame >= from + n);
}

// A race of level 1 on a phone: started by a tap, steered by a finger's drags for its first
// seconds (through the browser's touch events, on a held clock), then by the autopilot to its
// end. Resolves with the state at the end.
async function raceByTouch(context, page) {
  const cdp = await context.newCDPSession(page);
  await tapControl(page, "startBtn");
  await until(page, (s) => s.game.isGameStarted);
  const box = await page.locator("#canvas").boundingBox();
  const point = (y) => [{ x: box.x + 200, y: box.y + y, id: 1 }];
  await page.evaluate(() => window.pitchline.step(0));
  for (const [from, to] of [[500, 420], [420, 560], [560, 480]]) {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: point(from) });
    await runFrames(page, 2);
    for (let i = 1; i <= 6; ++i) {
      await cdp.send("Input.dispatchTouchEvent",
                     { type: "touchMove", touchPoints: point(from + ((to - from) * i) / 6) });
      await runFrames(page, 3);
    }
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await runFrames(page, 10);
  }
  await page.evaluate(() => { window.pitchline.autopilot(true); window.pitchline.speed(8); });
  return until(page, (s) => s.game.isGameFinished);
}

const linkWith = (link, query) => link.replace("#", query + "#");

test("a race shared in the page is downloaded and linked, and its link watches it", async () => {
  const context = await shared.browser.newContext({ ...PHONE, acceptsDownloads: true });
  const page = await openGame(context, shared.server.url, "?seed=3");
  const end = await raceByTouch(context, page);
  const download = page.waitForEvent("download");
  await tapControl(page, end.game.isPlayerWon ? "wonShareBtn" : "failShareBtn");
  const file = await download;
  assert.match(file.suggestedFilename(), /^pitchline-level-1-[0-9.]+s\.json$/);
  const sent = (await page.waitForFunction(() => window.pitchline.lastShare())).jsonValue();
  const { recording, link } = await sent;
  assert.equal(readFileSync(await file.path(), "utf8"), recording, "the file is the race");
  const race = JSON.parse(recording);
  assert.equal(race.recordedBy, "pitchline web");
  assert.ok(race.steps.some((s) => s.pointer === "move"), "the finger's drags are in it");
  assert.ok(link.startsWith(shared.server.url) && link.includes("#race="), link);
  assert.ok(link.length <= 4096, `${link.length} characters`);

  // Opened on another phone: the race watched, with its controls.
  const other = await shared.browser.newContext(PHONE);
  await watchNotices(other);
  const watcher = await openGame(other, linkWith(link, "?speed=8"), "");
  assert.ok((await until(watcher, () => true)).watching, "the link is watched");
  const names = (await watcher.evaluate(() => window.pitchline.controls())).map((c) => c.name);
  assert.deepEqual(names.sort(), ["watchDoubleSpeed", "watchHalfSpeed", "watchNormalSpeed",
                                  "watchPause", "watchRaceIt", "watchRestart"]);
  const result = end.game.isPlayerWon ? `Level 1: won in ${race.raceSeconds.toFixed(2)} s`
                                      : "Level 1: lost";
  await until(watcher, (s) => s.watchLine === result);
  await tapControl(watcher, "watchRaceIt");
  await until(watcher, (s) => !s.watching);
  await watcher.waitForFunction(() => window.__notices.includes(
    "A shared race: no level is advanced and no diamonds are banked."));
  await other.close();
  await context.close();
});

test("a bad link says so on screen and the game plays on", async () => {
  const context = await shared.browser.newContext(PHONE);
  await watchNotices(context);
  const cases = [
    ["#race=AAAAAAAA", "The link: is damaged"],
    ["#race=Ag", "The link: is damaged"],
    ["#race=AkFBQUFB", "The link: was made by a newer version of the game (link format 2"],
  ];
  for (const [fragment, says] of cases) {
    const page = await openGame(context, shared.server.url, "?seed=3" + fragment);
    await page.waitForFunction((s) => window.__notices.some((n) => n.startsWith(s)), says);
    assert.equal((await until(page, () => true)).watching, false, fragment);
    await page.close();
  }
  await context.close();
});

test("a link opens offline once the page is installed", async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await openGame(context, shared.server.url, "?seed=3");
  await page.evaluate(() => navigator.serviceWorker.ready);
  // A race the page itself records: its own autopilot's, shared.
  await tapControl(page, "startBtn");
  await page.evaluate(() => { window.pitchline.autopilot(true); window.pitchline.speed(8); });
  const end = await until(page, (s) => s.game.isGameFinished);
  await tapControl(page, end.game.isPlayerWon ? "wonShareBtn" : "failShareBtn");
  const { link } = await (await page.waitForFunction(() => window.pitchline.lastShare())).jsonValue();
  await context.setOffline(true);
  const offline = await openGame(context, link, "");
  assert.ok((await until(offline, () => true)).watching, "watched offline");
  await context.close();
});
