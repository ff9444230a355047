// A whole race on a phone by touch, its saves across a reload, its two analytics reports,
// and the vibration patterns of a nitro pickup and a win (none with the switch off).
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { shareBrowser, requireSite, openGame, PHONE, until, tapControl } from "./harness.mjs";

requireSite();
const shared = shareBrowser();

// navigator.vibrate, recorded: every pattern the page asks for.
function recordVibration() {
  window.__vibrations = [];
  navigator.vibrate = (pattern) => {
    window.__vibrations.push(JSON.stringify(pattern));
    return true;
  };
}

// The drawer's pitch in degrees, -180 to 180.
const pitchOf = (s) => (s.player.drawer.pitch > 180 ? s.player.drawer.pitch - 360 : s.player.drawer.pitch);

// Holds the game clock and runs `n` more game frames; resolves with the state after them.
async function runFrames(page, n) {
  const from = (await until(page, () => true)).frame;
  await page.evaluate((k) => window.pitchline.step(k), n);
  return until(page, (s) => s.frame >= from + n);
}

// A finger dragged on the canvas through the browser's touch events, on a held game clock:
// each touch is followed by two game frames, however slowly a busy machine draws. The
// drawer's pitch after each.
async function drag(cdp, page, x, fromY, toY) {
  const box = await page.locator("#canvas").boundingBox();
  const point = (y) => [{ x: box.x + x, y: box.y + y, id: 1 }];
  await page.evaluate(() => window.pitchline.step(0));
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: point(fromY) });
  const pitches = [pitchOf(await runFrames(page, 2))];
  for (let i = 1; i <= 4; ++i) {
    await cdp.send("Input.dispatchTouchEvent",
                   { type: "touchMove", touchPoints: point(fromY + ((toY - fromY) * i) / 4) });
    pitches.push(pitchOf(await runFrames(page, 2)));
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await runFrames(page, 1);
  return pitches;
}

const analytics = (logs) => logs.filter((l) => l.startsWith("pitchline analytics "))
                                .map((l) => JSON.parse(l.slice("pitchline analytics ".length)));

test("a race by touch, saved across a reload", async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.addInitScript(recordVibration);
  const page = await openGame(context, shared.server.url, "?seed=2&ai=easy");
  const cdp = await context.newCDPSession(page);

  await tapControl(page, "startBtn");
  await until(page, (s) => s.game.isGameStarted);

  // Dragging up turns the drawer's nose up (its pitch falls), dragging down turns it down:
  // in every game frame of the drag.
  const up = await drag(cdp, page, 195, 560, 440);
  const down = await drag(cdp, page, 195, 440, 620);
  const turned = (pitches, sign) => pitches.slice(1).every((p, i) => sign * (p - pitches[i]) > 1);
  assert.ok(turned(up, -1), `dragging up climbs: ${up}`);
  assert.ok(turned(down, 1), `dragging down dives: ${down}`);

  // The autopilot wins the race, then taps claim the prize, open the next race and start it.
  await page.evaluate(() => { window.pitchline.autopilot(true); window.pitchline.speed(4); });
  const end = await until(page, (s) => s.game.isGameFinished);
  assert.ok(end.game.isPlayerWon, `the player's car crossed first: ${JSON.stringify(end)}`);
  await page.evaluate(() => window.pitchline.autopilot(false));
  await tapControl(page, "claimBtn");
  await until(page, (s) => s.store.LevelCount === 2);
  await tapControl(page, "wonReplayBtn");
  await tapControl(page, "startBtn");
  const next = await until(page, (s) => s.game.isGameStarted);
  assert.equal(next.store.LevelCount, 2);
  assert.ok(next.store.DiamondCount > 0, "the won diamonds are credited");
  const saved = await page.evaluate(() => ({ ...localStorage }));
  assert.equal(saved["pitchline:LevelCount"], "2");
  assert.equal(saved["pitchline:DiamondCount"], String(next.store.DiamondCount));

  const reports = analytics(page.logs);
  assert.deepEqual(reports.map((r) => r.call), ["start", "finish", "start"]);
  assert.equal(reports[1].completed, true);
  const vibrations = await page.evaluate(() => window.__vibrations);
  assert.ok(vibrations.includes("[15]"), `a nitro pickup vibrates lightly: ${vibrations}`);
  assert.ok(vibrations.includes("[20,50,60]"), `a win vibrates as a success: ${vibrations}`);

  await page.reload();
  const again = await openGame(context, shared.server.url, "?seed=2&ai=easy", page);
  const after = await until(again, (s) => s.store.LevelCount !== undefined);
  assert.equal(after.store.LevelCount, 2);
  assert.equal(after.store.DiamondCount, next.store.DiamondCount);
  await context.close();
});

