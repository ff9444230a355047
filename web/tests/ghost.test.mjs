// The ghost in the page: a race won in the page is kept as its level's best run in the page's
// storage and raced beside the player the next time. Raced again from the same start (the
// same seed and store, the autopilot driving), the player's car is the recorded one, so the
// ghost's must stand exactly where it does in every frame.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { shareBrowser, requireSite, openGame, PHONE, until, tapControl } from "./harness.mjs";

requireSite();
const shared = shareBrowser();

const QUERY = "?seed=5";
const STEP = 20;  // game frames between two looks at a race

// Holds the game clock and runs `n` more game frames; resolves with the state after them.
async function runFrames(page, n) {
  const from = (await until(page, () => true)).frame;
  await page.evaluate((k) => window.pitchline.step(k), n);
  return until(page, (s) => s.frame >= from + n);
}

// The race on the autopilot, on a held clock: frame by frame up to its start, then the state
// after every STEP frames until it is over, so that two races are seen at the same frames.
async function race(page) {
  await page.evaluate(() => { window.pitchline.autopilot(true); window.pitchline.step(0); });
  await tapControl(page, "startBtn");
  let s = await runFrames(page, 1);
  while (!s.game.isGameStarted) s = await runFrames(page, 1);
  const seen = [];
  while (!s.game.isGameFinished) seen.push((s = await runFrames(page, STEP)));
  for (let i = 0; i < 3; ++i) seen.push(await runFrames(page, STEP));  // the finish's own lines
  return seen;
}

test("a race won in the page is raced again beside the player as its ghost, frame for frame",
     async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await openGame(context, shared.server.url, QUERY);
  const before = await page.evaluate(() => JSON.stringify(localStorage));
  const first = await race(page);
  assert.ok(first.at(-1).game.isPlayerWon, "the autopilot wins level 1");
  assert.ok(first.every((s) => s.ghost.car === null), "no ghost without a best run");
  const kept = await page.evaluate(() => localStorage.getItem("pitchline:text:BestRun1"));
  assert.ok(kept && JSON.parse(kept).raceSeconds > 0, "the won race is kept as the best run");
  assert.equal(JSON.parse(kept).recordedBy, "pitchline web");

  // The same start again, with the best run kept.
  await page.evaluate(([saved, run]) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(JSON.parse(saved))) localStorage.setItem(k, v);
    localStorage.setItem("pitchline:text:BestRun1", run);
  }, [before, kept]);
  await openGame(context, shared.server.url, QUERY, page);
  const again = await race(page);
  assert.equal(again.length, first.length, "the same race again");
  for (let i = 0; i < first.length && first[i].game.isGameFinished === false; ++i)
    assert.deepEqual(again[i].ghost.car, first[i].player.car,
                     `the ghost's car at ${again[i].ghost.raceSeconds} s of its race`);
  assert.ok(again.some((s) => s.ghost.line === "Ghost: level with you"), "the gap is shown");
  assert.equal(again.at(-1).ghost.line, "You matched your ghost's time: the earlier run stays");
  await context.close();
});
