// The page in Debian's headless Chromium against the native headless runner: the same
// keys give the same pixels and the same tones. Run by tests/web/run.sh.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import puppeteer from 'puppeteer-core';

import {serveFolder} from '../../web/serve.mjs';

const site = process.env.ZEVA_SITE;
const nativeBinary = process.env.ZEVA_NATIVE;
const chromium = process.env.ZEVA_CHROMIUM ?? '/usr/bin/chromium';
const kClock = '12:00:00';

let server;
let browser;
let base;
const work = mkdtempSync(join(tmpdir(), 'zeva-web-'));

before(async () => {
  server = await serveFolder(site);
  base = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--autoplay-policy=no-user-gesture-required'];
  // Chromium's sandbox cannot start as root (CI); a user keeps it.
  if (process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({executablePath: chromium, headless: true, args});
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, {recursive: true, force: true});
});

// A page with every console error and uncaught exception collected.
async function openPage(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('requestfailed', (request) => errors.push(`failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) errors.push(`${response.status()}: ${response.url()}`);
  });
  await page.goto(base + query);
  return {page, errors};
}

function untilWaitingForKey(page) {
  return page.waitForFunction(() => window.Module?.zeva?.waitingForKey, {timeout: 30000});
}

// Presses a key while the game waits for one and returns once it waits again.
async function press(page, key) {
  await untilWaitingForKey(page);
  const waits = await page.evaluate(() => Module.zeva.waitsForKey);
  await page.keyboard.press(key);
  await page.waitForFunction(
      (before) => Module.zeva.waitsForKey > before && Module.zeva.waitingForKey, {timeout: 30000},
      waits);
}

async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const data = Module.canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function pngPixels(path) {
  return execFileSync('convert', [path, '-depth', '8', 'RGBA:-'], {maxBuffer: 1 << 24});
}

function assertSamePixels(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: size`);
  let differing = 0;
  let first = -1;
  for (let i = 0; i < actual.length; i += 4) {
    if (actual.readUInt32LE(i) !== expected.readUInt32LE(i)) {
      if (first < 0) first = i / 4;
      ++differing;
    }
  }
  assert.equal(differing, 0,
               `${what}: ${differing} pixels differ, the first at x ${first % 640} y ${
                   Math.floor(first / 640)}`);
}

// Runs the native game headless over a key script; returns its folder.
function runNative(name, script, options) {
  const folder = join(work, name);
  execFileSync('mkdir', ['-p', folder]);
  writeFileSync(join(folder, 'keys.txt'), script.join('\n') + '\n');
  execFileSync(nativeBinary,
               ['--headless', '--script', 'keys.txt', '--trace', 'trace.jsonl', ...options],
               {cwd: folder});
  return folder;
}

function tracedTones(folder) {
  return readFileSync(join(folder, 'trace.jsonl'), 'utf8')
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line))
      .filter((entry) => 'tone' in entry && entry.units > 0);
}

// Each step: the browser's key, the script line, and a screenshot to compare after it.
const kSteps = [
  {shot: 'title'},
  {key: 'Enter', line: 'key enter'},
  ...[...'ANA'].map((letter) => ({key: letter, line: `type ${letter}`})),
  {key: 'Enter', line: 'key enter'},
  ...[...'BIA'].map((letter) => ({key: letter, line: `type ${letter}`})),
  {shot: 'registration'},
  {key: 'Enter', line: 'key enter', shot: 'scene'},
  {key: 'ArrowUp', line: 'key up', shot: 'climbed'},
  {key: '.', line: 'key .', shot: 'moved'},
  {key: 'Enter', line: 'key enter', shot: 'fired'},
];

test('the same keys give the same pixels and tones as the native headless run', async () => {
  const script = [];
  for (const step of kSteps) {
    if (step.line) script.push(step.line);
    if (step.shot) script.push(`shot ${step.shot}.png`);
  }
  const native = runNative('session', script, ['--clock', kClock, '--scene', '7']);

  const {page, errors} = await openPage(`?clock=${kClock}&scene=7`);
  await untilWaitingForKey(page);
  for (const step of kSteps) {
    if (step.key) await press(page, step.key);
    if (step.shot) {
      assertSamePixels(await canvasPixels(page), pngPixels(join(native, `${step.shot}.png`)),
                       step.shot);
    }
  }

  const expected = tracedTones(native).map((tone) => ({
    start: tone.t,
    frequency: Math.min(Math.max(tone.tone, 37), 32767),
    units: tone.units,
  }));
  const sounds = await page.evaluate(() => Module.zeva.sounds);
  assert.ok(expected.length > 20, 'the climb and the shot sound');
  assert.deepEqual(sounds.filter((sound) => !sound.stop).map(({start, frequency, units}) => ({
    start,
    frequency,
    units,
  })),
                   expected);
  assert.deepEqual(errors, []);
  await page.close();
});

