// The screen as assistive technology sees it: the texts of the screen on top and a real button
// for each control a tap could reach, kept in step with the game and pressed as a tap is.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { shareBrowser, requireSite, openGame, PHONE, until } from "./harness.mjs";

requireSite();
const shared = shareBrowser();

// The mirrored screen once it shows `button`: its items as "p:TEXT" and "button:LABEL".
async function mirrorWith(page, button) {
  const handle = await page.waitForFunction((label) => {
    const items = [...document.querySelectorAll("#screen > *")].map(
      (e) => `${e.tagName.toLowerCase()}:${e.textContent}`);
    return items.includes(`button:${label}`) && items;
  }, button);
  return handle.jsonValue();
}

test("the start screen and the options read as texts and buttons, and the buttons work", async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await openGame(context, shared.server.url, "?speed=4");
  const start = await mirrorWith(page, "TAP TO RACE");
  for (const item of ["p:PITCHLINE", "p:LEVEL 1", "button:HOW TO PLAY", "button:Options"]) {
    assert.ok(start.includes(item), `${item} in ${start}`);
  }
  // Every mirrored button is a control a tap reaches now, and the other way round.
  const reachable = (await page.evaluate(() => window.pitchline.controls()))
    .filter((c) => c.reachable).map((c) => c.name).sort();
  const mirrored = await page.evaluate(
    () => [...document.querySelectorAll("#screen button")].map((b) => b.dataset.control).sort());
  assert.deepEqual(mirrored, reachable);

  // A screen reader's press of Options opens them: their texts replace the start screen's,
  // with each switch after the text it belongs to; CLOSE closes them again.
  await page.locator("#screen button", { hasText: "Options" }).evaluate((b) => b.click());
  const options = await mirrorWith(page, "CLOSE");
  assert.ok(!options.includes("p:PITCHLINE"), "the start screen's texts are under the panel");
  assert.equal(options[options.indexOf("p:SOUND") + 1], "button:ON");
  // Pressing a switch keeps the focus on it: the opponent's level changes its word on the same
  // button; the sound switch (two controls, ON and OFF) hands the focus to the one shown.
  const press = async (label, now) => {
    await page.evaluate((l) => {
      const text = [...document.querySelectorAll("#screen > p")].find((p) => p.textContent === l);
      window.pressed = text.nextElementSibling;
      window.pressed.focus();
    }, label);
    await page.keyboard.press("Enter");
    await page.waitForFunction(([l, w]) => {
      const text = [...document.querySelectorAll("#screen > p")].find((p) => p.textContent === l);
      return text.nextElementSibling.textContent === w;
    }, [label, now]);
    return page.evaluate((l) => {
      const text = [...document.querySelectorAll("#screen > p")].find((p) => p.textContent === l);
      const shown = text.nextElementSibling;
      return { focused: document.activeElement === shown, same: shown === window.pressed };
    }, label);
  };
  assert.deepEqual(await press("OPPONENT", "HARD"), { focused: true, same: true });
  assert.deepEqual(await press("SOUND", "OFF"), { focused: true, same: false });
  await page.locator("#screen button", { hasText: "CLOSE" }).focus();
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => ![...document.querySelectorAll("#screen button")]
    .some((b) => b.textContent === "CLOSE"));

  await page.locator("#screen button", { hasText: "TAP TO RACE" }).evaluate((b) => b.click());
  await until(page, (s) => s.game.isGameStarted);
  await page.waitForFunction(() => ![...document.querySelectorAll("#screen button")]
    .some((b) => b.textContent === "TAP TO RACE"));
  await context.close();
});
