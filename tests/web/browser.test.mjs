// The page in Debian's headless Chromium against the native headless runner: the same
// keys give the same pixels and the same tones. Run by tests/web/run.sh.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import puppeteer, {KnownDevices} from 'puppeteer-core';

import {serveFolder} from '../../web/serve.mjs';

const site = process.env.ZEVA_SITE;
const nativeBinary = process.env.ZEVA_NATIVE;
const relayBinary = process.env.ZEVA_SERVER;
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
// `prepare` runs before the page loads (an emulated device, a stubbed gamepad).
async function openPage(query, prepare, from = base) {
  const page = await browser.newPage();
  if (prepare) await prepare(page);
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('requestfailed', (request) => errors.push(`failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) errors.push(`${response.status()}: ${response.url()}`);
  });
  await page.goto(from + query);
  return {page, errors};
}

function untilWaitingForKey(page) {
  return page.waitForFunction(() => window.Module?.zeva?.waitingForKey, {timeout: 30000});
}

// Does `act` (a key press, a tap) while the game waits for a key and returns once it
// waits again.
async function atWait(page, act) {
  await untilWaitingForKey(page);
  const waits = await page.evaluate(() => Module.zeva.waitsForKey);
  await act();
  await page.waitForFunction(
      (before) => Module.zeva.waitsForKey > before && Module.zeva.waitingForKey, {timeout: 30000},
      waits);
}

const press = (page, key) => atWait(page, () => page.keyboard.press(key));

// The page's sound log as the trace has it: [start, frequency, units] or 'stop'.
const pageSounds = (page) => page.evaluate(() => Module.zeva.sounds.map(
    (sound) => (sound.stop ? 'stop' : [sound.start, sound.frequency, sound.units])));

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

// The sounds of a trace as the page logs them: the window's frequencies, a stop for a
// tone of no length.
function tracedSounds(folder) {
  return readFileSync(join(folder, 'trace.jsonl'), 'utf8')
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line))
      .flatMap((entry) => {
        if ('tone' in entry) {
          return entry.units === 0 ? ['stop'] :
                                     [[entry.t, Math.min(Math.max(entry.tone, 37), 32767), entry.units]];
        }
        if ('note' in entry) return [[entry.t, entry.note, entry.units]];
        if ('rest' in entry) return [[entry.t, 0, entry.rest]];
        return [];
      });
}

// Each step: the browser's key, the script line, and a screenshot to compare after it.
const kRegistration = [
  {shot: 'title'},
  {key: 'Enter', line: 'key enter'},
  ...[...'ANA'].map((letter) => ({key: letter, line: `type ${letter}`})),
  {key: 'Enter', line: 'key enter'},
];
const kSessions = [
  {
    name: 'two at one keyboard',
    options: ['--scene', '7'],
    steps: [
      ...kRegistration,
      ...[...'BIA'].map((letter) => ({key: letter, line: `type ${letter}`})),
      {shot: 'registration'},
      {key: 'Enter', line: 'key enter', shot: 'scene'},
      {key: 'ArrowUp', line: 'key up', shot: 'climbed'},
      {key: '.', line: 'key .', shot: 'moved'},
      {key: 'Enter', line: 'key enter', shot: 'fired'},
    ],
  },
  // The computer registers soldier 2 and flies his turns between the person's waits.
  {
    name: 'against the computer',
    options: ['--scene', '7', '--cpu', '2'],
    steps: [
      ...kRegistration,
      {shot: 'registered'},
      {key: 'ArrowUp', line: 'key up', shot: 'climbed'},
      // The person's shot, then the computer's turn: it shoots him down.
      {key: 'Enter', line: 'key enter', shot: 'computer-flew'},
    ],
  },
];

// The options as the page's URL parameters.
const queryOf = (options) => {
  const parameters = new URLSearchParams();
  for (let i = 0; i < options.length; i += 2) parameters.append(options[i].slice(2), options[i + 1]);
  return '?' + parameters.toString();
};

for (const session of kSessions) {
  test(`the same keys give the same pixels and tones as the native headless run: ${session.name}`,
       async () => {
         const script = [];
         for (const step of session.steps) {
           if (step.line) script.push(step.line);
           if (step.shot) script.push(`shot ${step.shot}.png`);
         }
         const options = ['--clock', kClock, ...session.options];
         const native = runNative(session.name.replaceAll(' ', '-'), script, options);

         const {page, errors} = await openPage(queryOf(options));
         await untilWaitingForKey(page);
         for (const step of session.steps) {
           if (step.key) await press(page, step.key);
           if (step.shot) {
             assertSamePixels(await canvasPixels(page),
                              pngPixels(join(native, `${step.shot}.png`)),
                              `${session.name}: ${step.shot}`);
           }
         }

         const expected = tracedSounds(native);
         assert.ok(expected.length > 20, 'the climb and the shot sound');
         assert.deepEqual(await pageSounds(page), expected);
         assert.deepEqual(errors, []);
         await page.close();
       });
}

// The demo: the page closes it after a few of the computer's turns. Up to there its
// recording is the native demo's, key for key and reading for reading, and replayed
// natively it ends on the page's last screen with the page's tones.
test('a short demo flies as the native one and replays natively to its last screen', async () => {
  const options = ['--clock', kClock, '--scene', '7', '--cpu', '1', '--cpu', '2'];
  const {page, errors} = await openPage(queryOf(options));
  await page.waitForFunction(() => Module.zeva?.sounds?.length >= 3000, {timeout: 60000});
  await page.evaluate(() => Module._zeva_page_closed());
  await page.waitForFunction(() => Module.zeva.ended, {timeout: 30000});
  assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 0});
  const canvas = await canvasPixels(page);
  const sounds = await pageSounds(page);
  const recording = await page.evaluate(() => ZevaPage.recordingText());
  assert.deepEqual(errors, []);
  await page.close();

  const lines = recording.trimEnd().split('\n');
  assert.match(lines.at(-1), /^stop \d+ 0$/, 'closed from outside');
  const keyLines = lines.filter((line) => line.startsWith('k ')).length;
  assert.ok(keyLines > 20, `the pilots typed: ${keyLines} key lines`);

  // The native demo never ends by itself: it is stopped once it has gone further.
  const folder = join(work, 'demo');
  execFileSync('mkdir', ['-p', folder]);
  writeFileSync(join(folder, 'empty.txt'), '');
  try {
    execFileSync(nativeBinary,
                 ['--headless', '--script', 'empty.txt', '--record', 'native.rec', ...options],
                 {cwd: folder, timeout: 1000});
  } catch (error) {
    if (error.signal !== 'SIGTERM') throw error;
  }
  const nativeLines = readFileSync(join(folder, 'native.rec'), 'utf8').split('\n');
  assert.ok(nativeLines.length > lines.length + 1, 'the native demo went further');
  assert.deepEqual(lines.slice(0, -1), nativeLines.slice(0, lines.length - 1));

  writeFileSync(join(folder, 'page.rec'), recording);
  execFileSync(nativeBinary,
               ['--headless', '--replay', 'page.rec', '--trace', 'trace.jsonl', '--screenshot',
                'end.png'],
               {cwd: folder});
  assertSamePixels(canvas, pngPixels(join(folder, 'end.png')), 'the demo\'s last screen');
  assert.deepEqual(sounds, tracedSounds(folder));
});

test('in real time, typed names reach the game and Esc ends the battle with ten touching tones',
     async () => {
       const native = runNative('exit', ['key enter', 'type ANA', 'key enter', 'type BIA',
                                         'shot registration.png', 'key enter', 'key esc'],
                                []);
       const {page, errors} = await openPage('');
       await page.click('[data-mode="two"]');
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

// A bad value, and options the page has no use for, each named in one line.
for (const [query, named] of [['?scene=12', /scene/], ['?script=keys.txt', /--script cannot be used/],
                              ['?headless', /--headless cannot be used/]]) {
  test(`a bad parameter is one line on the page and status 2: ${query}`, async () => {
    const {page, errors} = await openPage(query);
    await page.waitForFunction(() => window.Module?.zeva?.ended, {timeout: 30000});
    assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 2});
    assert.equal(errors.length, 1);
    assert.match(errors[0], /^zeva: /);
    assert.match(errors[0], named);
    assert.match(await page.$eval('#message', (element) => element.textContent), /^zeva: /);
    await page.close();
  });
}

// A key script's lines as steps for the page: the keys to press at one wait, or a
// screenshot to take there.
// A script's key names and the browser's come from the game's one table of named keys.
const kDomNames = Object.fromEntries(
    [...readFileSync(join(import.meta.dirname, '../../machine/key_names.cpp'), 'utf8')
         .matchAll(/\{"([a-z0-9]+)", "([^"]+)", /g)]
        .map(([, name, domName]) => [name, domName]));
assert.equal(kDomNames.pageup, 'PageUp', 'the named keys are read from machine/key_names.cpp');
const domName = (name) => kDomNames[name] ?? name;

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
    return {shots};
  }, scriptSteps(readFileSync(script, 'utf8')));

  const names = Object.keys(result.shots);
  assert.equal(names.length, 17, 'sixteen screenshots and the last screen');
  for (const name of names) {
    assertSamePixels(Buffer.from(result.shots[name], 'base64'), pngPixels(join(folder, name)),
                     name);
  }
  // The page keeps the end of its sound log: at least the last 10000 entries.
  const traced = tracedSounds(folder);
  const sounds = await pageSounds(page);
  assert.ok(sounds.length >= 10000);
  assert.deepEqual(sounds.slice(-10000), traced.slice(-10000));
  assert.deepEqual(errors, []);
  await page.close();
});

// Stand-in gamepads in the standard layout, pressed by the tests through window.testPads
// (window.testPad is the first).
async function withStubbedGamepads(page, count) {
  await page.evaluateOnNewDocument((count) => {
    window.testPads = Array.from({length: count}, (_, index) => ({
      index, id: `test pad ${index + 1}`, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
      timestamp: 0, buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
    }));
    window.testPad = testPads[0];
    navigator.getGamepads = () => [...testPads, null, null, null].slice(0, 4);
  }, count);
}
const withStubbedGamepad = (page) => withStubbedGamepads(page, 1);

// A button held until the page has handed its key to the game.
async function pressPadButton(page, index, pad = 0) {
  await page.evaluate(async (button, pad) => {
    const sent = ZevaPage.keysSent();
    testPads[pad].buttons[button].pressed = true;
    window.dispatchEvent(new Event('gamepadconnected'));
    while (ZevaPage.keysSent() === sent) await new Promise((resolve) => setTimeout(resolve, 5));
    testPads[pad].buttons[button].pressed = false;
  }, index, pad);
}
// A button held for a few frames, where the page hands on no key (the menu).
async function holdPadButtonForFrames(page, index, pad = 0) {
  await page.evaluate(async (button, pad) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    testPads[pad].buttons[button].pressed = true;
    window.dispatchEvent(new Event('gamepadconnected'));
    await frame();
    await frame();
    testPads[pad].buttons[button].pressed = false;
    await frame();
    await frame();
  }, index, pad);
}

// Until the game has started or refused its options.
function untilStartedOrEnded(page) {
  return page.waitForFunction(() => window.Module?.zeva?.waitingForKey || window.Module?.zeva?.ended,
                              {timeout: 30000});
}

const kMenuModes = [
  {mode: 'two', choose: (page) => page.click('[data-mode="two"]'), options: []},
  {
    mode: 'cpu',
    choose: async (page) => {
      await page.select('#level', '3');
      await page.click('[data-mode="cpu"]');
    },
    options: ['--cpu', '2', '--cpu-level', '3'],
  },
  // From the keyboard: the first choice has the focus, Down moves to the next.
  {
    mode: 'cpu',
    choose: async (page) => {
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
    },
    options: ['--cpu', '2', '--cpu-level', '2'],
  },
  {mode: 'demo', choose: (page) => page.click('[data-mode="demo"]'), options: ['--cpu', '1', '--cpu', '2']},
  // From a gamepad: the D-pad moves, A takes the choice.
  {
    mode: 'demo',
    prepare: (page) => withStubbedGamepad(page),
    choose: async (page) => {
      for (const button of [13, 13, 0]) await holdPadButtonForFrames(page, button);
    },
    options: ['--cpu', '1', '--cpu', '2'],
  },
];

test('the start menu starts each mode with its options', async () => {
  for (const {mode, prepare, choose, options} of kMenuModes) {
    const {page} = await openPage('', prepare);
    assert.equal(await page.$eval('#menu', (menu) => menu.hidden), false, `${mode}: the menu shows`);
    await choose(page);
    await untilStartedOrEnded(page);
    assert.equal(await page.$eval('#menu', (menu) => menu.hidden), true, `${mode}: the menu is gone`);
    const given = await page.evaluate(() => Module.arguments);
    assert.deepEqual(given.slice(0, options.length), options, `${mode}: the options`);
    assert.equal(await page.evaluate(() => Module.zeva.ended), null, `${mode}: the game runs`);
    if (mode === 'demo') {
      // The computer registers both soldiers by itself: the picture moves on from the title.
      const frames = await page.evaluate(() => Module.zeva.frames);
      await page.waitForFunction((before) => Module.zeva.frames > before + 2, {timeout: 30000},
                                 frames);
    }
    await page.close();
  }
});

const kUrlOptions = [
  ['?cpu=2', ['--cpu=2']],
  ['?cpu=1&cpu=2', ['--cpu=1', '--cpu=2']],
  ['?cpu-level=3', ['--cpu-level=3']],
  ['?cpu-name=ZE%20DA%20SILVA', ['--cpu-name=ZE DA SILVA']],
  ['?mute', ['--mute']],
  ['?mute&scene=7', ['--mute', '--scene=7']],
  ['?scene=7', ['--scene=7']],
  [`?clock=${kClock}`, [`--clock=${kClock}`]],
];

test('URL parameters are the native options and skip the menu', async () => {
  for (const [query, options] of kUrlOptions) {
    const {page} = await openPage(query);
    await untilStartedOrEnded(page);
    assert.equal(await page.$eval('#menu', (menu) => menu.hidden), true, `${query}: no menu`);
    const given = await page.evaluate(() => Module.arguments);
    assert.deepEqual(given.slice(0, options.length), options, query);
    await page.close();
  }
});

test('a replay from another site is refused in one line', async () => {
  const {page, errors} = await openPage('?replay=http://[::1]:9/battle.rec');
  await page.waitForFunction(() => document.getElementById('message').textContent !== '');
  assert.match(await page.$eval('#message', (element) => element.textContent),
               /^zeva: --replay: .* is not on this site$/);
  assert.equal(await page.evaluate(() => window.Module === undefined), true, 'no game started');
  assert.deepEqual(errors, []);
  await page.close();
});

const kPhone = KnownDevices['iPhone 13'];
const kLandscapePhone = {...kPhone.viewport, width: kPhone.viewport.height,
                         height: kPhone.viewport.width, isLandscape: true};
// The key-script names of every key the game takes from the touch controls.
const kTouchKeys = ['enter', 'esc', 'space', 'up', 'down', 'left', 'right', '.', ',', 'e', 's', 'a',
                    'r', 'x', 'n'];

const kLayouts = [
  {name: 'desktop', viewport: {width: 800, height: 600}, touch: false, size: [640, 480]},
  {name: 'large desktop', viewport: {width: 1600, height: 1200}, touch: false, size: [1280, 960]},
  {name: 'phone, portrait', device: kPhone, touch: true, size: [390, 292]},
  {name: 'phone, landscape', device: kPhone, viewport: kLandscapePhone, touch: true},
];

test('the canvas fits beside the touch controls, shown only on touch screens', async () => {
  for (const layout of kLayouts) {
    const {page} = await openPage('?scene=7', async (page) => {
      if (layout.device) await page.emulate(layout.device);
      if (layout.viewport) await page.setViewport(layout.viewport);
    });
    await untilWaitingForKey(page);
    const found = await page.evaluate(() => {
      const box = (element) => {
        const rect = element.getBoundingClientRect();
        return {left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom,
                width: rect.width, height: rect.height};
      };
      return {
        canvas: box(Module.canvas),
        width: innerWidth,
        height: innerHeight,
        controls: Array.from(document.querySelectorAll('.pad button'))
                      .filter((button) => button.offsetParent !== null)
                      .map((button) => ({key: button.dataset.key ?? null,
                                         label: button.getAttribute('aria-label'), ...box(button)})),
      };
    });
    const {canvas, controls} = found;
    const inside = (rect) => rect.left >= 0 && rect.top >= 0 && rect.right <= found.width &&
                             rect.bottom <= found.height;
    assert.ok(inside(canvas), `${layout.name}: the canvas is on the screen`);
    assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) <= 4, `${layout.name}: 4:3`);
    if (layout.size) assert.deepEqual([canvas.width, canvas.height], layout.size, layout.name);
    if (!layout.touch) {
      assert.deepEqual(controls, [], `${layout.name}: no touch controls`);
      await page.close();
      continue;
    }
    // Landscape: the canvas takes the height beside the controls, less the line under it.
    if (!layout.size) assert.ok(canvas.height >= found.height * 0.85, `${layout.name}: the height`);
    const keys = controls.map((control) => control.key).filter((key) => key !== null);
    assert.deepEqual([...keys].sort(), [...kTouchKeys].sort(), `${layout.name}: every key`);
    for (const control of controls) {
      const what = `${layout.name}: ${control.key ?? control.label}`;
      assert.ok(control.label, `${what}: a label`);
      assert.ok(control.width >= 44 && control.height >= 44, `${what}: at least 44 px`);
      assert.ok(inside(control), `${what}: on the screen`);
      const apart = control.right <= canvas.left || control.left >= canvas.right ||
                    control.bottom <= canvas.top || control.top >= canvas.bottom;
      assert.ok(apart, `${what}: beside the canvas`);
    }
    await page.close();
  }
});

// Every screen from the smallest phone to a large desktop, standing and lying: phones
// and tablets with touch, desktops without (tablets both ways).
const kScreens = [
  {size: [320, 568], touch: [true]}, {size: [360, 640], touch: [true]},
  {size: [375, 667], touch: [true]}, {size: [390, 844], touch: [true]},
  {size: [412, 915], touch: [true]}, {size: [768, 1024], touch: [true, false]},
  {size: [800, 600], touch: [false]}, {size: [1280, 720], touch: [false]},
  {size: [1920, 1080], touch: [false]}, {size: [2560, 1440], touch: [false]},
];
const kScreenCases = kScreens.flatMap(({size: [width, height], touch}) => touch.flatMap(
    (hasTouch) => [[width, height], [height, width]].map(([w, h]) => ({
      name: `${w}x${h}${hasTouch ? ', touch' : ''}`,
      viewport: {width: w, height: h, isMobile: hasTouch, hasTouch, isLandscape: w > h,
                 deviceScaleFactor: hasTouch ? 3 : 1},
      touch: hasTouch,
    }))));

// The boxes of the picture and of every control the page shows in `scope`.
function layoutOf(page, scope = 'body') {
  return page.evaluate((scope) => {
    const box = (element) => {
      const rect = element.getBoundingClientRect();
      return {left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom,
              width: rect.width, height: rect.height};
    };
    const shown = Array.from(document.querySelector(scope).querySelectorAll('button, select, input, summary, a'))
                      .filter((element) => element.id !== 'typing' && element.offsetParent !== null &&
                                           getComputedStyle(element).visibility === 'visible');
    return {
      width: innerWidth,
      height: innerHeight,
      canvas: box(document.getElementById('screen')),
      pads: Array.from(document.querySelectorAll('.pad')).map(box),
      controls: shown.map((element) => ({
        name: element.id || element.dataset.key || element.dataset.mode || element.textContent.trim(),
        ...box(element),
      })),
    };
  }, scope);
}

const overlaps = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
                           Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;

// Every control inside the screen, apart from the others and from the picture if given.
function assertLaidOut(layout, what, canvas) {
  assert.ok(layout.controls.length > 0, `${what}: controls`);
  layout.controls.forEach((control, i) => {
    const name = `${what}: ${control.name}`;
    assert.ok(control.left >= 0 && control.top >= 0 && control.right <= layout.width + 0.5 &&
                  control.bottom <= layout.height + 0.5,
              `${name} is inside the screen (${JSON.stringify(control)})`);
    if (canvas) assert.ok(!overlaps(control, canvas), `${name} is beside the picture`);
    for (const other of layout.controls.slice(i + 1)) {
      assert.ok(!overlaps(control, other), `${name} and ${other.name} are apart`);
    }
  });
}

test('on every screen every control and menu item is inside it and apart, beside a picture as large as fits',
     async () => {
  const relay = await startRelay();
  try {
    for (const screen of kScreenCases) {
      const prepare = (page) => page.setViewport(screen.viewport);
      const {page, errors} = await openPage('?scene=7', prepare);
      await untilWaitingForKey(page);
      const layout = await layoutOf(page);
      const {canvas} = layout;
      assert.ok(canvas.left >= 0 && canvas.top >= 0 && canvas.right <= layout.width &&
                    canvas.bottom <= layout.height, `${screen.name}: the picture is on the screen`);
      assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) <= 4, `${screen.name}: 4:3`);
      assertLaidOut(layout, screen.name, canvas);
      if (screen.touch) {
        // Standing, the picture takes the screen's width; lying, its height or all the room
        // between the controls; or it is the largest whole multiple of 640 x 480 there.
        const [left, right] = layout.pads;
        const room = layout.width < layout.height ? [layout.width, canvas.bottom + canvas.top] :
                                                    [right.left - left.right, layout.height];
        const fills = Math.abs(canvas.width - room[0]) <= 1 || Math.abs(canvas.height - room[1]) <= 1;
        const scale = canvas.width / 640;
        const wholeMultiple = Number.isInteger(scale) &&
                              ((scale + 1) * 640 > room[0] || (scale + 1) * 480 > room[1]);
        assert.ok(fills || wholeMultiple,
                  `${screen.name}: the picture is ${canvas.width}x${canvas.height}`);
        assert.ok(layout.controls.every((control) => control.width >= 48 && control.height >= 48),
                  `${screen.name}: every control at least 48 px`);
        // The bar's buttons behind "more", over the game.
        await page.tap('#more');
        assertLaidOut(await layoutOf(page, '#bar'), `${screen.name}, more`);
      }
      assert.deepEqual(errors, [], screen.name);
      await page.close();

      const {page: menu} = await openPage('', prepare, relay.base);
      await menu.waitForFunction(() => !document.getElementById('network').hidden, kNetWait);
      assertLaidOut(await layoutOf(menu, '#menu'), `${screen.name}, the menu`);
      assert.equal(await menu.$eval('#menu', (part) => part.scrollHeight <= part.clientHeight), true,
                   `${screen.name}: the menu fits unscrolled`);
      await menu.close();
    }
  } finally {
    await relay.stop();
  }
});

test('a menu taller than the screen scrolls', async () => {
  const {page} = await openPage('', (page) => page.setViewport({width: 300, height: 200}));
  const scrolled = await page.$eval('#menu', (menu) => {
    menu.scrollTop = menu.scrollHeight;
    return {top: menu.scrollTop, title: document.getElementById('menu-title').getBoundingClientRect().top};
  });
  assert.ok(scrolled.top > 0, 'it scrolls');
  const start = await page.$eval('#menu', (menu) => {
    menu.scrollTop = 0;
    return document.getElementById('menu-title').getBoundingClientRect().top;
  });
  assert.ok(start >= 0, 'its top can be reached');
  await page.close();
});

test('full screen on a touch screen takes the whole page, controls and all', async () => {
  const {page, errors} = await openPage('?scene=7', (page) => page.emulate(kPhone));
  await untilWaitingForKey(page);
  await page.tap('#more');
  await page.tap('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
  assert.equal(await page.evaluate(() => document.body.classList.contains('more')), false,
               'back at the game');
  const layout = await layoutOf(page);
  const names = layout.controls.map((control) => control.name);
  for (const key of [...kTouchKeys, 'more']) assert.ok(names.includes(key), `${key} is there`);
  assertLaidOut(layout, 'full screen', layout.canvas);
  await page.tap('#more');
  await page.tap('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.deepEqual(errors, []);
  await page.close();
});

const kPadIndexOf = {enter: 0, e: 2, left: 4, right: 5, up: 12, down: 13, ',': 14, '.': 15};

// Each step: a key-script name (or letters to type) and a screenshot to compare after it.
const kControlSteps = [
  {key: 'enter'}, {type: 'ANA'}, {key: 'enter'}, {type: 'BIA'}, {key: 'enter', shot: 'scene'},
  {key: 'up', shot: 'climbed'}, {key: '.', shot: 'moved'}, {key: 'right', shot: 'turned'},
  {key: 'e', shot: 'shield'}, {key: 'enter', shot: 'fired'},
];

// A person alone on a phone: registers, flies, fires, sees the computer's turn, and leaves.
const kAloneSteps = [
  {key: 'enter'}, {type: 'ANA'}, {key: 'enter', shot: 'registered'}, {key: 'up', shot: 'climbed'},
  {key: 'enter', shot: 'computer-flew'}, {key: 'esc', ends: true},
];

const tapKey = (page, key) => page.tap(`[data-key="${key}"]`);
// Through the field that the device's keyboard types into.
const typeOnPhone = async (page, letter) => {
  await page.tap('#type-name');
  await atWait(page, () => page.keyboard.type(letter));
};

const kControlCases = [
  {
    name: 'touch',
    prepare: (page) => page.emulate(kPhone),
    press: (page, key) => atWait(page, () => tapKey(page, key)),
    type: typeOnPhone,
  },
  {
    name: 'gamepad',
    prepare: withStubbedGamepad,
    press: (page, key) => atWait(page, () => pressPadButton(page, kPadIndexOf[key])),
    type: (page, letter) => press(page, letter),
  },
  {
    name: 'touch, against the computer',
    options: ['--cpu', '2'],
    steps: kAloneSteps,
    prepare: (page) => page.emulate(kPhone),
    press: (page, key) => atWait(page, () => tapKey(page, key)),
    end: tapKey,
    type: typeOnPhone,
  },
];

test('taps on the touch controls and a gamepad\'s buttons reach the game as its keys', async () => {
  for (const controls of kControlCases) {
    const steps = controls.steps ?? kControlSteps;
    const options = ['--clock', kClock, '--scene', '7', ...(controls.options ?? [])];
    const script = [];
    for (const step of steps) {
      script.push(step.key ? `key ${step.key}` : `type ${step.type}`);
      if (step.shot) script.push(`shot ${step.shot}.png`);
    }
    const native = runNative(`controls-${controls.name.replace(/\W+/g, '-')}`, script,
                             [...options, '--screenshot', 'end.png']);
    const {page, errors} = await openPage(queryOf(options), controls.prepare);
    for (const step of steps) {
      if (step.ends) {
        await controls.end(page, step.key);
        await page.waitForFunction(() => Module.zeva.ended, {timeout: 30000});
        assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 0});
        assertSamePixels(await canvasPixels(page), pngPixels(join(native, 'end.png')),
                         `${controls.name}: the end`);
        continue;
      }
      if (step.key) await controls.press(page, step.key);
      for (const letter of step.type ?? '') await controls.type(page, letter);
      if (step.shot) {
        assertSamePixels(await canvasPixels(page), pngPixels(join(native, `${step.shot}.png`)),
                         `${controls.name}: ${step.shot}`);
      }
    }
    assert.deepEqual(errors, [], controls.name);
    await page.close();
  }
});

// A held control repeats where a held key would (the arrows, the moves), and stops when
// let go; the others press once however long they are held.
const kHolds = [
  {
    name: 'touch',
    prepare: (page) => page.emulate(kPhone),
    hold: async (page, key) => {
      const box = await (await page.$(`[data-key="${key}"]`)).boundingBox();
      await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
    },
    release: (page) => page.touchscreen.touchEnd(),
  },
  {
    name: 'gamepad',
    prepare: withStubbedGamepad,
    hold: (page, key) => page.evaluate((button) => {
      testPad.buttons[button].pressed = true;
      window.dispatchEvent(new Event('gamepadconnected'));
    }, kPadIndexOf[key]),
    release: (page) => page.evaluate(() => testPad.buttons.forEach((button) => { button.pressed = false; })),
  },
];

test('a held control repeats as a held key does, and stops when let go', async () => {
  const sent = (page) => page.evaluate(() => ZevaPage.keysSent());
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  for (const controls of kHolds) {
    const {page, errors} = await openPage('?scene=7', controls.prepare);
    await untilWaitingForKey(page);
    // Held past the pause before repeating: a fire button presses once.
    await controls.hold(page, 'enter');
    await pause(800);
    await controls.release(page);
    assert.equal(await sent(page), 1, `${controls.name}: Enter once`);
    await controls.hold(page, 'up');
    await page.waitForFunction(() => ZevaPage.keysSent() >= 4, {timeout: 10000});
    await controls.release(page);
    const afterRelease = await sent(page);
    await pause(300);
    assert.equal(await sent(page), afterRelease, `${controls.name}: no key after letting go`);
    assert.deepEqual(errors, [], controls.name);
    await page.close();
  }
});

// Two pads at one screen: each plays in his soldier's turns, and the other's buttons
// are not his keys there.
test('two gamepads each play their own soldier', async () => {
  const steps = [{key: 'up', shot: 'climbed'}, {key: 'enter', shot: 'fired'},
                 {key: 'up', shot: 'other-climbed'}];
  const script = ['key enter', 'type ANA', 'key enter', 'type BIA', 'key enter'];
  for (const step of steps) script.push(`key ${step.key}`, `shot ${step.shot}.png`);
  const native = runNative('two-pads', script, ['--clock', kClock, '--scene', '7']);

  const {page, errors} = await openPage(`?clock=${kClock}&scene=7`,
                                        (page) => withStubbedGamepads(page, 2));
  for (const key of ['Enter', ...'ANA', 'Enter', ...'BIA', 'Enter']) await press(page, key);
  const owners = [];
  for (const step of steps) {
    const owner = await page.evaluate(() => ZevaPage.keysSoldier());
    owners.push(owner);
    assert.ok(owner === 1 || owner === 2, `${step.shot}: a soldier's turn`);
    // The other soldier's pad: no key reaches the game.
    const sent = await page.evaluate(() => ZevaPage.keysSent());
    await holdPadButtonForFrames(page, kPadIndexOf[step.key], 2 - owner);
    assert.equal(await page.evaluate(() => ZevaPage.keysSent()), sent, `${step.shot}: not his pad`);
    await atWait(page, () => pressPadButton(page, kPadIndexOf[step.key], owner - 1));
    assertSamePixels(await canvasPixels(page), pngPixels(join(native, `${step.shot}.png`)),
                     step.shot);
  }
  assert.deepEqual(new Set(owners).size, 2, 'both pads played');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the manifest names the game\'s icons, and they load', async () => {
  const {page, errors} = await openPage(`?clock=${kClock}`);
  const session = await page.createCDPSession();
  const {url, errors: manifestErrors, data} = await session.send('Page.getAppManifest');
  assert.equal(url, base + 'manifest.webmanifest');
  assert.deepEqual(manifestErrors, []);
  const manifest = JSON.parse(data);
  assert.equal(manifest.name, 'ZEVA');
  assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
  assert.ok(manifest.icons.length > 0);
  assert.deepEqual((await session.send('Page.getInstallabilityErrors')).installabilityErrors, [],
                   'installable');
  for (const icon of manifest.icons) {
    const size = await page.evaluate(async (source) => {
      const response = await fetch(source);
      if (!response.ok || response.headers.get('Content-Type') !== 'image/png') return null;
      const image = await createImageBitmap(await response.blob());
      return `${image.width}x${image.height}`;
    }, icon.src);
    assert.equal(size, icon.sizes, icon.src);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('after one visit the page loads and plays from its offline copy, the server stopped', async () => {
  // A server and a browser profile of its own, so that stopping it leaves the others be.
  const ownServer = await serveFolder(site);
  const ownBase = `http://127.0.0.1:${ownServer.address().port}/`;
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    const native = runNative('offline', ['shot title.png', 'key enter', 'shot registration.png'],
                             ['--clock', kClock]);
    await page.goto(`${ownBase}?clock=${kClock}`);
    await page.waitForFunction(async () => (await navigator.serviceWorker.ready).active !== null &&
                                            navigator.serviceWorker.controller !== null,
                               {timeout: 30000});
    // Under the worker's control, every file of the site passes through it once.
    await page.reload();
    await untilWaitingForKey(page);
    ownServer.closeAllConnections();
    await new Promise((resolve) => ownServer.close(resolve));
    await page.setOfflineMode(true);

    await page.reload();
    await untilWaitingForKey(page);
    assertSamePixels(await canvasPixels(page), pngPixels(join(native, 'title.png')), 'offline title');
    await press(page, 'Enter');
    assertSamePixels(await canvasPixels(page), pngPixels(join(native, 'registration.png')),
                     'offline registration');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    ownServer.close();
  }
});

// A recording the game cannot use, dropped onto the page: one line naming the file and
// its line, and status 2.
const kBadRecordings = [
  ['not a recording', 'hello\n', /^zeva: \/bad\.rec:1: not a recording/],
  ['a bad key', 'zeva-recording 1\nclock 43200\nk 2 0 %ZZ\n', /^zeva: \/bad\.rec:3: bad key/],
];
for (const [what, text, message] of kBadRecordings) {
  test(`a bad recording is one line naming its file, and status 2: ${what}`, async () => {
    const {page, errors} = await openPage('');
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], 'bad.rec'));
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, cancelable: true}));
    }, text);
    await page.waitForFunction(() => window.Module?.zeva?.ended, {timeout: 30000});
    assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 2});
    assert.equal(errors.length, 1);
    assert.match(errors[0], message);
    assert.match(await page.$eval('#message', (element) => element.textContent), message);
    await page.close();
  });
}