test('in real time, typed names reach the game and Esc ends the battle with ten touching tones',
     async () => {
       const native = runNative('exit', ['key enter', 'type ANA', 'key enter', 'type BIA',
                                         'shot registration.png', 'key enter', 'key esc'],
                                []);
       const {page, errors} = await openPage('');
       await untilWaitingForKey(page);
       await page.keyboard.press('Enter');
       await page.keyboard.type('ANA');
       await page.keyboard.press('Enter');
       await page.keyboard.type('BIA');
       await untilWaitingForKey(page);
       assertSamePixels(await canvasPixels(page), pngPixels(join(native, 'registration.png')),
                        'registration');
       await press(page, 'Enter');
       await page.keyboard.press('Escape');
       await page.waitForFunction(() => Module.zeva.ended, {timeout: 30000});

       const exitTones = tracedTones(native).slice(-10);
       assert.equal(exitTones.length, 10);
       const sounds = (await page.evaluate(() => Module.zeva.sounds)).slice(-10);
       sounds.forEach((sound, i) => {
         assert.equal(sound.frequency, exitTones[i].tone, `tone ${i}: frequency`);
         assert.equal(sound.units, exitTones[i].units, `tone ${i}: units`);
         assert.ok(sound.at !== null, `tone ${i} was scheduled on the audio clock`);
         assert.ok(Math.abs(sound.until - sound.at - sound.units * 2048 / 1193182) < 1e-9,
                   `tone ${i}: length`);
         if (i > 0) assert.equal(sound.at, sounds[i - 1].until, `tone ${i} starts as ${i - 1} ends`);
       });
       assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 0});
       assert.match(await page.$eval('#message', (element) => element.textContent),
                    /battle is over/);
       assert.deepEqual(errors, []);
       await page.close();
     });

test('a bad parameter is one line on the page and status 2', async () => {
  const {page, errors} = await openPage('?scene=12');
  await page.waitForFunction(() => window.Module?.zeva?.ended, {timeout: 30000});
  assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 2});
  assert.equal(errors.length, 1);
  assert.match(errors[0], /^zeva: .*scene/);
  assert.match(await page.$eval('#message', (element) => element.textContent), /^zeva: /);
  await page.close();
});

// A key script's lines as steps for the page: the keys to press at one wait, or a
// screenshot to take there.
const kDomNames = {
  enter: 'Enter', esc: 'Escape', space: ' ', backspace: 'Backspace', tab: 'Tab',
  up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', insert: 'Insert',
  delete: 'Delete', home: 'Home', end: 'End', pageup: 'PageUp', pagedown: 'PageDown',
};
const domName = (name) => kDomNames[name] ?? (/^f\d+$/.test(name) ? name.toUpperCase() : name);

function scriptSteps(text) {
  const steps = [];
  for (const line of text.split('\n')) {
    const [word, ...rest] = line.trim().split(/\s+/);
    if (word === 'key') {
      for (let i = 0; i < Number(rest[1] ?? 1); ++i) steps.push({keys: [domName(rest[0])]});
    } else if (word === 'type') {
      for (const letter of rest.join(' ')) steps.push({keys: [letter]});
    } else if (word === 'burst') {
      steps.push({keys: rest.map(domName)});
    } else if (word === 'shot') {
      steps.push({shot: rest[0]});
    } else {
      assert.ok(!word || word.startsWith('#') || word === 'state', `no step for '${line}'`);
    }
  }
  return steps;
}

test('the long battle played on the page gives every native screenshot and tone', async () => {
  const script = join(import.meta.dirname, '../golden/long_battle.txt');
  const folder = join(work, 'long');
  execFileSync('mkdir', ['-p', folder]);
  execFileSync(nativeBinary,
               ['--headless', '--clock', '09:30:00', '--script', script, '--trace', 'trace.jsonl',
                '--screenshot', 'last.png'],
               {cwd: folder});

  const {page, errors} = await openPage('?clock=09:30:00');
  await untilWaitingForKey(page);
  // Driven inside the page: each step waits for the game's next wait for a key, and a
  // burst's keys all arrive before the game wakes.
  const result = await page.evaluate(async (steps) => {
    const state = Module.zeva;
    const canvasBase64 = () => {
      const data = Module.canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      }
      return btoa(text);
    };
    const shots = {};
    // The game may run on to its next wait as soon as the keys are in.
    let waitsAtPress = -1;
    for (const step of steps) {
      if (state.ended) break;
      if (!state.waitingForKey || state.waitsForKey === waitsAtPress) {
        await new Promise((resolve) => { state.onWaitForKey = resolve; });
      }
      if (step.shot) {
        shots[step.shot] = canvasBase64();
        continue;
      }
      waitsAtPress = state.waitsForKey;
      for (const key of step.keys) window.dispatchEvent(new KeyboardEvent('keydown', {key}));
    }
    await new Promise((resolve) => {
      const check = () => (state.ended || state.waitingForKey ? resolve() : setTimeout(check, 10));
      check();
    });
    shots['last.png'] = canvasBase64();
    const sounds = state.sounds.map(
        (sound) => (sound.stop ? 'stop' : [sound.start, sound.frequency, sound.units]));
    return {shots, sounds};
  }, scriptSteps(readFileSync(script, 'utf8')));

  const names = Object.keys(result.shots);
  assert.equal(names.length, 17, 'sixteen screenshots and the last screen');
  for (const name of names) {
    assertSamePixels(Buffer.from(result.shots[name], 'base64'), pngPixels(join(folder, name)),
                     name);
  }
  // The page keeps the end of its sound log: at least the last 10000 entries.
  const traced = readFileSync(join(folder, 'trace.jsonl'), 'utf8')
                     .trim()
                     .split('\n')
                     .map((line) => JSON.parse(line))
                     .flatMap((entry) => {
                       if ('tone' in entry) {
                         return entry.units === 0 ? ['stop'] :
                                                    [[entry.t, Math.min(Math.max(entry.tone, 37),
                                                                        32767), entry.units]];
                       }
                       if ('note' in entry) return [[entry.t, entry.note, entry.units]];
                       if ('rest' in entry) return [[entry.t, 0, entry.rest]];
                       return [];
                     });
  assert.ok(result.sounds.length >= 10000);
  assert.deepEqual(result.sounds.slice(-10000), traced.slice(-10000));
  assert.deepEqual(errors, []);
  await page.close();
});
