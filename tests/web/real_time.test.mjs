// The page on the real clock, as people play it: nobody presses a key but where a case
// says so. A page hosts and a page joins: after each key both canvases are the same
// within half a second; a page host in his own turn hears his guest leave within a
// second; a following page's status line tells how the game ended. Run by
// tests/web/run.sh.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {after, before, test} from 'node:test';

import puppeteer from 'puppeteer-core';

const site = process.env.ZEVA_SITE;
const relayBinary = process.env.ZEVA_SERVER;
const chromium = process.env.ZEVA_CHROMIUM ?? '/usr/bin/chromium';
const kSameScreenWithin = 500;  // ms from a key to both screens showing it
const kNewsWithin = 1000;  // ms from the guest's leaving to the waiting host's knowing it
const kWait = {timeout: 30000, polling: 20};

let browser;

before(async () => {
  // Each person has his page in front, on his own machine: here the page behind keeps
  // its timers as the one in front does.
  const args = ['--autoplay-policy=no-user-gesture-required', '--disable-background-timer-throttling',
                '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({executablePath: chromium, headless: true, args});
});

after(async () => {
  await browser?.close();
});

function exited(child, ms) {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), ms);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

// The fixture: a relay of the test's own on loopback, serving the page, and the pages
// opened at it, each in a browser context of its own (its own seat tokens).
async function session() {
  const relay = spawn(relayBinary, ['--listen', '127.0.0.1:0', '--site', site],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  const port = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`the relay did not start: ${text}`)), 10000);
    relay.stdout.setEncoding('utf8');
    relay.stdout.on('data', (chunk) => {
      text += chunk;
      const found = text.match(/listening on 127\.0\.0\.1:(\d+)/);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
  });
  const contexts = [];
  return {
    async open(query) {
      const context = await browser.createBrowserContext();
      contexts.push(context);
      const page = await context.newPage();
      await page.goto(`http://127.0.0.1:${port}/${query}`);
      return page;
    },
    async stop() {
      for (const context of contexts) await context.close();
      relay.kill('SIGTERM');
      await exited(relay, 10000);
    },
  };
}

// A digest of the canvas, made in the page: a look costs a millisecond, not a transfer.
const canvasPixels = (page) => page.evaluate(() => {
  const data = Module.canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
  const words = new Uint32Array(data.buffer);
  let low = 0x811c9dc5;
  let high = 0x01000193;
  for (let i = 0; i < words.length; ++i) {
    low = Math.imul(low ^ words[i], 16777619);
    high = Math.imul(high ^ words[i] ^ i, 2246822519);
  }
  return `${low >>> 0}:${high >>> 0}`;
});
const status = (page) => page.$eval('#net-status', (line) => line.textContent);

async function hostAndGuest(open) {
  const host = await open('?host&scene=1');
  await host.waitForFunction(() => ZevaPage.room() !== null && Module.zeva.waitingForKey, kWait);
  const {code} = await host.evaluate(() => ZevaPage.room());
  const guest = await open(`?join=${code}`);
  await host.waitForFunction(() => /guest has joined/.test(document.getElementById('net-status')
                                                                .textContent), kWait);
  await guest.waitForFunction(() => Module.zeva.awaitingLine, kWait);
  return {host, guest};
}

// After `key` on `page`, the time until both canvases are the same and not what the host
// showed before, in ms; a key whose effect is not drawn only needs them the same.
async function untilSame(host, guest, page, key, changes = true) {
  // From a still picture: what changes after the key is the key's doing.
  let before = await canvasPixels(host);
  for (let still = Date.now(); Date.now() - still < 300;) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    const [shown, followed] = await Promise.all([canvasPixels(host), canvasPixels(guest)]);
    if (shown !== before || followed !== shown) still = Date.now();
    before = shown;
  }
  await page.bringToFront();
  const start = Date.now();
  await page.keyboard.press(key);
  for (;;) {
    const [shown, followed] = await Promise.all([canvasPixels(host), canvasPixels(guest)]);
    if (shown === followed && (!changes || shown !== before)) return Date.now() - start;
    if (Date.now() - start > 5000) return Infinity;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

test('a page hosts and a page joins: after each key both screens are the same within 0.5 s',
     async (t) => {
  const {open, stop} = await session();
  try {
    const {host, guest} = await hostAndGuest(open);
    const keys = [[host, 'Enter'], [host, 'A'], [host, 'N'], [host, 'A'], [host, 'Enter', false],
                  [guest, 'B'], [guest, 'I'], [guest, 'A']];
    for (const [page, key, changes] of keys) {
      const took = await untilSame(host, guest, page, key, changes);
      t.diagnostic(`${key}: both screens the same ${took} ms later`);
      assert.ok(took <= kSameScreenWithin, `after ${key} the screens differ for ${took} ms`);
    }
  } finally {
    await stop();
  }
});

test('a page host in his own turn hears his guest leave within a second', async (t) => {
  const {open, stop} = await session();
  try {
    const {host, guest} = await hostAndGuest(open);
    await host.bringToFront();
    for (const key of ['Enter', 'A', 'N', 'A', 'Enter']) await host.keyboard.press(key);
    await guest.waitForFunction(() => ZevaPage.keysSoldier() === 2 && Module.zeva.awaitingLine,
                                kWait);
    await guest.bringToFront();
    for (const key of ['B', 'I', 'A', 'Enter']) await guest.keyboard.press(key);
    // Soldier 1's turn: the host waits for his own key.
    await host.waitForFunction(() => ZevaPage.keysSoldier() === 1 && Module.zeva.waitingForKey,
                               kWait);
    await guest.close();
    const start = Date.now();
    await host.waitForFunction(
        () => /guest has left/.test(document.getElementById('net-status').textContent), kWait);
    const took = Date.now() - start;
    t.diagnostic(`heard ${took} ms after the guest's page closed`);
    assert.ok(took <= kNewsWithin, `the host heard it ${took} ms later: ${await status(host)}`);
  } finally {
    await stop();
  }
});

test('a page that follows is told on its status line how the game ended', async () => {
  const {open, stop} = await session();
  try {
    const {host, guest} = await hostAndGuest(open);
    await host.bringToFront();
    await host.keyboard.press('Escape');
    await guest.waitForFunction(() => Module.zeva.ended, kWait);
    assert.match(await status(guest), /you fly soldier 2\. The host has ended the game\.$/);
  } finally {
    await stop();
  }
});