// The keys of a short battle left with Esc, for the page and as a key script.
const kRecordedKeys = ['Enter', ...'ANA', 'Enter', ...'BIA', 'Enter', 'ArrowUp', '.', 'Enter'];
const kRecordedScript = ['key enter', 'type ANA', 'key enter', 'type BIA', 'key enter', 'key up',
                         'key .', 'key enter', 'key esc'];

// Until `path` exists, for at most `seconds`.
async function untilFile(path, seconds) {
  for (let i = 0; i < seconds * 20 && !existsSync(path); ++i) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.ok(existsSync(path), `${path} arrived`);
}

test('a battle saved on the page replays natively to the same trace, and a native one on the page',
     async () => {
  // ?record=NAME downloads the recording when the battle ends, as --record leaves its file.
  const folder = join(work, 'page-recording');
  execFileSync('mkdir', ['-p', folder]);
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
  const {page, errors} = await openPage(`?clock=${kClock}&scene=7&record=page.rec`);
  await untilWaitingForKey(page);
  for (const key of kRecordedKeys) await press(page, key);
  // A recording saved while the battle goes on is the battle so far.
  assert.match(await page.evaluate(() => ZevaPage.recordingText()), /^zeva-recording 2\n/);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => Module.zeva.ended, {timeout: 30000});
  const pageCanvas = await canvasPixels(page);
  const sounds = await pageSounds(page);
  await untilFile(join(folder, 'page.rec'), 10);
  await session.detach();
  await page.close();

  execFileSync(nativeBinary,
               ['--headless', '--replay', 'page.rec', '--trace', 'trace.jsonl', '--screenshot',
                'end.png'],
               {cwd: folder});
  assertSamePixels(pageCanvas, pngPixels(join(folder, 'end.png')), 'the page\'s battle, natively');
  assert.deepEqual(sounds, tracedSounds(folder));
  const live = runNative('live', kRecordedScript, ['--clock', kClock, '--scene', '7']);
  assert.equal(readFileSync(join(folder, 'trace.jsonl'), 'utf8'),
               readFileSync(join(live, 'trace.jsonl'), 'utf8'), 'the native run\'s trace');

  // The other way: a native recording opened on the page three ways, each replayed at its
  // own pace to the native run's last screen and tones.
  const native = runNative('native-recording', kRecordedScript,
                           ['--clock', kClock, '--scene', '7', '--record', 'native.rec',
                            '--screenshot', 'end.png']);
  const recordingPath = join(native, 'native.rec');
  const served = join(site, 'native-test.rec');
  writeFileSync(served, readFileSync(recordingPath));
  const kWays = [
    ['dropped', '', (page) => page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], 'native.rec'));
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, cancelable: true}));
    }, readFileSync(recordingPath, 'utf8'))],
    ['picked', '', async (page) => {
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('[data-mode="replay"]')]);
      await chooser.accept([recordingPath]);
    }],
    ['named by ?replay', '?replay=native-test.rec', async () => {}],
  ];
  try {
    for (const [way, query, open] of kWays) {
      const {page: watching, errors: watchErrors} = await openPage(query);
      await open(watching);
      await watching.waitForFunction(() => window.Module?.zeva?.ended, {timeout: 60000});
      assert.deepEqual(await watching.evaluate(() => Module.zeva.ended), {status: 0}, way);
      assertSamePixels(await canvasPixels(watching), pngPixels(join(native, 'end.png')),
                       `the native battle on the page, ${way}`);
      assert.deepEqual(await pageSounds(watching), tracedSounds(native), `${way}: the tones`);
      assert.deepEqual(watchErrors, [], way);
      await watching.close();
    }
  } finally {
    rmSync(served, {force: true});
  }
  assert.deepEqual(errors, []);
});

