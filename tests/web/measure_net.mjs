// The latency over loopback from a page guest's key to its effect on his own screen: the
// key sent to the relay, played by the host, streamed back and replayed. Against a native
// headless host (its clock stands still in the guest's time, so the replay shows the
// key's effect as soon as it comes) and against a page that hosts in real time (the
// replay plays a buffer behind the host, against the network's jitter). Under an X
// display (xvfb-run -a) also against a native window host, whose person types soldier 1's
// name and fires with xdotool. Not a test. Usage (after the native build and
// scripts/web.sh build):
//   node tests/web/measure_net.mjs build/zeva build/zeva-server build-web/site [KEYS]
import {execFileSync, spawn} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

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
const host = {child: null};
// However the script ends, its relay and host end with it.
process.on('exit', () => {
  relay.kill('SIGKILL');
  host.child?.kill('SIGKILL');
});
const [, port] = await firstLine(relay, /listening on 127\.0\.0\.1:(\d+)/);
const base = `http://127.0.0.1:${port}/`;
const args = ['--autoplay-policy=no-user-gesture-required'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.ZEVA_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args,
});

// The guest registers, then turns his jet's nose left and right, each key once his replay
// has caught up with the host, who waits for it: from the key to the next picture.
async function measureGuest(guest, afterName = async () => {}) {
  const inGuestTime = () => guest.waitForFunction(
      () => ZevaPage.keysSoldier() === 2 && Module.zeva.awaitingLine, {timeout: 60000});
  // A key is through once the host's stream has it: the replay's wait for the next line
  // may end and begin again between two looks.
  const keyLines = () => guest.evaluate(
      () => (ZevaPage.recordingText() ?? '').split('\n').filter((line) => line.startsWith('k ')).length);
  for (const key of [...'BIA', 'Enter']) {
    await inGuestTime();
    const before = await keyLines();
    await guest.evaluate((name) => ZevaPage.sendKey(name), key);
    await guest.waitForFunction(
        (count) => (ZevaPage.recordingText() ?? '').split('\n')
                       .filter((line) => line.startsWith('k ')).length > count,
        {timeout: 30000}, before);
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

// ZEVA_MEASURE_CASES picks some of: headless,page,window.
const cases = (process.env.ZEVA_MEASURE_CASES ?? 'headless,page,window').split(',');
try {
  // A native headless host; the computer flies soldier 1.
  if (cases.includes('headless')) {
  writeFileSync(join(work, 'host.txt'), 'key enter\n');
  host.child = spawn(nativeBinary,
                     ['--headless', '--host', `ws://127.0.0.1:${port}`, '--script', 'host.txt',
                      '--cpu', '1', '--clock', '12:00:00', '--scene', '7'],
                     {cwd: work, env: {...process.env, XDG_STATE_HOME: work},
                      stdio: ['ignore', 'pipe', 'ignore']});
  const [, code] = await firstLine(host.child, /ws:\/\/\S+\/([A-Z0-9]{6})/);
  const guest = await browser.newPage();
  await guest.goto(`${base}?join=${code}`);
  report('a native headless host', await measureGuest(guest));
  await guest.close();
  host.child.kill('SIGKILL');
  }

  // A page hosting in real time, the computer flying soldier 1 there.
  if (cases.includes('page')) {
  const hosting = await browser.newPage();
  await hosting.goto(`${base}?host&cpu=1&scene=7`);
  await hosting.waitForFunction(() => ZevaPage.room() !== null, {timeout: 20000});
  const room = await hosting.evaluate(() => ZevaPage.room().code);
  const pageGuest = await browser.newPage();
  await pageGuest.goto(`${base}?join=${room}`);
  // The title waits for the host's key.
  await hosting.waitForFunction(() => Module.zeva.waitingForKey, {timeout: 20000});
  await hosting.evaluate(() => ZevaPage.sendKey('Enter'));
  report('a page hosting in real time', await measureGuest(pageGuest));
  await pageGuest.close();
  await hosting.close();
  }

  if (process.env.DISPLAY && cases.includes('window')) {
    // A native window host: its person registers soldier 1 and fires his first shot.
    const xdotool = (...words) => execFileSync('xdotool', words, {encoding: 'utf8'});
    const windowHost = spawn(nativeBinary,
                             ['--window', '--host', `ws://127.0.0.1:${port}`, '--clock',
                              '12:00:00', '--scene', '7'],
                             {cwd: work, env: {...process.env, XDG_STATE_HOME: work,
                                               SDL_AUDIODRIVER: 'dummy'},
                              stdio: ['ignore', 'pipe', 'ignore']});
    host.child = windowHost;
    const [, windowCode] = await firstLine(windowHost, /ws:\/\/\S+\/([A-Z0-9]{6})/);
    let window = '';
    for (let i = 0; i < 100 && !window; ++i) {
      try {
        window = xdotool('search', '--name', '^ZEVA').split('\n')[0];
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    const windowGuest = await browser.newPage();
    await windowGuest.goto(`${base}?join=${windowCode}`);
    await windowGuest.waitForFunction(() => Module.zeva.awaitingLine, {timeout: 20000});
    const hostKeys = async (...keys) => {
      await new Promise((resolve) => setTimeout(resolve, 1500));
      xdotool('key', '--window', window, '--delay', '60', ...keys);
    };
    await hostKeys('Return', 'A', 'N', 'A', 'Return');
    report('a native window host', await measureGuest(windowGuest, () => hostKeys('Return')));
    await windowGuest.close();
    windowHost.kill('SIGKILL');
  }
} finally {
  await browser.close();
  relay.kill('SIGTERM');
  rmSync(work, {recursive: true, force: true});
}
