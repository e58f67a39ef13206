// A drive page made by a package's cabsim, opened in headless Chromium from where it lies: it must
// start, and with the scenario's script kept drive the train off within its first minute.
//   CHROMIUM= node page.mjs PAGE.html
import {chromium} from 'playwright-core';
import {pathToFileURL} from 'node:url';

const html = process.argv[2];
const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
const browser = await chromium.launch({executablePath: process.env.CHROMIUM, args});
let failed = '';
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(html).href);
  await page.waitForFunction(() => ['running', 'error'].includes(document.getElementById('status').dataset.state),
    null, {timeout: 60000});
  const status = await page.evaluate(() => document.getElementById('status').textContent);
  if (await page.evaluate(() => document.getElementById('status').dataset.state) === 'error') {
    failed = `the page did not start: ${status}`;
  } else {
    const [first, last] = await page.evaluate(async () => {
      await cab.ready;
      cab.rate(0);
      const first = cab.state();
      return [first, cab.run(60)];
    });
    if (!(last.time >= first.time + 59)) failed = `the drive stopped at ${last.time} s`;
    else if (!(last.position > first.position + 10)) failed = `the train is still at ${last.position} m after a minute`;
    else if (errors.length) failed = `the page reported: ${errors.join('; ')}`;
    else console.log(`page: started, the train driven from ${first.position.toFixed(1)} m to ${last.position.toFixed(1)} m in a minute`);
  }
} finally {
  await browser.close();
}
if (failed) {
  console.error(failed);
  process.exit(1);
}