// Network play. Each test runs its own relay on loopback, serving the page, and native
// headless hosts and guests against it; every wait is bounded.

// A page behind another draws no animation frames: its waits poll on a timer.
const kNetWait = {timeout: 30000, polling: 50};

// The first line of a program's standard output that matches, within `ms`.
function lineOf(child, pattern, ms = 20000, from = 'stdout') {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`no line like ${pattern} in ${ms} ms: ${text}`)), ms);
    const look = (chunk) => {
      text += chunk;
      for (const line of text.split('\n')) {
        const found = line.match(pattern);
        if (found) {
          clearTimeout(timer);
          child[from].off('data', look);
          resolve(found);
          return;
        }
      }
    };
    child[from].setEncoding('utf8');
    child[from].on('data', look);
    child.once('exit', () => reject(new Error(`it ended before a line like ${pattern}: ${text}`)));
  });
}

// The exit status, or a failure after `ms` (the program is killed then).
function exited(child, ms = 30000) {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`still running after ${ms} ms`));
    }, ms);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

async function startRelay(options = []) {
  const relay = spawn(relayBinary, ['--listen', '127.0.0.1:0', '--site', site, ...options],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  const [, port] = await lineOf(relay, /^zeva-server: listening on 127\.0\.0\.1:(\d+)$/, 10000);
  return {
    base: `http://127.0.0.1:${port}/`,
    ws: `ws://127.0.0.1:${port}`,
    stop: async () => {
      relay.kill('SIGTERM');
      await exited(relay, 10000);
    },
  };
}

// A native headless side in its own folder, which keeps its seat tokens too.
function startNative(name, script, options) {
  const folder = join(work, name);
  execFileSync('mkdir', ['-p', folder]);
  writeFileSync(join(folder, 'keys.txt'), script.join('\n') + '\n');
  const child = spawn(nativeBinary,
                      ['--headless', '--script', 'keys.txt', '--trace', 'trace.jsonl', '--screenshot',
                       'end.png', '--record', 'stream.rec', ...options],
                      {cwd: folder, env: {...process.env, XDG_STATE_HOME: join(folder, 'state')},
                       stdio: ['ignore', 'pipe', 'pipe']});
  const side = {child, folder, errors: ''};
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => { side.errors += text; });
  return side;
}

