// The page's offline copy. Every file of the site comes from the network when there is
// one, so that a new build is picked up on the next load, and each answer is kept; with
// no network the kept copy answers. A new cache name drops the old copies.
const kCache = 'zeva-site-1';
const kSiteFiles = ['./', 'page.js', 'controls.js', 'zeva.js', 'zeva.wasm',
                    'manifest.webmanifest', 'zeva-32.png', 'zeva-64.png', 'zeva-128.png',
                    'zeva-192.png', 'zeva-256.png'];
const kSiteUrls = new Set(kSiteFiles.map((file) => new URL(file, self.location).href));
const kPage = new URL('./', self.location).href;

self.addEventListener('install', (event) => {
  // Each file on its own: one that is missing leaves the others kept.
  event.waitUntil(caches.open(kCache).then((cache) => Promise.all(
      kSiteFiles.map((file) => cache.add(file).catch(() => undefined)))));
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter((name) => name !== kCache)
                                                       .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

// The page under any of its URL parameters is the one page.
function keyOf(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  const address = url.href === kPage + 'index.html' ? kPage : url.href;
  return kSiteUrls.has(address) ? address : null;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  // A request that asks for no stored answer (the page's probe for the relay) goes to
  // the network alone, so that it fails offline.
  const key = request.method === 'GET' && request.cache !== 'no-store' ? keyOf(request) : null;
  if (key === null) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(key, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(key);
      if (kept) return kept;
      throw error;
    }
  })());
});
