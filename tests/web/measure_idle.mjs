// The CPU of a page that waits for a key at the title, against a plain page of the same
// server that answers 404: each in a browser of its own, after five settling seconds, the
// renderer processes' CPU (utime + stime of /proc/PID/stat) over SECONDS, and the threads
// that used it. The browser lets the page sound at once, as after a person's first key;
// ZEVA_MEASURE_MUTE=1 keeps it from sounding, as before any key. Not a test. Usage (after
// scripts/web.sh build):
//   node tests/web/measure_idle.mjs build-web/site [SECONDS] [ROUNDS]
import {readdirSync, readFileSync} from 'node:fs';

import puppeteer from 'puppeteer-core';

import {serveFolder} from '../../web/serve.mjs';

const site = process.argv[2] ?? 'build-web/site';
const seconds = Number(process.argv[3] ?? 40);
const rounds = Number(process.argv[4] ?? 1);
const server = await serveFolder(site);
const base = `http://127.0.0.1:${server.address().port}/`;
const kTicksPerSecond = 100;

const ticksOf = (path) => {
  const stat = readFileSync(path, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
};
// Every thread of every renderer under the browser, by process and thread name.
function rendererThreads(browserPid) {
  const threads = new Map();
  const pids = [browserPid];
  for (let i = 0; i < pids.length; ++i) {
    try {
      const children = readFileSync(`/proc/${pids[i]}/task/${pids[i]}/children`, 'utf8');
      pids.push(...children.trim().split(/\s+/).filter(Boolean).map(Number));
      if (!readFileSync(`/proc/${pids[i]}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      for (const task of readdirSync(`/proc/${pids[i]}/task`)) {
        const name = readFileSync(`/proc/${pids[i]}/task/${task}/comm`, 'utf8').trim();
        threads.set(`${pids[i]}/${task} ${name}`,
                    ticksOf(`/proc/${pids[i]}/task/${task}/stat`));
      }
    } catch {
      // the process or thread has ended
    }
  }
  return threads;
}

async function measure(path, ready) {
  const args = process.env.ZEVA_MEASURE_MUTE ? [] : ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.ZEVA_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
  });
  const page = await browser.newPage();
  await page.goto(base + path);
  await ready(page);
  await new Promise((resolve) => setTimeout(resolve, 5000));
  const before = rendererThreads(browser.process().pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = rendererThreads(browser.process().pid);
  await browser.close();
  let total = 0;
  const busy = [];
  for (const [thread, ticks] of after) {
    const used = ticks - (before.get(thread) ?? 0);
    total += used;
    if (used > 0) busy.push(`${thread.replace(/^\S+ /, '')} ${used}`);
  }
  console.log(`${path}: renderers ${(total / kTicksPerSecond / seconds * 100).toFixed(3)} % of a core over ${
      seconds} s (ticks by thread: ${busy.join(', ')})`);
}

for (let round = 0; round < rounds; ++round) {
  await measure('nothing-here', async () => {});
  await measure('?scene=7', (page) => page.waitForFunction(() => window.Module?.zeva?.waitingForKey));
}
server.close();
