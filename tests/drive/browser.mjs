// What the page tests share: their settings from the environment, Debian's Chromium started
// headless through playwright-core (which downloads no browser of its own), and a drive page
// written by cabsim and opened in it.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {chromium} from 'playwright-core';

export const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};

export async function launchBrowser() {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  return chromium.launch({executablePath: env('CHROMIUM'), args});
}

// Writes the page for a scenario with cabsim drive into OUT and opens it in `browser`, paused:
// time moves by cab.run only. A page that says why it did not start fails with its words; the
// page's script errors are collected in page.errors.
export async function openDrivePage(browser, scenario, extra = []) {
  const out = env('OUT');
  fs.mkdirSync(out, {recursive: true});
  const html = path.join(out, `${scenario}${extra.length ? '-script' : ''}.html`);
  execFileSync(env('CABSIM'), ['drive', path.join(env('SCENARIOS'), `${scenario}.toml`), '--html', html, ...extra]);
  // A context of its own: a key map saved by one page is not seen by the next.
  const page = await (await browser.newContext({acceptDownloads: true})).newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('file://' + html);
  await page.waitForFunction(() => ['running', 'error'].includes(document.getElementById('status').dataset.state));
  const status = await page.evaluate(() => document.getElementById('status').textContent);
  if (await page.evaluate(() => document.getElementById('status').dataset.state) === 'error')
    throw new Error(`the page for ${scenario} did not start: ${status}`);
  await page.evaluate(async () => { await cab.ready; cab.rate(0); });
  page.errors = errors;
  return page;
}