const traceEnd = (folder) => JSON.parse(
    readFileSync(join(folder, 'trace.jsonl'), 'utf8').trim().split('\n').pop()).end;

// The host's keys and the guest's, as in the native network tests: soldier 2 moves and
// turns in his sortie and fires.
const kNetHostScript = ['key enter', 'type ANA', 'key enter', 'key . 3', 'key left', 'key enter',
                        'key space', 'key esc'];
const kNetGuestKeys = [...'BIA', 'Enter', ',', ',', ',', ',', 'ArrowRight', 'ArrowRight', 'Enter'];
const kNetGuestScript = ['type BIA', 'key enter', 'key , 4', 'key right 2', 'key enter'];
const kNetHostKeys = ['Enter', ...'ANA', 'Enter', '.', '.', '.', 'ArrowLeft', 'Enter', ' '];
const streamKeyLines = (page) => page.evaluate(
    () => (ZevaPage.recordingText() ?? '').split('\n').filter((line) => line.startsWith('k ')).length);

// A guest page's keys, each pressed in his time, when the host waits for him and his
// replay has caught up and waits too; the next is pressed once the host's stream has it.
async function pressInTheGuestsTime(page, keys) {
  for (const key of keys) {
    await page.waitForFunction(() => ZevaPage.keysSoldier() === 2 && Module.zeva.awaitingLine,
                               kNetWait);
    const before = await streamKeyLines(page);
    await page.keyboard.press(key);
    await page.waitForFunction(
        (count) => (ZevaPage.recordingText() ?? '').split('\n')
                       .filter((line) => line.startsWith('k ')).length > count,
        kNetWait, before);
  }
}

