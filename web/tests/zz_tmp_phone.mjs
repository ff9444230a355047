import { writeFileSync } from "node:fs";
import { serve, launch, openGame, tapControl, PHONE, until } from "./harness.mjs";
const server = await serve();
const browser = await launch();
const context = await browser.newContext(PHONE);
await context.addInitScript(() => {
  if (!sessionStorage.getItem("seeded")) {
    localStorage.setItem("pitchline:LevelCount", "3");
    localStorage.setItem("pitchline:UI_LevelCount", "3");
    localStorage.setItem("pitchline:FirstRaceSeen", "1");
    sessionStorage.setItem("seeded", "1");
  }
});
const page = await openGame(context, server.url, "?ai=hard&speed=4");
await tapControl(page, "startBtn");
let s = await until(page, (s) => s.game.isOpponentWon);
await until(page, (t) => t.time > s.time + 0.5);
writeFileSync("/tmp/strd/shots/web_finished.png", await page.screenshot());
s = await until(page, (s) => s.game.isPlayerFailed);
await until(page, (t) => t.time > s.time + 2.5);
writeFileSync("/tmp/strd/shots/web_fail.png", await page.screenshot());
console.log(JSON.stringify(s.store));
await browser.close();
await server.close();
