// The web build's figures, measured in one run, with the site served as ./run web serves it
// (web/serve.py: compressed copies):
// - the bytes a first visit receives on the wire, file by file (what the page's requests
//   really got, headers included), and the service worker's own fetches apart;
// - start-up: navigation to the first drawn frame on first visits, at 1x and 4x CPU throttling
//   (Chrome's Emulation.setCPUThrottlingRate) and over an emulated slow mobile network;
// - the game's main-thread time per displayed frame (every animation-frame callback of the page:
//   the game's frame function with its simulation and drawing calls, and the page's glue) over
//   a whole autopilot race, at 1x and 4x throttling: median, p95 and the worst;
// - a racing frame's simulation in wasm beside the native build's: pairs of runs, each pair the
//   wasm run and the native run one after the other, reported as the median ratio and its spread.
//   the same on the clock of a 60 Hz display (one game frame per displayed frame, as a phone
//   shows the race), which headless Chromium's software compositing cannot keep up with;
//   node web/measure.mjs [NATIVE_PITCHLINE] [--only=size,startup,frames,frames60,wasm]
//   (after ./run web; default build/release/pitchline; --only measures those figures alone)
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { serve, launch, PHONE, until } from "./tests/harness.mjs";

const args = process.argv.slice(2);
const only = args.find((a) => a.startsWith("--only="));
const want = (figure) => !only || only.slice("--only=".length).split(",").includes(figure);
const native = args.find((a) => !a.startsWith("--")) ||
               new URL("../build/release/pitchline", import.meta.url).pathname;
// The autopilot's race on level 1 runs from about 3 s (the count-down) to 25 s.
const SHORT_SECONDS = 5, LONG_SECONDS = 23, PAIRS = 11, VISITS = 3, RACE_SECONDS = 27;
// An emulated slow mobile network (Chrome's "Slow 4G" preset).
const SLOW_NETWORK = { offline: false, latency: 150, downloadThroughput: (1.6 * 1024 * 1024) / 8 * 0.9,
                       uploadThroughput: (750 * 1024) / 8 * 0.9 };
const server = await serve();
const browser = await launch();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const ms = (x) => `${x.toFixed(0)} ms`;

// Records the time each animation-frame callback of the page takes, summed per displayed frame.
// With `sixtyHz`, the page's clock (performance.now, which the game's frame reads) moves on by
// one 60 Hz display frame at each displayed frame and stands still between them, so that each
// displayed frame runs the one game frame a phone's 60 Hz display gives it, however few frames
// headless Chromium's software compositing manages to show; the time spent is measured on the
// real clock.
function recordFrames(sixtyHz) {
  const real = window.requestAnimationFrame.bind(window);
  const realNow = performance.now.bind(performance);
  let clock = realNow();
  if (sixtyHz) performance.now = () => clock;
  window.__frameMs = [];
  let frameTime = -1;
  window.requestAnimationFrame = (callback) => real((t) => {
    if (sixtyHz && t !== frameTime) clock += 1000 / 60;
    const t0 = realNow();
    try {
      callback(sixtyHz ? clock : t);
    } finally {
      const spent = realNow() - t0;
      if (t === frameTime) window.__frameMs[window.__frameMs.length - 1] += spent;
      else window.__frameMs.push(spent);
      frameTime = t;
    }
  });
}

async function firstVisit({ throttle = 1, network = null } = {}) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttle });
  if (network) {
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", network);
  }
  await page.goto(server.url);
  await page.waitForFunction(() => window.pitchline && window.Module && window.Module._pl_web_state);
  await page.evaluate(() => window.pitchline.ready);
  const first = await page.evaluate(() => new Promise((resolve) => {
    const look = () => (window.pitchline.state().displayedFrames > 0 ? resolve(performance.now())
                                                                     : requestAnimationFrame(look));
    look();
  }));
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.close();
  return { first };
}

// Bytes of a first visit: every answer's body as the server sent it, the page's requests and the
// service worker's fetches of the build alike, until the worker is ready.
server.requests.length = 0;
server.answers.length = 0;
await firstVisit();
await server.settled();
const answers = [...server.answers];
const wire = answers.reduce((a, x) => a + x.bytes, 0);

// Start-up.
const startUp = {};
for (const [name, options] of want("startup") ? [["1x", {}], ["4x", { throttle: 4 }],
                                                 ["slow network", { network: SLOW_NETWORK }]] : []) {
  startUp[name] = [];
  for (let i = 0; i < VISITS; ++i) startUp[name].push((await firstVisit(options)).first);
}

// The game's main-thread time per displayed frame over a whole race.
async function raceFrames(throttle, sixtyHz = false) {
  const context = await browser.newContext(PHONE);
  await context.addInitScript(recordFrames, sixtyHz);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await page.goto(server.url + "?seed=1&autopilot=1");
  await page.waitForFunction(() => window.pitchline && window.Module && window.Module._pl_web_state);
  await page.evaluate(() => window.pitchline.ready);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttle });
  await page.evaluate(() => window.pitchline.call("GameManager.StartTriggerEvent"));
  const started = await until(page, (s) => s.game.isGameStarted);
  const from = await page.evaluate(() => { window.__frameMs.length = 0; return window.pitchline.state(); });
  // Looked at once a second from a timer, so that the looking costs no animation frame.
  await page.waitForFunction((t) => window.pitchline.state().time > t, started.time + RACE_SECONDS - 3,
                             { polling: 1000 });
  const [frames, to] = await page.evaluate(() => [window.__frameMs, window.pitchline.state()]);
  await context.close();
  // Game frames per displayed frame: a slow display runs several in each.
  frames.perDisplayed = (to.frame - from.frame) / Math.max(1, to.displayedFrames - from.displayedFrames);
  return frames;
}
const raceMs = want("frames") ? { "1x": await raceFrames(1), "4x": await raceFrames(4) } : {};
if (want("frames60")) {
  raceMs["1x, a 60 Hz display"] = await raceFrames(1, true);
  raceMs["4x, a 60 Hz display"] = await raceFrames(4, true);
}

