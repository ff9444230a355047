// The service worker: every file of the build in one cache named after their content, so the
// game starts with no network after the first visit and a new build replaces the old cache
// once all of its files are in (until then the old build's cache serves an offline player).
const CACHE = "pitchline-@HASH@";
const FILES = @FILES@;
// Every file of the build, those above and those kept when first fetched.
const BUILD_FILES = @BUILD_FILES@;

self.addEventListener("install", (event) => {
  // The files that keep their names (the page, the manifest) are asked of the server again,
  // past the browser's own cache; all or nothing: a failed update leaves the old cache whole.
  const requests = FILES.map((f) => new Request(f, {cache: "no-cache"}));
  event.waitUntil(caches.open(CACHE)
                      .then((c) => c.addAll(requests))
                      .catch((e) => caches.delete(CACHE).then(() => { throw e; }))
                      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("pitchline-") && k !== CACHE)
                                      .map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  // The page may be opened with a query (?seed=1): the cached files are found without it.
  // A file of this build that was not fetched at install (the large icons) is kept once fetched.
  event.respondWith(caches.open(CACHE).then((c) => c.match(request, {ignoreSearch: true}).then((hit) => {
    if (hit) return hit;
    return fetch(request).then((response) => {
      const name = new URL(request.url).pathname.split("/").pop();
      if (response.ok && response.type === "basic" && BUILD_FILES.includes(name)) {
        c.put(request, response.clone());
      }
      return response;
    });
  })));
});
