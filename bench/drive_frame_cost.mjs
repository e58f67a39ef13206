// The drive page's work per animation frame, engine included, in headless Chromium at its own
// 60 frames per second: the page runs the ATO scenario with its script for a while at each rate,
// and reports what its performance.now() measured around each frame (window.cab.frameCost()).
//   node bench/drive_frame_cost.mjs <cabsim> [seconds per rate]
// playwright-core comes from tests/drive/node_modules (scripts/setup).
import {createRequire} from 'node:module';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(new URL('../tests/drive/', import.meta.url));
const {chromium} = require('playwright-core');
const [cabsim, secondsArg] = process.argv.slice(2);
if (!cabsim) {
  console.error('usage: node bench/drive_frame_cost.mjs <cabsim> [seconds per rate]');
  process.exit(2);
}
const seconds = Number(secondsArg || 10);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'drive-bench-'));
const html = path.join(dir, 'ato_stations.html');
const scenario = new URL('../scenarios/ato_stations.toml', import.meta.url).pathname;
execFileSync(cabsim, ['drive', scenario, '--html', html, '--keep-script']);
console.log(`page: ${(fs.statSync(html).size / 1e6).toFixed(2)} MB`);

const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args});
for (const rate of [1, 5]) {
  const page = await browser.newPage({viewport: {width: 1280, height: 1000}});
  await page.goto('file://' + html);
  await page.waitForFunction(() => window.cab !== undefined);
  await page.evaluate(async (r) => { await cab.ready; cab.rate(r); }, rate);
  await page.waitForTimeout(seconds * 1000);
  const c = await page.evaluate(() => Object.assign(cab.frameCost(), {t: cab.state().time}));
  const f = (v) => v.toFixed(3);
  const line = (s) => `mean ${f(s.mean)}, median ${f(s.median)}, p95 ${f(s.p95)}, p99 ${f(s.p99)}, max ${f(s.max)}`;
  console.log(`${rate}x: ${c.frames} frames over ${c.t.toFixed(1)} s of host time; ms per frame: ${line(c)}`);
  console.log(`    of which the engine: ${line(c.engine)}`);
  await page.close();
}
await browser.close();
fs.rmSync(dir, {recursive: true});