// A guest page at the end of a native host's battle: it ended well, kept the host's
// stream as his recording, line for line, and shows the host's last screen.
async function assertEndsAsTheHost(page, host) {
  await page.waitForFunction(() => Module.zeva.ended, kNetWait);
  assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 0});
  assert.equal(traceEnd(host.folder).soldiers[1].name, 'BIA');
  assert.equal(await page.evaluate(() => ZevaPage.recordingText()),
               readFileSync(join(host.folder, 'stream.rec'), 'utf8'));
  assertSamePixels(await canvasPixels(page), pngPixels(join(host.folder, 'end.png')),
                   'the host\'s last screen');
}

test('a page joins a native host as soldier 2: its keys fly him, and it and a watching page show the host\'s battle',
     async () => {
  const relay = await startRelay();
  const host = startNative('net-host', kNetHostScript,
                           ['--host', relay.ws, '--clock', kClock, '--scene', '7']);
  try {
    const [, code] = await lineOf(host.child, /^ws:\/\/127\.0\.0\.1:\d+\/([A-Z0-9]{6})$/);
    const {page, errors} = await openPage(`?join=${code}`, undefined, relay.base);
    const {page: watcher, errors: watcherErrors} =
        await openPage(`?watch=${code}`, undefined, relay.base);
    // Keys reach the page in front.
    await page.bringToFront();
    await pressInTheGuestsTime(page, kNetGuestKeys);
    assert.equal(await exited(host.child), 0, host.errors);
    assert.equal(host.errors, 'zeva: the guest has joined\n');
    await assertEndsAsTheHost(page, host);
    assert.match(await page.evaluate((room) => localStorage.getItem(`zeva-seat-${room}`), code),
                 /^[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{20}$/, 'the seat token is kept');
    assert.match(await page.$eval('#net-status', (line) => line.textContent),
                 new RegExp(`Room ${code}: you fly soldier 2`));
    // A watcher's page sees the same battle to the same end.
    await watcher.waitForFunction(() => Module.zeva.ended, kNetWait);
    assert.equal(await watcher.evaluate(() => ZevaPage.recordingText()),
                 readFileSync(join(host.folder, 'stream.rec'), 'utf8'));
    assertSamePixels(await canvasPixels(watcher), pngPixels(join(host.folder, 'end.png')),
                     'the watcher\'s last screen');
    assert.deepEqual(errors, []);
    assert.deepEqual(watcherErrors, []);
    await page.close();
    await watcher.close();
  } finally {
    host.child.kill('SIGKILL');
    await relay.stop();
  }
});

test('a native guest joins the room a page hosts and plays the page\'s battle', async () => {
  const relay = await startRelay();
  let guest = null;
  try {
    const {page, errors} = await openPage(`?host&clock=${kClock}&scene=7`, undefined, relay.base);
    await page.waitForFunction(() => ZevaPage.room() !== null, kNetWait);
    const {code, role} = await page.evaluate(() => ZevaPage.room());
    assert.equal(role, 'host');
    assert.equal(await page.$eval('#net-status a', (link) => link.textContent),
                 `${relay.base}?join=${code}`);
    guest = startNative('net-guest', kNetGuestScript, ['--join', `${relay.ws}/${code}`]);
    for (const key of kNetHostKeys) await press(page, key);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => Module.zeva.ended, kNetWait);
    assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 0});
    assert.equal(await exited(guest.child), 0, guest.errors);
    assert.equal(guest.errors, 'zeva: the host has ended the game\n');
    assert.equal(traceEnd(guest.folder).soldiers[1].name, 'BIA');
    // The guest's copy of the stream is the page's recording; the same screen, the same tones.
    assert.equal(readFileSync(join(guest.folder, 'stream.rec'), 'utf8'),
                 await page.evaluate(() => ZevaPage.recordingText()));
    assertSamePixels(await canvasPixels(page), pngPixels(join(guest.folder, 'end.png')),
                     'the page\'s last screen, natively');
    assert.deepEqual(await pageSounds(page), tracedSounds(guest.folder));
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    guest?.child.kill('SIGKILL');
    await relay.stop();
  }
});

