// Figures of the page in headless Chromium: load to first frame, the CPU of a page that
// waits for a key, the latency from a key event to the game's read of it, the built
// files' sizes, and how far tone starts on the audio clock stray from the Speaker's
// schedule. Not a test. Usage (after scripts/web.sh build):
//   node tests/web/measure.mjs build-web/site
import {readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';

import puppeteer, {KnownDevices} from 'puppeteer-core';

import {serveFolder} from '../../web/serve.mjs';

const site = process.argv[2] ?? 'build-web/site';

// The built files, as stored and as a server compresses them.
let total = 0;
let totalGzip = 0;
for (const name of readdirSync(site).sort()) {
  const bytes = readFileSync(join(site, name));
  const gzip = gzipSync(bytes, {level: 9}).length;
  total += bytes.length;
  totalGzip += gzip;
  console.log(`${name}: ${bytes.length} bytes, ${gzip} gzipped`);
}
console.log(`the site: ${total} bytes, ${totalGzip} gzipped`);
const kUnitsPerSecond = 1193182 / 2048;
const server = await serveFolder(site);
const base = `http://127.0.0.1:${server.address().port}/`;
const args = ['--autoplay-policy=no-user-gesture-required'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.ZEVA_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args,
});

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const untilWaiting = (page) => page.waitForFunction(() => window.Module?.zeva?.waitingForKey);

// Load to first frame: from the navigation's start to the first putImageData; a URL
// parameter skips the menu. On a phone-sized touch screen too, and from the menu's click.
const kLoads = [
  ['load to first frame', null, null],
  ['on a phone', KnownDevices['iPhone 13'], null],
  ['from the menu\'s click to first frame', null, '[data-mode="two"]'],
];
for (const [what, device, menuChoice] of kLoads) {
  const loads = [];
  for (let i = 0; i < 10; ++i) {
    const page = await browser.newPage();
    if (device) await page.emulate(device);
    await page.goto(base + (menuChoice ? '' : '?scene=7'));
    let from = 0;
    if (menuChoice) {
      await page.click(menuChoice);
      from = await page.evaluate(() => performance.now());
    }
    await page.waitForFunction(() => window.Module?.zeva?.firstFrameMs != null);
    loads.push(await page.evaluate(() => Module.zeva.firstFrameMs) - from);
    await page.close();
  }
  console.log(`${what}: median ${median(loads).toFixed(1)} ms, worst ${
      Math.max(...loads).toFixed(1)} ms (10 loads)`);
}

// The CPU of every process of the browser while the title waits for a key.
function browserTicks() {
  let total = 0;
  const pids = [browser.process().pid];
  for (let i = 0; i < pids.length; ++i) {
    try {
      const stat = readFileSync(`/proc/${pids[i]}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += Number(fields[11]) + Number(fields[12]);
      const children = readFileSync(`/proc/${pids[i]}/task/${pids[i]}/children`, 'utf8');
      pids.push(...children.trim().split(/\s+/).filter(Boolean).map(Number));
    } catch {
      // the process has ended
    }
  }
  return total;
}
async function idleBrowserPercent(seconds) {
  const before = browserTicks();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  return (browserTicks() - before) / 100 / seconds * 100;
}
const blank = await browser.newPage();
await blank.goto(base + 'nothing-here');
await new Promise((resolve) => setTimeout(resolve, 1000));
const blankPercent = await idleBrowserPercent(10);
await blank.close();
console.log(`for comparison, the browser with a blank page: ${blankPercent.toFixed(1)} % of a core`);

const page = await browser.newPage();
const session = await page.createCDPSession();
await session.send('Performance.enable');
await page.goto(base + '?scene=7');
await untilWaiting(page);
await new Promise((resolve) => setTimeout(resolve, 1000));
const seconds = 10;
const taskBefore = (await session.send('Performance.getMetrics'))
                       .metrics.find((metric) => metric.name === 'TaskDuration').value;
const ticksBefore = browserTicks();
await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
const ticksAfter = browserTicks();
const taskAfter = (await session.send('Performance.getMetrics'))
                      .metrics.find((metric) => metric.name === 'TaskDuration').value;
console.log(`idle page waiting for a key: main thread busy ${
    ((taskAfter - taskBefore) / seconds * 100).toFixed(2)} % of a core; whole browser ${
    ((ticksAfter - ticksBefore) / 100 / seconds * 100).toFixed(1)} % of a core (${seconds} s)`);

// Key latency: from the keydown's timeStamp (the input event's own time) to the game's
// read of the key, over 200 keys that the title reads and ignores, typed one at a time.
await page.evaluate(() => {
  window.keyStamps = [];
  window.addEventListener('keydown', (event) => keyStamps.push(event.timeStamp), {capture: true});
});
const latencies = [];
for (let i = 0; i < 200; ++i) {
  const read = await page.evaluate(() => Module.zeva.keysRead);
  await page.keyboard.press('x');
  await page.waitForFunction((before) => Module.zeva.keysRead > before, {polling: 1}, read);
  latencies.push(await page.evaluate(() => Module.zeva.lastKeysReadMs - keyStamps.at(-1)));
}
console.log(`key latency, keydown's timeStamp to the game's read: median ${
    median(latencies).toFixed(3)} ms, worst ${Math.max(...latencies).toFixed(3)} ms (${
    latencies.length} keys at the title)`);

// Tone starts: register, fire a shot, then Esc for the exit sequence, in real time.
await page.keyboard.press('Enter');
await page.keyboard.type('ANA');
await page.keyboard.press('Enter');
await page.keyboard.type('BIA');
await page.keyboard.press('Enter');
await untilWaiting(page);
let mark = await page.evaluate(() => Module.zeva.sounds.length);
await page.keyboard.press('Enter');
await page.waitForFunction(
    (count) => Module.zeva.sounds.length > count && Module.zeva.waitingForKey, {}, mark);
const shot = (await page.evaluate(() => Module.zeva.sounds)).slice(mark);
mark = await page.evaluate(() => Module.zeva.sounds.length);
await page.keyboard.press('Escape');
await page.waitForFunction(() => Module.zeva.ended);
const exit = (await page.evaluate(() => Module.zeva.sounds)).slice(mark);

// The error of each start against the first start of its run, in milliseconds.
function startErrors(sounds) {
  const played = sounds.filter((sound) => !sound.stop && sound.at !== null);
  return played.map((sound) => ((sound.at - played[0].at) -
                                (sound.start - played[0].start) / kUnitsPerSecond) * 1000);
}
// The same against the lengths of the tones before it alone.
function lengthErrors(sounds) {
  const played = sounds.filter((sound) => !sound.stop && sound.at !== null);
  let units = 0;
  return played.map((sound) => {
    const error = ((sound.at - played[0].at) - units / kUnitsPerSecond) * 1000;
    units += sound.units;
    return error;
  });
}
for (const [name, sounds] of [['shot', shot], ['exit sequence', exit]]) {
  const errors = startErrors(sounds).map(Math.abs);
  const lengths = lengthErrors(sounds).map(Math.abs);
  console.log(`tone starts of the ${name} (${errors.length}): against the Speaker's start ` +
              `times median error ${median(errors).toFixed(3)} ms, worst ${
                  Math.max(...errors).toFixed(3)} ms; against the lengths before them ` +
              `median ${median(lengths).toFixed(3)} ms, worst ${
                  Math.max(...lengths).toFixed(3)} ms`);
}
await browser.close();
server.close();
