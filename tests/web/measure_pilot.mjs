// Runs the pilots' measurement page (built by measure_pilot.sh) in headless Chromium and
// prints what it prints. Usage: node tests/web/measure_pilot.mjs FOLDER
import puppeteer from 'puppeteer-core';

import {serveFolder} from '../../web/serve.mjs';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node measure_pilot.mjs FOLDER');
  process.exit(2);
}
const kMostMinutes = 30;
const server = await serveFolder(folder);
const args = [];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.ZEVA_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args,
  protocolTimeout: kMostMinutes * 60 * 1000,
});
let status = 0;
try {
  const page = await browser.newPage();
  const done = new Promise((resolve, reject) => {
    // The program's lines only: a missing icon is none of its business.
    page.on('console', (message) => {
      if (message.type() !== 'log') return;
      console.log(message.text());
      if (message.text() === 'done') resolve();
      if (message.text().startsWith('error: ')) reject(new Error(message.text()));
    });
    page.on('pageerror', reject);
    setTimeout(() => reject(new Error(`not done in ${kMostMinutes} minutes`)),
               kMostMinutes * 60 * 1000);
  });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await done;
  console.log(`in ${await browser.version()}`);
} catch (error) {
  console.error(`measure_pilot: ${error.message}`);
  status = 1;
} finally {
  await browser.close();
  server.close();
}
process.exit(status);
