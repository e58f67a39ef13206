// A scenario is a file people share: every text in it (names, descriptions, stations, notes, table
// cells, file names) carries markup and script here, and the report, the sweep report and the
// drive page are opened in headless Chromium. Each page is opened twice: with its security policy switched off, so that
// the escaping alone must keep the text inert, and with it on, where the page must still work and
// its own script and style must not trip its policy.
//   CABSIM= LIBRARY= CHROMIUM= SCENARIOS= OUT= node --test hostile_pages.test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {env, launchBrowser} from './browser.mjs';

const OUT = env('OUT');
let browser;

before(async () => {
  fs.rmSync(OUT, {recursive: true, force: true});
  fs.mkdirSync(OUT, {recursive: true});
  browser = await launchBrowser();
});
after(async () => { if (browser) await browser.close(); });

// Markup that would run or show up if a text reached the page as anything but text: closing the
// elements it could sit in, script, an event handler, an element to find, the templates' markers
// and the two characters that end a line in a script.
// (Double quotes are kept out of the script: escaped, they would only make it a syntax error.)
const payload = (field) => `</title></script></style><script>pwn('${field}')</script>` +
  `<img src=x alt=${field} onerror=pwn(alt)><b class=pwned>${field}</b>` +
  '<!--@SCRIPT@--><!--@DATA@--><!--@CSP@--><!--DRIVE_TITLE-->/*DRIVE_SCRIPT*/ \u2028 \u2029 &amp; -->';
// A TOML basic string (JSON's escapes are TOML's) and a quoted CSV cell.
const toml = (s) => JSON.stringify(s);
const csv = (s) => `"${s.replaceAll('"', '""')}"`;

// The committed start-up scenario's train ([vehicle] up to [route]).
const TRAIN = (() => {
  const text = fs.readFileSync(path.join(env('SCENARIOS'), 'startup.toml'), 'utf8');
  return text.slice(text.indexOf('[vehicle]'), text.indexOf('[route]'));
})();

// The file name carries markup too; a name may not hold a '/'.
const FILE_STEM = '<img src=x onerror=pwn(1)><b class=pwned>file<b>';

// Writes a scenario with payloads in every text, the stations in a table (`tables`) or in the TOML.
function hostileScenario(dir, tables) {
  fs.mkdirSync(dir, {recursive: true});
  const stations = tables ? '' :
    `[[route.station]]\nname = ${toml(payload('station'))}\nstop = 1050.0\ndwell = 5\n`;
  if (tables) {
    fs.writeFileSync(path.join(dir, `${FILE_STEM}.stations.csv`),
      `name,stop,dwell,doors,window,pass\n${csv(payload('station-table'))},1050,5,left,,\n`);
    fs.writeFileSync(path.join(dir, `${FILE_STEM}.beacons.csv`),
      `position,type,signal,to,data,note\n1000,11,,,40,${csv(payload('beacon-table-note'))}\n`);
  }
  const text = `name = ${toml(payload('name'))}
description = ${toml(payload('description'))}

[run]
start_position = 1000.0
end_time = 20

${TRAIN}
[route]
signal = 6
${tables ? `beacons = ${toml(FILE_STEM + '.beacons.csv')}\nstations = ${toml(FILE_STEM + '.stations.csv')}\n` : ''}
${stations}
${tables ? '' : `[[route.beacon]]\nat = 1000.0\ntype = 11\ndata = 40\nnote = ${toml(payload('beacon-note'))}\n`}
[driver]
brake = 8

[[driver.action]]
time = 1
brake = 0
note = ${toml(payload('action-note'))}
`;
  const file = path.join(dir, `${FILE_STEM}.toml`);
  fs.writeFileSync(file, text);
  return file;
}

