// The drive page's track ahead in headless Chromium: each beacon ahead labelled by what it does
// (the route model's reading: "next stop Mill Lane 102400", "line speed 80"), no two overlapping.
//   CABSIM= CHROMIUM= SCENARIOS= OUT= node --test track_ahead.test.mjs
import {test, after} from 'node:test';
import assert from 'node:assert/strict';
import {launchBrowser, openDrivePage} from './browser.mjs';

let browser;
after(async () => { if (browser) await browser.close(); });

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('the track ahead labels each beacon by what it does, no two labels overlapping', async () => {
  browser = await launchBrowser();
  const page = await openDrivePage(browser, 'demo');
  // Near the first platform the demo's beacons stand a few metres apart.
  const labels = async () => {
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    return page.evaluate(() => JSON.parse(document.getElementById('track').dataset.labels || '[]'));
  };
  const drawn = await labels();
  const texts = drawn.map((l) => l.text);
  for (const want of ['next stop Mill Lane 102400', 'line speed 80', 'cab signalling, authority end 102430 (moved)'])
    assert.ok(texts.includes(want), `"${want}" not among ${JSON.stringify(texts)}`);
  for (let i = 0; i < drawn.length; i++)
    for (let j = i + 1; j < drawn.length; j++)
      assert.ok(!overlap(drawn[i], drawn[j]), `"${drawn[i].text}" overlaps "${drawn[j].text}"`);
});
