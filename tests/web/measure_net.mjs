// The latency over loopback from a guest's key to its effect on his own screen: the key
// sent to the relay, played by the host, streamed back and replayed. Against a native
// headless host (its clock stands still in the guest's time, so the replay shows the
// key's effect as soon as it comes) and against a page that hosts in real time (the
// replay plays a buffer behind the host, against the network's jitter). Under an X
// display also against a native window host, whose person types soldier 1's name and
// fires with xdotool, and each host also with a native window guest, whose keys
// build/window_key_latency presses through XTEST and times to his window's pixels. Not a
// test. Usage (after the native build and scripts/web.sh build):
//   xvfb-run -a -s "-screen 0 2048x1024x24" \
//     node tests/web/measure_net.mjs build/zeva build/zeva-server build-web/site [KEYS]
// ZEVA_MEASURE_CASES picks hosts (headless,page,window), ZEVA_MEASURE_GUESTS guests
// (page,window); window_key_latency is looked for beside the native binary.
import {execFileSync, spawn} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';

import puppeteer from 'puppeteer-core';

const [nativeBinary, relayBinary, site] = process.argv.slice(2, 5).map((path) => resolve(path));
const keyCount = Number(process.argv[5] ?? 100);
const work = mkdtempSync(join(tmpdir(), 'zeva-measure-net-'));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function firstLine(child, pattern) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`no ${pattern}: ${text}`)), 20000);
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const found = text.match(pattern);
      if (found) {
        clearTimeout(timer);
        resolve(found);
      }
    });
  });
}

const relay = spawn(relayBinary, ['--listen', '127.0.0.1:0', '--site', site],
                    {stdio: ['ignore', 'pipe', 'inherit']});
const children = new Set();
// However the script ends, its relay, hosts and guests end with it.
process.on('exit', () => {
  relay.kill('SIGKILL');
  for (const child of children) child.kill('SIGKILL');
});
const [, port] = await firstLine(relay, /listening on 127\.0\.0\.1:(\d+)/);
const base = `http://127.0.0.1:${port}/`;
// A hosting page and its guest page share the browser, as if each had a screen of its own:
// neither is slowed as a tab in the background.
const args = ['--autoplay-policy=no-user-gesture-required', '--disable-background-timer-throttling',
              '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.ZEVA_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args,
});

// Until `predicate` holds in the page, looked at every few milliseconds. (A
// waitForFunction begun at once after the page's load never saw its state change.)
async function until(page, predicate, timeout, ...values) {
  const deadline = Date.now() + timeout;
  while (!(await page.evaluate(predicate, ...values))) {
    if (Date.now() > deadline) throw new Error(`waited ${timeout} ms in vain for ${predicate}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// The guest registers, then turns his jet's nose left and right, each key once his replay
// has caught up with the host, who waits for it: from the key to the next picture.
async function measurePageGuest(guest, afterName) {
  const inGuestTime = () =>
      until(guest, () => ZevaPage.keysSoldier() === 2 && Module.zeva.awaitingLine, 60000);
  // A key is through once the host's stream has it: the replay's wait for the next line
  // may end and begin again between two looks.
  const keyLines = () => guest.evaluate(
      () => (ZevaPage.recordingText() ?? '').split('\n').filter((line) => line.startsWith('k ')).length);
  for (const key of [...'BIA', 'Enter']) {
    await inGuestTime();
    const before = await keyLines();
    await guest.evaluate((name) => ZevaPage.sendKey(name), key);
    await until(guest, (count) => (ZevaPage.recordingText() ?? '').split('\n')
                                      .filter((line) => line.startsWith('k ')).length > count,
                30000, before);
  }
  await afterName();
  const latencies = [];
  for (let i = 0; i < keyCount; ++i) {
    await inGuestTime();
    // Below the 25 keys a second a guest sends at most: a faster key is dropped.
    await new Promise((resolve) => setTimeout(resolve, 60));
    latencies.push(await guest.evaluate((name) => new Promise((resolve) => {
      const sent = performance.now();
      Module.zeva.onFrame = () => resolve(performance.now() - sent);
      ZevaPage.sendKey(name);
    }), i % 2 === 0 ? 'ArrowLeft' : 'ArrowRight'));
  }
  return latencies;
}

function report(what, latencies) {
  console.log(`${what}: from the guest's key to its picture, over ${latencies.length} keys: median ${
      median(latencies).toFixed(1)} ms, worst ${Math.max(...latencies).toFixed(1)} ms`);
}

const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));
const xdotool = (...words) => execFileSync('xdotool', words, {encoding: 'utf8'});
async function windowNamed(pattern) {
  for (let i = 0; i < 100; ++i) {
    try {
      return xdotool('search', '--name', pattern).split('\n')[0];
    } catch {
      await pause(100);
    }
  }
  throw new Error(`no window named ${pattern}`);
}
const native = (args) => {
  const child = spawn(nativeBinary, args, {cwd: work, env: {...process.env, XDG_STATE_HOME: work,
                                                            SDL_AUDIODRIVER: 'dummy'},
                                           stdio: ['ignore', 'pipe', 'ignore']});
  children.add(child);
  return child;
};

// Each host: started, its room's code, what its person does before the guest's name and
// after it, and its end.
const hosts = {
  // A native headless host; the computer flies soldier 1.
  async headless() {
    writeFileSync(join(work, 'host.txt'), 'key enter\n');
    const child = native(['--headless', '--host', `ws://127.0.0.1:${port}`, '--script', 'host.txt',
                          '--cpu', '1', '--clock', '12:00:00', '--scene', '7']);
    const [, code] = await firstLine(child, /ws:\/\/\S+\/([A-Z0-9]{6})/);
    return {code, beforeName: async () => {}, afterName: async () => {},
            close: async () => child.kill('SIGKILL')};
  },
  // A page hosting in real time, the computer flying soldier 1 there.
  async page() {
    const hosting = await browser.newPage();
    await hosting.goto(`${base}?host&cpu=1&scene=7`);
    await hosting.waitForFunction(() => ZevaPage.room() !== null, {timeout: 20000});
    const code = await hosting.evaluate(() => ZevaPage.room().code);
    return {
      code,
      // The title waits for the host's key.
      beforeName: async () => {
        await until(hosting, () => Module.zeva.waitingForKey, 20000);
        await hosting.evaluate(() => ZevaPage.sendKey('Enter'));
      },
      afterName: async () => {},
      close: () => hosting.close(),
    };
  },
  // A native window host: its person registers soldier 1 and fires his first shot.
  async window() {
    const child = native(['--window', '--scale', '1', '--host', `ws://127.0.0.1:${port}`,
                          '--clock', '12:00:00', '--scene', '7']);
    const [, code] = await firstLine(child, /ws:\/\/\S+\/([A-Z0-9]{6})/);
    const window = await windowNamed(`^ZEVA - ${code} `);
    // Out of the way of a guest's window, which must be seen whole to be read back.
    xdotool('windowmove', window, '0', '0');
    const hostKeys = async (...keys) => {
      await pause(1500);
      xdotool('windowfocus', '--sync', window);
      xdotool('key', '--delay', '60', ...keys);
    };
    // He fires straight up (K turns the nose), where his shot rarely ends the sortie
    // before the guest's turn; straight ahead it often hit a paratrooper.
    return {code, beforeName: () => hostKeys('Return', 'A', 'N', 'A', 'Return'),
            afterName: () => hostKeys(...Array(180).fill('k'), 'Return'),
            close: async () => child.kill('SIGKILL')};
  },
};