const netStatusOf = (page) => page.$eval('#net-status', (line) => line.textContent);
const untilNetStatus = (page, pattern) => page.waitForFunction(
    (source) => new RegExp(source).test(document.getElementById('net-status').textContent),
    kNetWait, pattern.source);

test('a native program waits to play someone now; the page\'s menu takes its seat and plays its battle',
     async () => {
  const relay = await startRelay();
  const host = startNative('match-host', kNetHostScript,
                           ['--match', relay.ws, '--clock', kClock, '--scene', '7']);
  try {
    const [, code] = await lineOf(host.child, /^ws:\/\/127\.0\.0\.1:\d+\/([A-Z0-9]{6})$/);
    const {page, errors} = await openPage('', undefined, relay.base);
    await page.waitForFunction(() => !document.getElementById('network').hidden, kNetWait);
    await page.click('[data-mode="match"]');
    await page.waitForFunction(() => ZevaPage.room() !== null, kNetWait);
    assert.deepEqual(await page.evaluate(() => ZevaPage.room()), {code, role: 'matched'});
    assert.deepEqual(await page.evaluate(() => Module.arguments.slice(0, 1)), [`--match=${relay.ws}`]);
    await pressInTheGuestsTime(page, kNetGuestKeys);
    assert.equal(await exited(host.child), 0, host.errors);
    assert.equal(host.errors, 'zeva: waiting for someone; the computer flies soldier 2\nzeva: the guest has joined\n');
    await assertEndsAsTheHost(page, host);
    assert.match(await netStatusOf(page), new RegExp(`Room ${code}: you fly soldier 2 against a stranger\\.`));
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    host.child.kill('SIGKILL');
    await relay.stop();
  }
});

