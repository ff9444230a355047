// Emscripten's script, last part: what the page reaches in it by name. The Closure Compiler
// renames everything else, so the page asks here for the AudioContexts that the browser's
// OpenAL plays through (one per device) instead of reading the library's own objects.
window["pitchlineAudioContexts"] = function () {
  var list = [];
  if (typeof AL !== "undefined" && AL.contexts) {
    for (var id in AL.contexts) {
      var c = AL.contexts[id];
      if (c && c.audioCtx) list.push(c.audioCtx);
    }
  }
  return list;
};
