// One game on every device: a headless script played in the page gives the same trace, line
// for line, as the native headless front end (`--headless --script`).
import { test } from "./harness.mjs";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { requireSite, shareGamePage } from "./harness.mjs";

requireSite();
const BIN = process.env.PITCHLINE_BIN;
if (!BIN || process.env.PITCHLINE_SAME_PHYSICS !== "1") {
  // The native build must compute the physics as the web build does (Box2D from source,
  // float trig pinned) for the traces to match.
  console.log("skipped: no native build with the web build's physics (PITCHLINE_SAME_PHYSICS)");
  process.exit(77);
}

const shared = shareGamePage("?speed=40");
const dir = mkdtempSync(join(tmpdir(), "pitchline-same-"));

function native(script, { seconds, seed, set = {}, autopilot = false, ai }) {
  const file = join(dir, `script-${Math.random().toString(36).slice(2)}.json`);
  writeFileSync(file, JSON.stringify(script));
  const args = ["--headless", "--script", file, "--seconds", String(seconds), "--seed", String(seed),
                "--trace", "-"];
  for (const [k, v] of Object.entries(set)) args.push("--set", `${k}=${v}`);
  if (autopilot) args.push("--autopilot");
  if (ai) args.push("--ai", ai);
  return execFileSync(BIN, args, { maxBuffer: 1 << 28 }).toString().trimEnd().split("\n");
}

async function inPage(script, options) {
  const r = await shared.page.evaluate(([s, o]) => window.pitchline.run(s, o), [script, options]);
  return r.lines;
}

function assertSameTrace(web, nat, what) {
  for (let i = 0; i < Math.min(web.length, nat.length); ++i) {
    assert.equal(web[i], nat[i], `${what}: line ${i + 1} differs`);
  }
  assert.equal(web.length, nat.length, `${what}: the traces have different lengths`);
}

// A finger that starts the race and steers up and down for a while, as a player would.
function fingerScript(seed) {
  const steps = [{ t: 0.5, call: "GameManager.StartTriggerEvent" }];
  let y = 400, t = 1.0;
  steps.push({ t, pointer: "down", x: 640, y });
  for (let i = 0; i < 160; ++i) {
    t += 1 / 15;
    y += ((i * 7 + seed * 13) % 23) - 11;
    steps.push({ t: Number(t.toFixed(4)), pointer: "move", x: 640, y });
  }
  steps.push({ t: t + 0.1, pointer: "up", x: 640, y });
  return { steps };
}

test("a race steered by the autopilot on several levels and seeds", async () => {
  const cases = [{ level: 1, seed: 1 }, { level: 4, seed: 7, ai: "hard" },
                 { level: 12, seed: 3, opponent: 1 }];
  for (const { level, seed, ai, opponent } of cases) {
    const set = { LevelCount: level };
    if (opponent) set.OpponentLevelCount = opponent;  // the player's own choice of opponent
    const options = { seconds: 45, seed, set, autopilot: true, ...(ai ? { ai } : {}) };
    const script = { steps: [{ t: 0.25, press: "startBtn" }] };
    const web = await inPage(script, options);
    const nat = native(script, options);
    assertSameTrace(web, nat, `level ${level}, seed ${seed}`);
    const final = JSON.parse(web.at(-1));
    assert.ok(final.game.isGameStarted, `level ${level}: the race started`);
    assert.ok(web.some((l) => l.includes('"ev":"analytics"')), "the race reported to analytics");
  }
});

test("a race steered by a finger, with a reload", async () => {
  const script = fingerScript(5);
  script.steps.push({ t: 20, reload: true }, { t: 21, call: "GameManager.StartTriggerEvent" });
  const options = { seconds: 30, seed: 11 };
  assertSameTrace(await inPage(script, options), native(script, options), "finger and reload");
});

test("a recorded session with its own frame times replays to the same result", async () => {
  // A desktop recording: the frames a real display gave, uneven, and the inputs of each.
  const script = fingerScript(2);
  script.frameTimes = Array.from({ length: 1500 }, (_, i) => [1 / 60, 1 / 58, 1 / 75, 1 / 30, 0][i % 5]);
  const options = { seconds: 30, seed: 4 };
  assertSameTrace(await inPage(script, options), native(script, options), "recording");
});

test("a race recorded in the desktop game replays in the page to the desktop's result", async () => {
  // Played in the desktop game's window with real key and mouse events, and recorded there
  // (`--record`): every displayed frame's length and input. What the desktop game saved and
  // reported in that session is beside it.
  const fixture = (name) => new URL(`fixtures/${name}`, import.meta.url);
  const recording = JSON.parse(readFileSync(fixture("desktop-race.json")));
  const desktop = JSON.parse(readFileSync(fixture("desktop-race.result.json")));
  const options = { frames: recording.frames, seed: recording.seed, set: recording.startStore };
  const web = await inPage(recording, options);
  const file = join(dir, "desktop-race.json");
  writeFileSync(file, JSON.stringify(recording));
  const args = ["--headless", "--script", file, "--frames", String(recording.frames),
                "--seed", String(recording.seed), "--trace", "-"];
  const nat = execFileSync(BIN, args, { maxBuffer: 1 << 28 }).toString().trimEnd().split("\n");
  assertSameTrace(web, nat, "desktop recording");

  const events = web.map((l) => JSON.parse(l));
  assert.deepEqual(events.at(-1).store, desktop.store, "the progress the desktop game saved");
  const reports = events.filter((e) => e.ev === "analytics")
                        .map(({ frame, t, ev, ...report }) => report);
  assert.deepEqual(reports, desktop.analytics, "the reports the desktop game sent");
});