test('a page waits to play someone now, the computer flying soldier 2; a native program takes the seat and plays its battle',
     async () => {
  const relay = await startRelay();
  let guest = null;
  try {
    const {page, errors} = await openPage(`?match&clock=${kClock}&scene=7`, undefined, relay.base);
    await page.waitForFunction(() => ZevaPage.room() !== null, kNetWait);
    const {code, role} = await page.evaluate(() => ZevaPage.room());
    assert.equal(role, 'public');
    await untilNetStatus(page, /Waiting for someone; the computer flies soldier 2\./);
    assert.match(await netStatusOf(page), new RegExp(`^Room ${code}, open to anyone\\. `));
    assert.equal(await page.$('#net-status a'), null, 'a public room gives no link');
    guest = startNative('match-guest', kNetGuestScript, ['--match', relay.ws]);
    // What happens is told on standard error: standard output carries only addresses.
    const [, joined] = await lineOf(
        guest.child, /^zeva: you fly soldier 2 against a stranger in room ([A-Z0-9]{6})$/, 20000,
        'stderr');
    assert.equal(joined, code);
    // Someone has come: now the host plays.
    await untilNetStatus(page, /The guest has joined\./);
    for (const key of kNetHostKeys) await press(page, key);
    assert.match(await netStatusOf(page), /The stranger flies soldier 2\./);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => Module.zeva.ended, kNetWait);
    assert.deepEqual(await page.evaluate(() => Module.zeva.ended), {status: 0});
    assert.equal(await exited(guest.child), 0, guest.errors);
    // The stranger is told whose room he took and, once, how it ended.
    assert.equal(guest.errors, `zeva: you fly soldier 2 against a stranger in room ${code}\n` +
                                   'zeva: the host has ended the game\n');
    assert.equal(traceEnd(guest.folder).soldiers[1].name, 'BIA');
    assert.equal(readFileSync(join(guest.folder, 'stream.rec'), 'utf8'),
                 await page.evaluate(() => ZevaPage.recordingText()));
    assertSamePixels(await canvasPixels(page), pngPixels(join(guest.folder, 'end.png')),
                     'the page\'s last screen, natively');
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    guest?.child.kill('SIGKILL');
    await relay.stop();
  }
});

test('the menu offers network play only where a relay serves the page, and refuses a bad code',
     async () => {
  const {page: alone} = await openPage('');
  assert.equal(await alone.$eval('#network', (part) => part.hidden), true, 'no relay, no network');
  await alone.close();
  const relay = await startRelay();
  try {
    const {page} = await openPage('', undefined, relay.base);
    await page.waitForFunction(() => !document.getElementById('network').hidden, kNetWait);
    const kBadCodes = ['', 'ABC', 'ABCDE0', 'ABCDEFG'];
    for (const code of kBadCodes) {
      await page.$eval('#room-code', (field, text) => { field.value = text; }, code);
      await page.click('[data-mode="join"]');
      assert.match(await page.$eval('#code-error', (line) => line.textContent),
                   /six characters of 23456789ABCDEFGHJKMNPQRSTUVWXYZ/, `'${code}'`);
      assert.equal(await page.$eval('#menu', (menu) => menu.hidden), false, `'${code}': the menu stays`);
    }
    // A good code, typed in small letters, and Enter in the field: the room is asked for.
    await page.$eval('#room-code', (field) => { field.value = ''; });
    await page.type('#room-code', 'k7mq2x');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.Module?.zeva?.ended, kNetWait);
    assert.deepEqual(await page.evaluate(() => Module.arguments.slice(0, 1)),
                     [`--join=${relay.ws}/K7MQ2X`]);
    assert.equal(await page.$eval('#message', (line) => line.textContent),
                 'zeva: the relay refused: no such room');
    await page.close();
    const {page: linked} = await openPage('?watch=K7MQ2', undefined, relay.base);
    assert.match(await linked.$eval('#message', (line) => line.textContent),
                 /six characters of 23456789ABCDEFGHJKMNPQRSTUVWXYZ/);
    assert.equal(await linked.evaluate(() => window.Module), undefined, 'no game starts');
    await linked.close();
  } finally {
    await relay.stop();
  }
});

test('a page keeps its seat token and takes the seat back with it; a page without it is refused',
     async () => {
  const relay = await startRelay();
  const other = await browser.createBrowserContext();
  try {
    const {page: host, errors} = await openPage(`?host&clock=${kClock}&scene=7`, undefined, relay.base);
    await host.waitForFunction(() => ZevaPage.room() !== null, kNetWait);
    const {code} = await host.evaluate(() => ZevaPage.room());
    const hostLine = () => host.$eval('#net-status', (line) => line.textContent);
    const {page: first} = await openPage(`?join=${code}`, undefined, relay.base);
    await host.waitForFunction(() => Module.zeva.waitingForKey, kNetWait);
    await first.close();
    await host.waitForFunction(() => /guest has left/.test(document.getElementById('net-status').textContent),
                               kNetWait);
    assert.match(await hostLine(), /The guest has left; the computer flies soldier 2\./);

    // Another browser has no token: the seat is not its own.
    const stranger = await other.newPage();
    await stranger.goto(`${relay.base}?join=${code}`);
    await stranger.waitForFunction(() => window.Module?.zeva?.ended, kNetWait);
    assert.equal(await stranger.$eval('#message', (line) => line.textContent),
                 'zeva: the relay refused: no such room');

    const {page: back, errors: backErrors} = await openPage(`?join=${code}`, undefined, relay.base);
    await host.waitForFunction(() => /guest has joined/.test(document.getElementById('net-status').textContent),
                               kNetWait);
    assert.deepEqual(await back.evaluate(() => ZevaPage.room()), {code, role: 'join'});
    assert.deepEqual(backErrors, []);
    assert.deepEqual(errors, []);
    await back.close();
    await host.close();
  } finally {
    await other.close();
    await relay.stop();
  }
});

// The buttons under the page's line, by their texts.
const actionsOf = (page) => page.$$eval('#actions button', (buttons) => buttons.map((button) => button.textContent));
const untilLine = (page) => page.waitForFunction(
    () => !document.getElementById('notice').hidden && document.getElementById('message').textContent !== '',
    kNetWait);

