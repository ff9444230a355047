// The page around the game: the canvas at the device's pixel ratio, the pointer, keyboard and
// visibility handed to the game, sound unlocked by the first touch or key, messages, the
// service worker, and window.pitchline for tools and tests. No inline script, no eval.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const noticeBox = document.getElementById("notice");
  const messageBox = document.getElementById("message");
  const screenBox = document.getElementById("screen");
  // Pixels per CSS pixel: the device's ratio, at most 2 (a racing frame's budget on phones).
  const MAX_PIXEL_RATIO = 2;
  let game = null;  // the Emscripten module once the game runs
  let soundUnlocked = false;
  let noticeTimer = 0;

  function showMessage(text) {
    messageBox.textContent = text;
    messageBox.hidden = false;
    canvas.hidden = true;
  }

  window.pitchlineNotice = function (text, fatal) {
    if (fatal) {
      showMessage(text);
      return;
    }
    noticeBox.textContent = text;
    noticeBox.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { noticeBox.hidden = true; }, 6000);
  };

  // Emscripten's OpenAL plays through one AudioContext per device (src/app/web/web_post.js).
  function audioContexts() {
    return typeof window.pitchlineAudioContexts === "function" ? window.pitchlineAudioContexts() : [];
  }
  window.pitchlineSound = function (suspended) {
    for (const ac of audioContexts()) {
      if (suspended) ac.suspend();
      else if (soundUnlocked) ac.resume();
    }
  };
  function unlockSound() {
    soundUnlocked = true;
    if (!document.hidden) window.pitchlineSound(false);
  }

  // The canvas's backing store follows its CSS size, rotation and resizing; the game reads the
  // sizes and the safe area again only when told here.
  function fitCanvas() {
    const rect = canvas.getBoundingClientRect();
    const ratio = Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
    const w = Math.max(1, Math.round(rect.width * ratio));
    const h = Math.max(1, Math.round(rect.height * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    if (game) game._pl_web_resized();
  }
  window.addEventListener("resize", fitCanvas);
  window.addEventListener("orientationchange", fitCanvas);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", fitCanvas);
  if (window.ResizeObserver) new ResizeObserver(fitCanvas).observe(canvas);
  fitCanvas();

  // One pointer steers and presses: the first finger (a second is ignored) or the left button.
  let primary = null;
  function at(e) {
    const rect = canvas.getBoundingClientRect();
    return [e.clientX - rect.left, e.clientY - rect.top];
  }
  canvas.addEventListener("pointerdown", (e) => {
    e.preventDefault();
    unlockSound();
    if (!game || primary !== null || !e.isPrimary || (e.pointerType === "mouse" && e.button !== 0)) {
      return;
    }
    primary = e.pointerId;
    try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ }
    const [x, y] = at(e);
    game._pl_web_pointer(0, x, y);
  });
  canvas.addEventListener("pointermove", (e) => {
    if (game && e.pointerId === primary) {
      const [x, y] = at(e);
      game._pl_web_pointer(1, x, y);
    }
  });
  function pointerEnd(e) {
    if (game && e.pointerId === primary) {
      const [x, y] = at(e);
      game._pl_web_pointer(2, x, y);
      primary = null;
    }
  }
  canvas.addEventListener("pointerup", pointerEnd);
  canvas.addEventListener("pointercancel", pointerEnd);
  // No scrolling, zooming, pull-to-refresh, selection or long-press menu on the game (its
  // CSS refuses them too, with touch-action); the page itself stays zoomable.
  for (const type of ["touchstart", "touchmove", "touchend", "gesturestart", "dblclick"]) {
    canvas.addEventListener(type, (e) => { if (e.cancelable) e.preventDefault(); }, {passive: false});
  }
  for (const type of ["contextmenu", "selectstart", "dragstart"]) {
    document.addEventListener(type, (e) => e.preventDefault());
  }

  // Keys as on the desktop: Up and Down steer, Enter or Space press the main button, Escape
  // opens and closes the options.
  const KEYS = {ArrowUp: 0, ArrowDown: 1, Enter: 2, NumpadEnter: 2, " ": 3, Escape: 4};
  window.addEventListener("keydown", (e) => {
    unlockSound();
    // On the mirrored screen's buttons, keys are the buttons' own.
    if (screenBox.contains(e.target)) return;
    const k = KEYS[e.key === "Enter" && e.code === "NumpadEnter" ? "NumpadEnter" : e.key];
    if (k === undefined) return;
    e.preventDefault();
    if (game && !e.repeat) game._pl_web_key(k, 1);
  });
  window.addEventListener("keyup", (e) => {
    const k = KEYS[e.key];
    if (k !== undefined && game) game._pl_web_key(k, 0);
  });
  window.addEventListener("blur", () => {
    if (game) for (let k = 0; k < 5; ++k) game._pl_web_key(k, 0);
  });

  // A hidden page (another tab, a locked phone, the app switcher) stops the game clock.
  document.addEventListener("visibilitychange", () => {
    if (game) game._pl_web_hidden(document.hidden ? 1 : 0);
  });

  // The screen mirrored for assistive technology (screen readers, switch access): its texts,
  // then a real button for each control a tap could reach now, pressed as a tap presses it.
  // The game looks at it every few displayed frames and hands it here only when it changed.
  // Controls that show a picture, not a word.
  const PICTURE_LABELS = {
    "UIManager.OpenOptionsScreen": "Options", "UIManager.CloseOptionsScreen": "Close",
    "OptionsManager.ChangeStatusOfSoundEffects": "Sound", "CameraManager.SetDancingCamera": "Camera",
    "OptionsManager.ChangeStatusOfVibrationEffects": "Vibration", "RacePause.Pause": "Pause",
    "RacePause.Resume": "Resume", "RacePause.Restart": "Restart", "HowTo.CloseHowTo": "Close",
    "RaceStatus.BringBackPanel": "Show the race status",
  };
  function labelOf(c) {
    if (c.label) return c.label;
    if (PICTURE_LABELS[c.operation]) return PICTURE_LABELS[c.operation];
    return c.control.replace(/([a-z])([A-Z])/g, "$1 $2").replace(/_/g, " ");
  }
  window.pitchlineScreen = function (now) {
    const list = JSON.parse(now);
    // The same texts and controls in the same order (a race's figures changing): their words
    // change in place, and the focus stays where it is.
    const shown = screenBox.children;
    const same = shown.length === list.length && list.every((item, i) =>
      (item.text !== undefined ? shown[i].tagName === "P"
                               : shown[i].tagName === "BUTTON" && shown[i].dataset.control === item.control));
    if (same) {
      list.forEach((item, i) => {
        const words = item.text !== undefined ? item.text : labelOf(item);
        if (shown[i].textContent !== words) shown[i].textContent = words;
      });
      return;
    }
    const focused = document.activeElement && document.activeElement.dataset
      ? document.activeElement.dataset.control : undefined;
    const focusedAt = [...screenBox.querySelectorAll("button")].indexOf(document.activeElement);
    const items = list.map((item) => {
      if (item.text !== undefined) {
        const p = document.createElement("p");
        p.textContent = item.text;
        return p;
      }
      const b = document.createElement("button");
      b.type = "button";
      b.textContent = labelOf(item);
      b.dataset.control = item.control;
      b.addEventListener("click", () => {
        unlockSound();
        window.pitchline.press(item.control);
      });
      return b;
    });
    screenBox.replaceChildren(...items);
    // The focus stays on the same control; a switch that is two controls (ON and OFF) hands it
    // from the one pressed to the one shown in its place.
    const buttons = [...screenBox.querySelectorAll("button")];
    const again = focused && (buttons.find((b) => b.dataset.control === focused) ||
                              (focusedAt >= 0 && buttons[focusedAt]));
    if (again) again.focus();
  };

  // A race in a link: the page's address with "#race=" and the race, deflated ("deflate-raw")
  // and in base64url, behind its link format. The game reads and checks the race; the page
  // only compresses and decompresses it, which the browser does.
  function fromBase64Url(text) {
    const plain = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    return Uint8Array.from(plain, (c) => c.charCodeAt(0));
  }
  function toBase64Url(bytes) {
    let plain = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      plain += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(plain).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  async function through(bytes, stream) {
    const piped = new Blob([bytes]).stream().pipeThrough(stream);
    return new Uint8Array(await new Response(piped).arrayBuffer());
  }
  // Watches the race of a link's fragment ("race=..."); resolves with the line that refuses it
  // (also shown on screen), or "".
  async function watchLink(fragment) {
    const deflated = text("pl_web_link_open", [fragment], ["string"]);
    if (deflated.startsWith("!")) return deflated.slice(1);
    let packed = "!";
    try {
      packed = toBase64Url(await through(fromBase64Url(deflated), new DecompressionStream("deflate-raw")));
    } catch (e) { /* damaged: the game says so */ }
    return text("pl_web_watch_packed", [packed], ["string"]);
  }
  function watchAddress() {
    if (location.hash.startsWith("#race=")) return watchLink(location.hash.slice(1));
    return Promise.resolve("");
  }
  window.addEventListener("hashchange", () => { if (game) watchAddress(); });

  // A race the player shares: its file downloaded, and its link handed to the phone's share
  // sheet, else copied; the notice says what became of both.
  let lastShare = null;
  async function linkOf(packed) {
    const bytes = fromBase64Url(packed);
    const deflated = await through(bytes.subarray(1), new CompressionStream("deflate-raw"));
    const link = new Uint8Array(deflated.length + 1);
    link[0] = bytes[0];
    link.set(deflated, 1);
    return location.origin + location.pathname + "#race=" + toBase64Url(link);
  }
  window.pitchlineShare = async function (recording, fileName, packed) {
    const url = URL.createObjectURL(new Blob([recording], { type: "application/json" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = fileName;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    let said = "The race is downloaded as " + fileName + ".";
    const share = { file: fileName, recording: recording, link: null };
    if (packed) {
      try {
        share.link = await linkOf(packed);
        if (navigator.share) {
          await navigator.share({ title: "A race of Pitchline", url: share.link });
          said += " Its link is shared.";
        } else {
          await navigator.clipboard.writeText(share.link);
          said += " Its link is copied.";
        }
      } catch (e) {
        said += share.link ? " Its link could not be handed on: " + share.link
                           : " It makes no link here.";
      }
    }
    lastShare = share;
    window.pitchlineNotice(said);
  };

  let markReady;
  const ready = new Promise((resolve) => { markReady = resolve; });
  window.pitchlineReady = function () {
    game = window.Module;
    game._pl_web_hidden(document.hidden ? 1 : 0);
    game._pl_web_resized();
    watchAddress().then(markReady, markReady);
  };

  function text(name, args, types) {
    return game.ccall(name, "string", types || [], args || []);
  }
  function parseTrace(lines) {
    const events = lines.map((l) => JSON.parse(l));
    return {lines: lines, events: events, final: events[events.length - 1]};
  }

  // The test surface: the same terms as the headless front end's scripts and final line.
  window.pitchline = {
    ready: ready,
    state: () => JSON.parse(text("pl_web_state")),
    controls: () => JSON.parse(text("pl_web_controls")),
    call: (name) => game.ccall("pl_web_call", "number", ["string", "number"], [name, 0]) === 1,
    press: (name) => game.ccall("pl_web_call", "number", ["string", "number"], [name, 1]) === 1,
    autopilot: (on) => game._pl_web_autopilot(on ? 1 : 0),
    speed: (n) => game._pl_web_speed(n),
    // Holds the game clock and runs n more game frames (in the next displayed frames); the
    // clock runs again with speed().
    step: (n) => game._pl_web_step(n),
    // Watches a recording (its text) with the watch controls: "" or the line refusing it.
    watch: (recording) => text("pl_web_watch", [recording], ["string"]),
    // The race of a link's fragment ("race=..."), as the page opens one.
    watchLink: (fragment) => watchLink(fragment),
    // The last race shared: its file's name and text, and its link.
    lastShare: () => lastShare,
    run: (script, options) => new Promise((resolve, reject) => {
      const error = text("pl_web_run", [JSON.stringify(script), JSON.stringify(options || {})],
                         ["string", "string"]);
      if (error) {
        reject(new Error(error));
        return;
      }
      const poll = () => {
        const result = text("pl_web_run_result");
        if (result) resolve(parseTrace(JSON.parse(result).trace));
        else setTimeout(poll, 20);
      };
      poll();
    }),
  };

  if (!document.createElement("canvas").getContext("webgl2")) {
    showMessage("This browser cannot show the game: it needs WebGL 2.");
    return;
  }
  window.Module = {
    canvas: canvas,
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    onAbort: (what) => showMessage("The game stopped: " + what),
  };
  let started = false;
  function startGame() {
    if (started) return;
    started = true;
    const script = document.createElement("script");
    script.src = "pitchline.js";
    script.onerror = () => showMessage("The game could not be loaded. Check the connection and reload.");
    document.body.appendChild(script);
  }
  // One tab at a time writes the save: the first takes the lock and keeps it while it is open
  // (the browser lets go of it when the tab closes); a tab that finds it taken plays without
  // saving (window.pitchlineSaveHeld, read by the game's store).
  if (navigator.locks && navigator.locks.request) {
    navigator.locks.request("pitchline-save", { ifAvailable: true }, (lock) => {
      window.pitchlineSaveHeld = lock !== null;
      startGame();
      return lock ? new Promise(() => {}) : undefined;
    }).catch(() => {
      window.pitchlineSaveHeld = true;
      startGame();
    });
  } else {
    startGame();
  }

  if ("serviceWorker" in navigator && window.isSecureContext) {
    // Every visit asks whether a new build is out (the browser alone may wait long before it
    // looks): the worker then fetches it whole, and the next visit shows it.
    const sw = navigator.serviceWorker;
    sw.getRegistration()
      .then((reg) => (reg ? reg.update().catch(() => { /* offline: this build plays on */ })
                          : sw.register("sw.js")))
      .catch((e) => console.warn("pitchline: no offline copy: " + e));
  }
})();
