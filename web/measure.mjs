// The web build's figures, measured in one run: the bytes a first visit fetches (raw and
// Brotli-compressed), the time from navigation to the first drawn frame in headless Chromium
// from localhost, a racing frame's simulation time in wasm beside the native build's, and the
// draw calls of a racing frame.
//   node web/measure.mjs [NATIVE_PITCHLINE]   (after ./run web; default build/release/pitchline)
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { SITE, serve, launch, PHONE, until } from "./tests/harness.mjs";

const native = process.argv[2] || new URL("../build/release/pitchline", import.meta.url).pathname;
// The autopilot's race on level 1 runs from about 3 s (the count-down) to 25 s.
const SHORT_SECONDS = 5, LONG_SECONDS = 23, RUNS = 7;
const server = await serve();
const browser = await launch();

// First visits (a fresh browser context each), until the service worker has cached everything.
const VISITS = 3;
const firstFrames = [];
let context, page;
for (let i = 0; i < VISITS; ++i) {
  if (context) await context.close();
  server.requests.length = 0;
  context = await browser.newContext(PHONE);
  page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.pitchline && window.Module && window.Module._pl_web_state);
  await page.evaluate(() => window.pitchline.ready);
  firstFrames.push(await page.evaluate(() => new Promise((resolve) => {
    const look = () => (window.pitchline.state().displayedFrames > 0 ? resolve(performance.now())
                                                                     : requestAnimationFrame(look));
    look();
  })));
  await page.evaluate(() => navigator.serviceWorker.ready);
}
const files = [...new Set(server.requests.map((p) => (p.endsWith("/") ? p + "index.html" : p)))];
let raw = 0, brotli = 0;
const rows = [];
for (const f of files.sort()) {
  const data = readFileSync(join(SITE, f));
  const b = brotliCompressSync(data, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  raw += data.length;
  brotli += b;
  rows.push(`  ${f.padEnd(26)} ${String(data.length).padStart(9)} ${String(b).padStart(9)}`);
}

// Draw calls of a racing frame.
await page.evaluate(() => window.pitchline.call("GameManager.StartTriggerEvent"));
const racing = await until(page, (s) => s.game.isGameStarted && s.time > 3);

// Simulation: the same autopilot race in the page (one displayed frame runs it all) and natively,
// each run to two lengths within the race; the difference is the racing frames alone, without
// loading the game or starting the program. Times are processor time (the page's main thread,
// the native program), so that other programs on a shared machine count for little; the
// fastest of a few runs.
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
const fastest = (xs) => Math.min(...xs);
const perFrame = async (run) => {
  const shorter = [], longer = [];
  for (let i = 0; i < RUNS; ++i) {
    shorter.push(await run(SHORT_SECONDS));
    longer.push(await run(LONG_SECONDS));
  }
  return (fastest(longer) - fastest(shorter)) / ((LONG_SECONDS - SHORT_SECONDS) * 60);
};
const wasmMs = await perFrame(wasmRun);
const nativeMs = await perFrame(nativeRun);
await browser.close();
await server.close();

const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
console.log(`bytes a first visit fetches: ${kb(raw)} raw, ${kb(brotli)} Brotli (quality 11)`);
console.log(`  ${"file".padEnd(26)} ${"raw".padStart(9)} ${"brotli".padStart(9)}`);
console.log(rows.join("\n"));
console.log(`navigation to the first drawn frame: ${Math.min(...firstFrames).toFixed(0)} ms ` +
            `(the fastest of ${VISITS} first visits: ${firstFrames.map((t) => t.toFixed(0)).join(", ")} ms)`);
console.log(`a racing frame's simulation (the autopilot's race on level 1, ${LONG_SECONDS - SHORT_SECONDS} s of ` +
            `it, processor time, the fastest of ${RUNS} runs): wasm ${(wasmMs * 1000).toFixed(0)} µs, ` +
            `native ${(nativeMs * 1000).toFixed(0)} µs, ratio ${(wasmMs / nativeMs).toFixed(2)}`);
console.log(`draw calls per racing frame: ${racing.drawCalls}`);
console.log(`the machine: ${cpus().length} cores, load average ${loadavg()[0].toFixed(1)} at the end`);
