// One tab at a time writes the save: a second tab of the game is told so, plays on what the
// first has saved and never writes the storage; once the first tab closes or reloads, the next
// page saves.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { shareBrowser, requireSite, openGame, PHONE, until, state, watchNotices } from "./harness.mjs";

requireSite();
const shared = shareBrowser();

const OTHER_TAB = "The game is open in another tab: progress in this one is not saved.";
const saved = (page, key) => page.evaluate((k) => localStorage.getItem("pitchline:" + k), key);

// Flips a switch of the options and waits until the game's store holds the new value.
async function toggle(page, operation, key) {
  const before = (await state(page)).store[key] || 0;
  assert.ok(await page.evaluate((op) => window.pitchline.call(op), operation));
  await until(page, (s) => (s.store[key] || 0) !== before);
}

test("a second tab on the save says so and never writes it", async () => {
  const context = await shared.browser.newContext(PHONE);
  await watchNotices(context);
  const first = await openGame(context, shared.server.url, "?speed=4");
  await until(first, (s) => s.store.LevelCount === 1);
  assert.equal(await saved(first, "LevelCount"), "1");

  const second = await openGame(context, shared.server.url, "?speed=4");
  await second.waitForFunction(() => window.__notices.length > 0);
  assert.deepEqual(await second.evaluate(() => window.__notices), [OTHER_TAB]);
  assert.equal(second.logs.filter((l) => l.includes("another tab holds the save")).length, 1);
  assert.equal((await state(second)).store.LevelCount, 1, "it plays on the first tab's progress");
  await toggle(second, "OptionsManager.ChangeStatusOfSoundEffects", "SoundEffectsStatusCount");
  assert.equal(await saved(first, "SoundEffectsStatusCount"), null, "the second tab wrote nothing");

  await toggle(first, "OptionsManager.ChangeStatusOfVibrationEffects", "VibrationEffectsStatusCount");
  assert.equal(await saved(first, "VibrationEffectsStatusCount"), "1", "the first tab saves");
  assert.equal(await first.evaluate(() => window.__notices.length), 0, "the first tab is not told");

  // The first tab closes: the next one holds the save and writes it.
  await first.close();
  await second.close();
  const third = await openGame(context, shared.server.url, "?speed=4");
  await toggle(third, "OptionsManager.ChangeStatusOfSoundEffects", "SoundEffectsStatusCount");
  assert.equal(await saved(third, "SoundEffectsStatusCount"), "1");
  assert.equal((await state(third)).store.VibrationEffectsStatusCount, 1);
  assert.equal(await third.evaluate(() => window.__notices.length), 0);

  // A reloaded tab takes the save again (its old page let go of it) and goes on saving.
  await third.reload();
  await openGame(context, shared.server.url, "?speed=4", third);
  await toggle(third, "OptionsManager.ChangeStatusOfVibrationEffects", "VibrationEffectsStatusCount");
  assert.equal(await saved(third, "VibrationEffectsStatusCount"), "0");
  assert.equal(await third.evaluate(() => window.__notices.length), 0);
  await context.close();
});
