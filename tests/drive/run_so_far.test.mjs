// The drive page's "run so far" in headless Chromium: the report it opens stands at the moment the
// drive has reached, its cab showing that frame, not the start of the run.
//   CABSIM= CHROMIUM= SCENARIOS= OUT= node --test run_so_far.test.mjs
import {test, after} from 'node:test';
import assert from 'node:assert/strict';
import {launchBrowser, openDrivePage} from './browser.mjs';

let browser;
after(async () => { if (browser) await browser.close(); });

test('the run so far opens at the moment of the drive', async () => {
  browser = await launchBrowser();
  const page = await openDrivePage(browser, 'ato_stations');
  // Paused, then run by the page's own clock to a moment well into the run, at no whole second.
  const driven = await page.evaluate(() => cab.run(47.35));
  assert.ok(driven.time > 47, `at ${driven.time} s`);
  await page.click('#show-report');
  const frame = page.frameLocator('#report-frame');
  await frame.locator('#status[data-state="ok"]').waitFor({state: 'attached'});
  const report = await (await page.$('#report-frame')).contentFrame();
  const shown = await report.evaluate(() => ({hash: location.hash, ms: Number(document.getElementById('cab').dataset.ms),
    scrubber: Number(document.getElementById('scrubber').value)}));
  const ms = Math.round(driven.time * 1000);
  assert.equal(shown.ms, ms, `the report's cab stands at ${shown.ms} ms, the drive at ${ms} ms`);
  assert.equal(shown.scrubber, ms, 'the time line stands at the drive\'s moment');
  assert.equal(shown.hash, '#t=' + (ms / 1000), 'the report\'s address names the moment');
  assert.deepEqual(page.errors, []);
});