test('every error offers a way on: back to the menu, and again where a second try may go better',
     async () => {
  const relay = await startRelay();
  try {
    const kErrors = [
      {query: '?scene=12', line: /^zeva: .*scene/, actions: ['Back to the menu']},
      {query: '?join=K7MQ2', line: /six characters/, actions: ['Back to the menu']},
      {query: '?replay=missing.rec', line: /cannot fetch 'missing.rec': 404/,
       actions: ['Try again', 'Back to the menu']},
      {query: '?join=K7MQ2X', line: /^zeva: the relay refused: no such room$/,
       actions: ['Try again', 'Back to the menu']},
    ];
    for (const {query, line, actions} of kErrors) {
      const page = await browser.newPage();
      await page.goto(relay.base + query);
      await untilLine(page);
      assert.match(await page.$eval('#message', (element) => element.textContent), line, query);
      assert.deepEqual(await actionsOf(page), actions, query);
      // The first way on has the focus, for a keyboard's Enter or a gamepad's A.
      assert.equal(await page.evaluate(() => document.activeElement.textContent), actions[0], query);
      await Promise.all([page.waitForNavigation(),
                         page.click('#actions button:last-child')]);
      assert.equal(await page.evaluate(() => location.search), '', `${query}: no options left`);
      assert.equal(await page.$eval('#menu', (menu) => menu.hidden), false, `${query}: the menu`);
      await page.close();
    }
  } finally {
    await relay.stop();
  }
});

test('a relay that cannot match says so in one line, and the page offers a second try', async () => {
  // A directory out of reach: matching is refused, rooms by code go on.
  const relay = await startRelay(['--directory', 'redis://127.0.0.1:1']);
  try {
    const {page} = await openPage('?match', undefined, relay.base);
    await untilLine(page);
    assert.equal(await page.$eval('#message', (line) => line.textContent),
                 'zeva: the relay refused: matching is unavailable now; rooms by code still work');
    assert.deepEqual(await actionsOf(page), ['Try again', 'Back to the menu']);
    await page.close();
  } finally {
    await relay.stop();
  }
});

// A button pressed where the page leaves for another: held until the new one has loaded.
function pressPadButtonAway(page, index) {
  return Promise.all([page.waitForNavigation(), page.evaluate((button) => {
    testPad.buttons[button].pressed = true;
    window.dispatchEvent(new Event('gamepadconnected'));
  }, index)]);
}

test('a battle\'s end offers to play it again, and a gamepad\'s A takes that', async () => {
  // From the menu, the same choice again: the computer at level 3.
  const {page, errors} = await openPage('', withStubbedGamepad);
  await page.select('#level', '3');
  await page.click('[data-mode="cpu"]');
  await untilWaitingForKey(page);
  await page.keyboard.press('Escape');
  await untilLine(page);
  assert.deepEqual(await actionsOf(page), ['Play again', 'Save the battle', 'Back to the menu']);
  await pressPadButtonAway(page, 0);
  await untilWaitingForKey(page);
  assert.equal(await page.$eval('#menu', (menu) => menu.hidden), true, 'no menu');
  assert.deepEqual(await page.evaluate(() => Module.arguments.slice(0, 4)),
                   ['--cpu', '2', '--cpu-level', '3']);
  // A replay that cannot be fetched: the D-pad moves from "Try again" to the menu, and
  // Start takes it.
  await page.goto(`${base}?replay=nothing.rec`);
  await untilLine(page);
  await holdPadButtonForFrames(page, 13);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Back to the menu');
  await pressPadButtonAway(page, 9);
  assert.equal(await page.$eval('#menu', (menu) => menu.hidden), false, 'the menu');
  assert.deepEqual(errors.filter((error) => !/nothing\.rec|404/.test(error)), []);
  await page.close();
});

test('offline, the menu offers no network game', async () => {
  const relay = await startRelay();
  try {
    const {page} = await openPage('', undefined, relay.base);
    await page.waitForFunction(() => !document.getElementById('network').hidden, kNetWait);
    await page.setOfflineMode(true);
    await page.waitForFunction(() => document.getElementById('network').hidden, kNetWait);
    await page.setOfflineMode(false);
    await page.waitForFunction(() => !document.getElementById('network').hidden, kNetWait);
    await page.close();
  } finally {
    await relay.stop();
  }
});

// The browser's language, as a page's scripts see it.
const withLanguage = (language) => (page) => page.evaluateOnNewDocument((language) => {
  Object.defineProperty(Navigator.prototype, 'language', {get: () => language});
}, language);

test('the page\'s own texts follow the browser\'s language; the game\'s stay its own', async () => {
  const kLanguages = [
    {language: 'pt-BR', lang: 'pt-BR', two: 'Dois num teclado', ended: 'A batalha terminou.',
     playAgain: 'Jogar de novo'},
    {language: 'pt-PT', lang: 'pt-BR', two: 'Dois num teclado', ended: 'A batalha terminou.',
     playAgain: 'Jogar de novo'},
    {language: 'en-US', lang: 'en', two: 'Two at one keyboard', ended: 'The battle is over.',
     playAgain: 'Play again'},
    {language: 'de-DE', lang: 'en', two: 'Two at one keyboard', ended: 'The battle is over.',
     playAgain: 'Play again'},
  ];
  const native = runNative('language', ['shot title.png'], ['--clock', kClock]);
  for (const {language, lang, two, ended, playAgain} of kLanguages) {
    const {page, errors} = await openPage('', withLanguage(language));
    assert.equal(await page.evaluate(() => document.documentElement.lang), lang, language);
    assert.equal(await page.$eval('[data-mode="two"]', (button) => button.textContent), two, language);
    await page.goto(`${base}?clock=${kClock}`);
    await untilWaitingForKey(page);
    assertSamePixels(await canvasPixels(page), pngPixels(join(native, 'title.png')),
                     `${language}: the game's title`);
    await page.keyboard.press('Escape');
    await untilLine(page);
    assert.equal(await page.$eval('#message', (line) => line.textContent), ended, language);
    assert.equal((await actionsOf(page))[0], playAgain, language);
    // Every text of the page has its words in each language.
    assert.deepEqual(await page.$$eval('[data-t], [data-t-label]', (elements) => elements.filter(
                         (element) => (element.dataset.t && !element.textContent.trim()) ||
                                      (element.dataset.tLabel && !element.getAttribute('aria-label')))
                         .map((element) => element.outerHTML)), [], language);
    assert.deepEqual(errors, [], language);
    await page.close();
  }
});

test('Y silences the sound in a turn and the left trigger brings it back, as S and A do', async () => {
  const script = ['key enter', 'type ANA', 'key enter', 'type BIA', 'key enter', 'key s', 'key a',
                  'key enter', 'shot fired.png'];
  const native = runNative('pad-sound', script, ['--clock', kClock, '--scene', '7']);
  const {page, errors} = await openPage(`?clock=${kClock}&scene=7`, withStubbedGamepad);
  for (const key of ['Enter', ...'ANA', 'Enter', ...'BIA', 'Enter']) await press(page, key);
  for (const button of [3, 6, 0]) await atWait(page, () => pressPadButton(page, button));
  assertSamePixels(await canvasPixels(page), pngPixels(join(native, 'fired.png')), 'fired');
  assert.deepEqual(await pageSounds(page), tracedSounds(native));
  assert.deepEqual(errors, []);
  await page.close();
});

test('after a name typed on the device\'s keyboard, Enter gives the game its keys back', async () => {
  const {page, errors} = await openPage(`?clock=${kClock}`, (page) => page.emulate(kPhone));
  await atWait(page, () => tapKey(page, 'enter'));
  for (const letter of 'ANA') await typeOnPhone(page, letter);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  await atWait(page, () => tapKey(page, 'enter'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  // Enter from the device's keyboard too.
  for (const letter of 'BIA') await typeOnPhone(page, letter);
  await atWait(page, () => page.keyboard.press('Enter'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  assert.deepEqual(errors, []);
  await page.close();
});