// Simulation: the same autopilot race in the page (one displayed frame runs it all) and natively,
// each run to two lengths within the race; the difference is the racing frames alone, without
// loading the game or starting the program. Processor time (the page's main thread, the native
// program), so that other programs on a shared machine count for little.
const context = await browser.newContext(PHONE);
const page = await context.newPage();
await page.goto(server.url);
await page.waitForFunction(() => window.pitchline && window.Module && window.Module._pl_web_state);
await page.evaluate(() => window.pitchline.ready);
const racing = await (async () => {
  await page.evaluate(() => window.pitchline.call("GameManager.StartTriggerEvent"));
  return until(page, (s) => s.game.isGameStarted && s.time > 3);
})();
const script = { steps: [{ t: 0.25, call: "GameManager.StartTriggerEvent" }] };
await page.evaluate(() => window.pitchline.speed(1000));
const scriptFile = join(process.env.TMPDIR || "/tmp", "pitchline-measure.json");
writeFileSync(scriptFile, JSON.stringify(script));
const cdp = await context.newCDPSession(page);
await cdp.send("Performance.enable");
const threadMs = async () => (await cdp.send("Performance.getMetrics")).metrics
                               .find((m) => m.name === "ThreadTime").value * 1000;
const wasmRun = async (seconds) => {
  const t0 = await threadMs();
  await page.evaluate(([s, n]) => window.pitchline.run(s, { seconds: n, autopilot: true }),
                      [script, seconds]);
  return (await threadMs()) - t0;
};
const nativeRun = (seconds) => {
  // bash's `times`: the processor time of the commands it ran (user, then system).
  const out = execFileSync("bash", ["-c", '"$@" >/dev/null; times', "measure", native, "--headless",
                                    "--autopilot", "--script", scriptFile, "--seconds",
                                    String(seconds)]).toString().trim().split("\n")[1];
  return out.split(/\s+/).map((t) => {
    const [, m, sec] = t.match(/(\d+)m([\d.]+)s/);
    return (Number(m) * 60 + Number(sec)) * 1000;
  }).reduce((a, b) => a + b, 0);
};
const frames = (LONG_SECONDS - SHORT_SECONDS) * 60;
const pairs = [];
for (let i = 0; i < (want("wasm") ? PAIRS : 0); ++i) {
  const wasm = ((await wasmRun(LONG_SECONDS)) - (await wasmRun(SHORT_SECONDS))) / frames;
  const nat = (nativeRun(LONG_SECONDS) - nativeRun(SHORT_SECONDS)) / frames;
  pairs.push({ wasm, native: nat, ratio: wasm / nat });
}
await context.close();
await browser.close();
await server.close();

const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
console.log(`bytes a first visit receives (the bodies as sent, the service worker's fetches ` +
            `included): ${kb(wire)} in ${answers.length} answers`);
for (const a of answers.sort((x, y) => y.bytes - x.bytes)) {
  console.log(`  ${a.path.padEnd(34)} ${String(a.bytes).padStart(9)} ${a.status} ${a.encoding}`);
}
for (const [name, list] of Object.entries(startUp)) {
  console.log(`navigation to the first drawn frame, ${name}: median ${ms(median(list))} ` +
              `(${VISITS} first visits: ${list.map(ms).join(", ")})`);
}
for (const [name, list] of Object.entries(raceMs)) {
  console.log(`the game's main-thread time per displayed frame over a race, ${name}: median ` +
              `${median(list).toFixed(2)} ms, p95 ${quantile(list, 0.95).toFixed(2)} ms, worst ` +
              `${Math.max(...list).toFixed(2)} ms (${list.length} frames, ` +
              `${list.perDisplayed.toFixed(1)} game frames each)`);
}
const ratios = pairs.map((p) => p.ratio);
if (pairs.length) console.log(`a racing frame's simulation (the autopilot's race on level 1, ${LONG_SECONDS - SHORT_SECONDS} s ` +
            `of it, processor time, ${PAIRS} pairs): wasm ${(median(pairs.map((p) => p.wasm)) * 1000).toFixed(0)} µs, ` +
            `native ${(median(pairs.map((p) => p.native)) * 1000).toFixed(0)} µs; ratio median ` +
            `${median(ratios).toFixed(2)}, spread ${Math.min(...ratios).toFixed(2)} to ${Math.max(...ratios).toFixed(2)}`);
console.log(`draw calls per racing frame: ${racing.drawCalls}`);
console.log(`the machine: ${cpus().length} cores, load average ${loadavg()[0].toFixed(1)} at the end`);
