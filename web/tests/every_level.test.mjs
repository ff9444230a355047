// One race on every device: the same scripts (the autopilot, and a finger that drags up and
// down and flicks) against every difficulty on every level, played natively
// (`--headless --trace-frames`) and in the page (`run()` with `traceFrames`), must give the
// same trace byte for byte, every game frame's line included. The suite runs a few of them;
// PITCHLINE_SAME_RACES=all runs all of them and prints how many it compared.
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { requireSite, shareGamePage } from "./harness.mjs";

requireSite();
const BIN = process.env.PITCHLINE_BIN;
if (!BIN || process.env.PITCHLINE_SAME_PHYSICS !== "1") {
  console.log("skipped: no native build with the web build's physics (PITCHLINE_SAME_PHYSICS)");
  process.exit(77);
}

const LEVELS = 20;
const DIFFICULTIES = ["easy", "medium", "hard"];
const DRIVERS = ["autopilot", "finger"];
// Seeds of their own: the level, difficulty and driver pick one from 7001 on.
const seedOf = (level, ai, driver) =>
  7001 + (level - 1) * 6 + DIFFICULTIES.indexOf(ai) * 2 + DRIVERS.indexOf(driver);

const shared = shareGamePage("?speed=40");
const dir = mkdtempSync(join(tmpdir(), "pitchline-every-level-"));

// A finger that starts the race and keeps dragging up and down through it, in strokes of a
// few frames, with now and then a flick whose press, move and release come at once.
function fingerScript(seed) {
  const steps = [{ t: 0.5, press: "startBtn" }];
  let y = 420, t = 4.2, held = false;
  for (let i = 0; t < 75; ++i) {
    const r = (i * 7919 + seed * 104729) % 97;
    if (r < 6) {
      if (held) steps.push({ t, pointer: "up", x: 200, y });
      const to = y + (r % 2 ? 60 : -60);
      steps.push({ t, pointer: "down", x: 200, y }, { t, pointer: "move", x: 200, y: to },
                 { t, pointer: "up", x: 200, y: to });
      y = to;
      held = false;
    } else {
      if (!held) steps.push({ t, pointer: "down", x: 200, y });
      held = true;
      y += (r % 23) - 11;
      steps.push({ t, pointer: "move", x: 200, y });
    }
    t = Number((t + 1 / 20 + (r % 5) / 60).toFixed(4));
  }
  if (held) steps.push({ t, pointer: "up", x: 200, y });
  return { steps };
}

function race(level, ai, driver) {
  const seed = seedOf(level, ai, driver);
  const options = { seconds: 80, seed, ai, set: { LevelCount: level, UI_LevelCount: level },
                    traceFrames: true };
  if (driver === "autopilot") {
    return { script: { steps: [{ t: 0.25, press: "startBtn" }] },
             options: { ...options, autopilot: true } };
  }
  return { script: fingerScript(seed), options };
}

function native(script, { seconds, seed, set, autopilot, ai }) {
  const file = join(dir, "script.json");
  writeFileSync(file, JSON.stringify(script));
  const args = ["--headless", "--script", file, "--seconds", String(seconds), "--seed",
                String(seed), "--ai", ai, "--trace-frames", "--trace", "-"];
  for (const [k, v] of Object.entries(set)) args.push("--set", `${k}=${v}`);
  if (autopilot) args.push("--autopilot");
  return execFileSync(BIN, args, { maxBuffer: 1 << 30 }).toString().trimEnd().split("\n");
}

async function compare(level, ai, driver) {
  const { script, options } = race(level, ai, driver);
  const web = (await shared.page.evaluate(([s, o]) => window.pitchline.run(s, o), [script, options])).lines;
  const nat = native(script, options);
  const what = `level ${level} against ${ai}, ${driver}, seed ${options.seed}`;
  for (let i = 0; i < Math.min(web.length, nat.length); ++i) {
    if (web[i] !== nat[i]) {
      assert.fail(`${what}: line ${i + 1} differs:\n  page:   ${web[i]}\n  native: ${nat[i]}`);
    }
  }
  assert.equal(web.length, nat.length, `${what}: the traces have different lengths`);
  assert.ok(nat.filter((l) => l.includes('"ev":"frame"')).length === 80 * 60,
            `${what}: a frame line for every game frame`);
  return nat.length;
}

const all = process.env.PITCHLINE_SAME_RACES === "all";
const cases = [];
if (all) {
  for (let level = 1; level <= LEVELS; ++level) {
    for (const ai of DIFFICULTIES) for (const driver of DRIVERS) cases.push([level, ai, driver]);
  }
} else {
  cases.push([9, "easy", "finger"], [17, "medium", "autopilot"], [20, "hard", "finger"],
             [3, "hard", "autopilot"]);
}

test(`the same races natively and in the page (${cases.length} races)`, async () => {
  let lines = 0;
  for (const [level, ai, driver] of cases) lines += await compare(level, ai, driver);
  console.log(`compared ${cases.length} races, ${lines} trace lines, byte for byte`);
});