test("a second finger does not steer", async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await openGame(context, shared.server.url, "?seed=2");
  const cdp = await context.newCDPSession(page);
  await tapControl(page, "startBtn");
  await until(page, (s) => s.game.isGameStarted);
  const box = await page.locator("#canvas").boundingBox();
  const first = { x: box.x + 100, y: box.y + 500, id: 1 };
  await page.evaluate(() => window.pitchline.step(0));
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [first] });
  const before = pitchOf(await runFrames(page, 2));
  const pitches = [];
  for (let i = 1; i <= 4; ++i) {
    // The first finger rests; the second drags up, as far as a climbing drag does.
    const second = { x: box.x + 300, y: box.y + 560 - 30 * i, id: 2 };
    await cdp.send("Input.dispatchTouchEvent",
                   { type: i === 1 ? "touchStart" : "touchMove", touchPoints: [first, second] });
    pitches.push(pitchOf(await runFrames(page, 2)));
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  assert.ok(pitches.every((p) => Math.abs(p - before) < 0.5), `the drawer held its pitch: ${before}, ${pitches}`);
  await context.close();
});

test("a flick quicker than a frame steers", async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await openGame(context, shared.server.url, "?seed=2");
  await tapControl(page, "startBtn");
  await until(page, (s) => s.game.isGameStarted);
  await page.evaluate(() => window.pitchline.step(0));
  const before = pitchOf(await runFrames(page, 2));
  // The finger goes down, moves up 60 pixels and lifts, all before the page draws again.
  await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const box = canvas.getBoundingClientRect();
    const send = (type, y) => canvas.dispatchEvent(new PointerEvent(type, {
      pointerId: 7, pointerType: "touch", isPrimary: true, clientX: box.left + 195,
      clientY: box.top + y, bubbles: true, cancelable: true }));
    send("pointerdown", 560);
    send("pointermove", 500);
    send("pointerup", 500);
  });
  const after = pitchOf(await runFrames(page, 4));
  assert.ok(after < before - 0.5, `the flick turned the nose up: ${before} to ${after}`);
  await context.close();
});

test("with the vibration switch off, a race vibrates nothing", async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.addInitScript(recordVibration);
  await context.addInitScript(() => localStorage.setItem("pitchline:VibrationEffectsStatusCount", "1"));
  const page = await openGame(context, shared.server.url, "?speed=8&autopilot=1");
  const won = await until(page, (s) => s.game.isPlayerWon);
  assert.equal(won.store.VibrationEffectsStatusCount, 1);
  assert.deepEqual(await page.evaluate(() => window.__vibrations), []);
  await context.close();
});

test("a browser without vibration plays a whole race without a fault", async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.addInitScript(() => {
    delete Navigator.prototype.vibrate;
    delete navigator.vibrate;
  });
  const page = await openGame(context, shared.server.url, "?speed=8&autopilot=1");
  assert.equal(await page.evaluate(() => "vibrate" in navigator), false);
  const won = await until(page, (s) => s.game.isPlayerWon);
  assert.equal(won.store.VibrationEffectsStatusCount ?? 0, 0, "vibration is switched on");
  assert.deepEqual(page.logs.filter((l) => l.startsWith("pageerror")), []);
  await context.close();
});