// Opens `file` in a fresh context; `watch` is set up in every frame before the page's own script.
async function open(file, policy) {
  const context = await browser.newContext({bypassCSP: !policy, acceptDownloads: true});
  await context.addInitScript(() => {
    window.pwned = [];
    window.pwn = (what) => window.pwned.push(String(what));
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
      (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI} ${e.sample}`));
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('file://' + file);
  page.errors = errors;
  return page;
}

// What a frame shows of the payloads: what ran, what markup appeared, what the policy refused.
const inspect = (frame) => frame.evaluate(() => ({
  pwned: window.pwned,
  violations: window.violations,
  injected: document.querySelectorAll('.pwned, img[src="x"]').length,
  title: document.title,
  // The text the page shows: its text nodes, those of script and style aside.
  text: (() => {
    const parts = [];
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (walk.nextNode()) if (!['SCRIPT', 'STYLE'].includes(walk.currentNode.parentNode.nodeName)) parts.push(walk.currentNode.data);
    return parts.join('\n');
  })(),
}));

function assertInert(seen, where, policy) {
  assert.deepEqual(seen.pwned, [], `${where}: payload ran`);
  assert.equal(seen.injected, 0, `${where}: payload became markup`);
  // With the policy on, nothing is refused: the page's own script and style are all allowed.
  if (policy) assert.deepEqual(seen.violations, [], `${where}: the policy refused something`);
}

for (const policy of [false, true]) {
  const mode = policy ? 'with its policy' : 'with its policy off';

  test(`the report keeps every scenario and table text inert, ${mode}`, async () => {
    for (const tables of [false, true]) {
      const dir = path.join(OUT, `report-${tables ? 'tables' : 'toml'}-${policy}`);
      const scenario = hostileScenario(dir, tables);
      const html = path.join(dir, 'report.html');
      execFileSync(env('CABSIM'), ['run', scenario, '--library', env('LIBRARY'), '--html', html, '--quiet',
        '--no-progress']);
      const page = await open(html, policy);
      const where = `report (${tables ? 'tables' : 'TOML'})`;
      assertInert(await inspect(page.mainFrame()), where, policy);
      await page.waitForFunction(() => document.getElementById('title').textContent !== '', null, {timeout: 10000});
      const seen = await inspect(page.mainFrame());
      assertInert(seen, where, policy);
      assert.equal(seen.title, payload('name') + ' - cabsim report');
      assert.ok(seen.text.includes(payload('description')), 'the description is shown as it is written');
      assert.ok(seen.text.includes(payload(tables ? 'station-table' : 'station')), 'the station is shown as text');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  });

  test(`the sweep report keeps every scenario and table text inert, ${mode}`, async () => {
    for (const tables of [false, true]) {
      const dir = path.join(OUT, `sweep-${tables ? 'tables' : 'toml'}-${policy}`);
      const where = `sweep report (${tables ? 'tables' : 'TOML'})`;
      const scenario = hostileScenario(dir, tables);
      // One field, two points: a line whose legend names the chosen metric, a station's figure.
      const out = path.join(dir, 'sweep');
      try {
        execFileSync(env('CABSIM'), ['sweep', scenario, '--library', env('LIBRARY'), '--no-progress', '--out', out,
          '--vary', 'vehicle.emergency_decel=1..1.2:2'], {stdio: 'pipe'});
      } catch (e) {
        if (e.status !== 1) throw e;  // 1: the short run misses its station, as it may
      }
      const page = await open(path.join(out, 'sweep.html'), policy);
      await page.waitForFunction(() => document.getElementById('status').dataset.state !== 'pending', null, {timeout: 10000});
      const station = payload(tables ? 'station-table' : 'station');
      await page.selectOption('#metric', 'stop_error:' + station);
      const seen = await inspect(page.mainFrame());
      assertInert(seen, where, policy);
      assert.equal(await page.evaluate(() => document.getElementById('status').dataset.state), 'ready', page.errors.join('\n'));
      assert.equal(seen.title, payload('name') + ' - cabsim sweep');
      assert.equal(await page.textContent('#legend'), `stop error at ${station} spread over the stations every expectation holds `,
        'the legend names the station as text');
      assert.ok(seen.text.includes(FILE_STEM), 'the commands show the file name as text');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  });

  test(`the drive page and its report keep every scenario and table text inert, ${mode}`, async () => {
    for (const tables of [false, true]) {
      const dir = path.join(OUT, `drive-${tables ? 'tables' : 'toml'}-${policy}`);
      const where = `drive page (${tables ? 'tables' : 'TOML'})`;
      const scenario = hostileScenario(dir, tables);
      const html = path.join(dir, 'drive.html');
      execFileSync(env('CABSIM'), ['drive', scenario, '--html', html]);
      const page = await open(html, policy);
      assertInert(await inspect(page.mainFrame()), where, policy);
      await page.waitForFunction(() => typeof window.cab?.run === 'function', null, {timeout: 10000});
      const s = await page.evaluate(async () => { await cab.ready; cab.rate(0); return cab.run(2); });
      assert.ok(s.time >= 2, `the engine runs (time ${s.time})`);
      let seen = await inspect(page.mainFrame());
      assertInert(seen, where, policy);
      assert.equal(seen.title, 'Drive: ' + payload('name'));
      // The run so far, in its own frame.
      await page.click('#show-report');
      const frame = page.frameLocator('#report-frame');
      await frame.locator('#title').filter({hasText: 'pwned'}).waitFor({timeout: 10000});
      const report = page.frames().find((f) => f !== page.mainFrame());
      seen = await inspect(report);
      assertInert(seen, `report of the ${where}`, policy);
      assert.equal(seen.title, payload('name') + ' - cabsim report');
      assert.ok(seen.text.includes(payload(tables ? 'station-table' : 'station')), 'the station is shown as text');
      // The page itself still works after the report: nothing it did tripped its own policy.
      assertInert(await inspect(page.mainFrame()), `${where} after the report`, policy);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  });
}
