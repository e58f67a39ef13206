// What the page tests share: their settings from the environment, and Debian's Chromium started
// headless through playwright-core (which downloads no browser of its own).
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