// Each guest: joins the room, lets the host's person act, and times his keys.
const guests = {
  async page(host) {
    const guest = await browser.newPage();
    await guest.goto(`${base}?join=${host.code}`);
    await until(guest, () => window.Module?.zeva?.awaitingLine, 20000);
    await host.beforeName();
    const latencies = await measurePageGuest(guest, host.afterName);
    await guest.close();
    return latencies;
  },
  // A native window guest beside the host's window, his stream kept in a file.
  async window(host) {
    const recording = join(work, `guest-${host.code}.rec`);
    const child = native(['--window', '--scale', '1', '--join', `ws://127.0.0.1:${port}/${host.code}`,
                          '--record', recording]);
    const window = await windowNamed(`you fly soldier 2, room ${host.code}`);
    xdotool('windowmove', window, '700', '0');
    const tool = join(dirname(nativeBinary), 'window_key_latency');
    const press = (...words) => execFileSync(tool, [window, recording, ...words],
                                             {encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit']});
    await host.beforeName();
    press('type', 'B', 'I', 'A', 'Return');
    await host.afterName();
    const lines = press('measure', String(keyCount), 'Left', 'Right').split('\n');
    console.log(lines.filter((line) => line.startsWith('over ')).join('\n'));
    child.kill('SIGKILL');
    return lines.map((line) => line.match(/^key \d+ \S+ ([\d.]+) ms/)).filter(Boolean)
        .map((found) => Number(found[1]));
  },
};

const hostCases = (process.env.ZEVA_MEASURE_CASES ?? 'headless,page,window').split(',');
const guestCases =
    (process.env.ZEVA_MEASURE_GUESTS ?? (process.env.DISPLAY ? 'page,window' : 'page')).split(',');
const hostNames = {headless: 'a native headless host', page: 'a page hosting in real time',
                   window: 'a native window host'};
try {
  for (const hostCase of hostCases) {
    if (hostCase === 'window' && !process.env.DISPLAY) continue;
    for (const guestCase of guestCases) {
      if (guestCase === 'window' && !process.env.DISPLAY) continue;
      const host = await hosts[hostCase]();
      const latencies = await guests[guestCase](host);
      report(`${hostNames[hostCase]}, ${guestCase === 'page' ? 'a page' : 'a native window'} guest`,
             latencies);
      await host.close();
    }
  }
} finally {
  await browser.close();
  relay.kill('SIGTERM');
  rmSync(work, {recursive: true, force: true});
}
