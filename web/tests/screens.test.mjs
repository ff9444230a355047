// The game on a phone, upright and on its side: the canvas fills the screen at the capped
// pixel ratio, follows rotation, and the start screen's controls are inside the viewport.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { PNG } from "./png.mjs";
import { shareBrowser, requireSite, openGame, tapControl, PHONE, LANDSCAPE, until } from "./harness.mjs";

requireSite();
const shared = shareBrowser();

// The page's own background (#1b2a4a): any pixel of it means the canvas left a gap.
const PAGE = [0x1b, 0x2a, 0x4a];

function checkFilled(png, what) {
  let gaps = 0;
  const colours = new Set();
  for (let y = 0; y < png.height; y += 4) {
    for (let x = 0; x < png.width; x += 4) {
      const [r, g, b] = png.pixel(x, y);
      if (Math.abs(r - PAGE[0]) + Math.abs(g - PAGE[1]) + Math.abs(b - PAGE[2]) < 6) ++gaps;
      colours.add((r >> 4) * 256 + (g >> 4) * 16 + (b >> 4));
    }
  }
  assert.equal(gaps, 0, `${what}: the page shows around the game`);
  assert.ok(colours.size > 8, `${what}: the canvas shows a drawn frame, not one colour`);
}

for (const [name, device] of [["portrait", PHONE], ["landscape", LANDSCAPE]]) {
  test(`a phone held ${name}`, async () => {
    const context = await shared.browser.newContext(device);
    const page = await openGame(context, shared.server.url);
    const { width, height } = device.viewport;
    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      return { w: c.width, h: c.height, scrollW: document.documentElement.scrollWidth,
               scrollH: document.documentElement.scrollHeight };
    });
    assert.deepEqual([canvas.w, canvas.h], [width * 2, height * 2], "pixel ratio 3 is capped at 2");
    assert.deepEqual([canvas.scrollW, canvas.scrollH], [width, height], "nothing to scroll");

    checkFilled(PNG.read(await page.screenshot()), name);
    const controls = await page.evaluate(() => window.pitchline.controls());
    const start = controls.find((c) => c.operation === "GameManager.StartTriggerEvent");
    assert.ok(start, "the start control is shown");
    for (const c of controls) {
      assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.w <= width && c.y + c.h <= height,
                `${c.name} lies inside the viewport: ${JSON.stringify(c)}`);
    }

    // Turning the phone: the backing store follows the new size.
    await page.setViewportSize({ width: height, height: width });
    await until(page, () => true);
    await page.waitForFunction(([w, h]) => {
      const c = document.getElementById("canvas");
      return c.width === w && c.height === h;
    }, [height * 2, width * 2]);
    checkFilled(PNG.read(await page.screenshot()), `${name} turned`);
    await context.close();
  });
}

// A phone with a notch and a home bar: the picture still reaches every edge, and no control
// sits in what the phone keeps for itself, on the start screen or during a race.
test("a notch and a home bar keep clear of the controls", async () => {
  const context = await shared.browser.newContext(PHONE);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const insets = { top: 47, right: 0, bottom: 34, left: 0 };
  await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets });
  await openGame(context, shared.server.url, "", page);
  const { width, height } = PHONE.viewport;
  checkFilled(PNG.read(await page.screenshot()), "notched");
  const inside = async (what) => {
    const controls = await page.evaluate(() => window.pitchline.controls());
    assert.ok(controls.length > 0, `${what}: controls shown`);
    for (const c of controls) {
      assert.ok(c.x >= insets.left && c.y >= insets.top && c.x + c.w <= width - insets.right &&
                c.y + c.h <= height - insets.bottom,
                `${what}: ${c.name} lies inside the safe area: ${JSON.stringify(c)}`);
    }
  };
  await inside("start");
  await tapControl(page, "startBtn");
  await until(page, (s) => s.game.isGameStarted);
  await page.waitForFunction(
    () => window.pitchline.controls().some((c) => c.name === "pauseBtn"), null,
    { timeout: 60000 });
  await inside("race");
  await context.close();
});
