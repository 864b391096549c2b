// The picture's size on common phone screens, standing and lying, with the touch
// controls, and the room around it. Not a test.
// Usage (after scripts/web.sh build): node tests/web/measure_layout.mjs build-web/site
import puppeteer from 'puppeteer-core';

import {serveFolder} from '../../web/serve.mjs';

const site = process.argv[2] ?? 'build-web/site';
const kPhones = [['iPhone SE (1st)', 320, 568], ['Galaxy S8', 360, 740], ['iPhone 8', 375, 667],
                 ['iPhone 13', 390, 844], ['Pixel 7', 412, 915]];

const server = await serveFolder(site);
const base = `http://127.0.0.1:${server.address().port}/`;
const args = [];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.ZEVA_CHROMIUM ?? '/usr/bin/chromium', headless: true, args,
});
for (const [name, width, height] of kPhones) {
  for (const [standing, w, h] of [[true, width, height], [false, height, width]]) {
    const page = await browser.newPage();
    await page.setViewport({width: w, height: h, deviceScaleFactor: 3, isMobile: true,
                            hasTouch: true, isLandscape: !standing});
    await page.goto(base + '?scene=7');
    await page.waitForFunction(() => window.Module?.zeva?.waitingForKey);
    const box = await page.evaluate(() => {
      const rect = document.getElementById('screen').getBoundingClientRect();
      const buttons = Array.from(document.querySelectorAll('.pad button'))
                          .filter((button) => button.offsetParent !== null)
                          .map((button) => button.getBoundingClientRect());
      const under = buttons.filter((button) => button.top >= rect.bottom);
      return {width: rect.width, height: rect.height, top: rect.top,
              below: innerHeight - rect.bottom,
              toControls: under.length ? Math.min(...under.map((button) => button.top)) - rect.bottom : null};
    });
    console.log(`${name} ${w}x${h}: the picture ${box.width}x${box.height}, ${
        Math.round(box.top)} px above it, ${Math.round(box.below)} px below${
        box.toControls === null ? '' : `, the controls from ${Math.round(box.toControls)} px under it`}`);
    await page.close();
  }
}
await browser.close();
server.close();
