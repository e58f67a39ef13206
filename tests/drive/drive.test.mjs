// The drive page in headless Chromium, driven through window.cab as a person would drive it:
// each test a short story on one of the committed scenarios, the script switched off.
//   CABSIM= LIBRARY= CHROMIUM= SCENARIOS= OUT= node --test drive.test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {env, launchBrowser, openDrivePage} from './browser.mjs';

const OUT = env('OUT');
let browser;

before(async () => {
  fs.mkdirSync(OUT, {recursive: true});
  browser = await launchBrowser();
});
after(async () => { if (browser) await browser.close(); });

const open = (scenario, extra) => openDrivePage(browser, scenario, extra);

// Runs in steps of `step` s until `cond(state)` holds (at most `limit` s); returns the state.
const until = (page, cond, limit, step = 0.1) => page.evaluate(([c, limit, step]) => {
  const holds = new Function('s', `return ${c};`);
  const end = cab.state().time + limit;
  let s = cab.state();
  while (!holds(s) && s.time < end) s = cab.run(step);
  return s;
}, [cond, limit, step]);

test('the self-test and the ready sequence lead to standby (mode 16)', async () => {
  const page = await open('startup');
  const seen = await page.evaluate(() => {
    const modes = [];
    const brakes = new Set();  // what the brake test commands
    const note = (s) => {
      if (modes[modes.length - 1] !== s.mode) modes.push(s.mode);
      if (s.mode === 3) brakes.add(s.brake);
    };
    note(cab.run(2));
    cab.down('testA').down('testB');  // keys 5 and 6 held together: brake test, then indicator test
    let s;
    for (let i = 0; i < 60; ++i) { s = cab.run(0.1); note(s); }
    cab.up('testB');
    cab.run(0.2);
    cab.up('testA');
    for (let i = 0; i < 300 && s.mode !== 5; ++i) { s = cab.run(0.1); note(s); }
    cab.run(2);
    cab.press('testB', 6);  // key 6 alone for six seconds, then seven more until standby
    for (let i = 0; i < 150; ++i) { s = cab.run(0.1); note(s); }
    return {modes, brakes: [...brakes], final: s.mode, panel21: s.panel[21], pointer: s.panel[11]};
  });
  // Standby at load, brake test, indicator test, restricted driving, key 6 held, released, standby.
  assert.deepEqual(seen.modes, [16, 3, 4, 5, 15, 5, 16]);
  assert.ok(seen.brakes.includes(9) && seen.brakes.includes(3), `brake test commands ${seen.brakes}`);
  assert.equal(seen.final, 16);
  assert.equal(seen.panel21, 16);
  assert.equal(seen.pointer, 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the ATO started at the first station stops within 0.5 m at the next', async () => {
  const page = await open('ato_stations');
  await page.evaluate(() => { cab.run(1); cab.press('atoSelect'); });
  // The doors close after the dwell at Harbour; the start-ready lamp (panel 33) lights.
  let s = await until(page, 's.panel[33] === 1 && !s.doorsOpen', 60);
  assert.equal(s.panel[33], 1, 'the ATO never became ready to start');
  s = await page.evaluate(() => { cab.run(1); cab.press('atoStart'); return cab.run(1); });
  assert.ok(s.panel[201] > 0, `ATO run phase ${s.panel[201]} after the start`);
  // Driving on: the vigilance warning (stage 2) is acknowledged as it comes, until Mill Lane.
  s = await page.evaluate(() => {
    let st = cab.state();
    let acks = 0;
    while (st.station < 2 && st.time < 600) {
      if (st.panel[200] === 2) { cab.press('dvsAck'); ++acks; }
      st = cab.run(0.5);
    }
    st.acks = acks;
    return st;
  });
  assert.equal(s.station, 2, `stopped at station ${s.station} by ${s.time} s`);
  assert.ok(s.doorsOpen);
  assert.ok(Math.abs(s.position - 102400) <= 0.5, `stop error ${(s.position - 102400).toFixed(3)} m`);
  assert.equal(s.speed, 0);
  // The run so far, as cabsim's report shows it: the stop at Mill Lane and the scenario's expectations.
  const report = await page.evaluate(() => cab.report());
  assert.match(report, /Mill Lane/);
  assert.match(report, /stop error/);
  assert.match(report, /no intervention/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

let overspeedPage;
test('an overspeed by hand trips the emergency brake, and key 3 at standstill releases it', async () => {
  const page = overspeedPage = await open('overspeed');
  await page.evaluate(() => { cab.run(2); cab.handle({power: 5}); });
  let s = await until(page, 's.speed > 78', 120);
  await page.evaluate(() => cab.handle({power: 0}));  // coasting into the reduction to 40 km/h
  s = await until(page, 's.mode === 10', 120);
  assert.equal(s.mode, 10, `no intervention by ${s.time} s at ${s.speed} km/h`);
  assert.equal(s.brake, 9);
  assert.equal(s.panel[25], 1, 'brake-intervention lamp');
  assert.equal(s.sound[2], 0, 'the warning loops');
  s = await until(page, 's.speed === 0', 120);
  const warning = (what) => page.evaluate((w) => cab.sounds().filter((e) => e.channel === 2 && e.what === w), what);
  assert.equal((await warning('loop')).length, 1, 'the warning tone loops from the trip on');
  assert.equal((await warning('stop')).length, 0);
  // The release key does nothing while the train still moves, and releases once it stands.
  s = await page.evaluate(() => { cab.run(1); cab.press('release'); return cab.run(1); });
  assert.notEqual(s.mode, 10, 'still in the intervention after key 3');
  assert.equal((await warning('stop')).length, 1, 'the warning tone stops with the release');
  assert.ok(s.brake < 9, `brake ${s.brake} after the release`);
  s = await page.evaluate(() => { cab.handle({power: 3}); return cab.run(10); });
  assert.ok(s.speed > 5, `the train moves on after the release (${s.speed} km/h)`);
  assert.deepEqual(page.errors, []);
});

test('the downloaded call log replays natively to the trace the page saw', async () => {
  const page = overspeedPage;
  assert.ok(page, 'needs the overspeed drive');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-calls')]);
  const calls = path.join(OUT, 'overspeed-drive.calls');
  await download.saveAs(calls);
  const own = path.join(OUT, 'overspeed-drive.page.trace');
  fs.writeFileSync(own, await page.evaluate(() => cab.trace()));
  const native = path.join(OUT, 'overspeed-drive.native.trace');
  execFileSync(env('CABSIM'), ['replay', calls, '--library', env('LIBRARY'), '-o', native]);
  const a = fs.readFileSync(own, 'utf8');
  const b = fs.readFileSync(native, 'utf8');
  const frames = a.split('\n').length - 1;
  assert.ok(frames > 3000, `only ${frames} frames`);
  assert.ok(a === b, `the native replay of ${calls} differs from the page's own trace ${own}`);
  await page.close();
});

test('a page whose engine cannot read the scenario says why in words', async () => {
  const good = path.join(OUT, 'three_stations-fault-source.html');
  execFileSync(env('CABSIM'), ['drive', path.join(env('SCENARIOS'), 'three_stations.toml'), '--html', good]);
  // The table goes in under another name, so the scenario's reader does not find it.
  const html = path.join(OUT, 'three_stations-fault.html');
  const text = fs.readFileSync(good, 'utf8');
  assert.ok(text.includes('"written":"three_stations.csv"'), 'the page carries the beacon table by its name');
  fs.writeFileSync(html, text.replace('"written":"three_stations.csv"', '"written":"elsewhere.csv"'));
  const page = await (await browser.newContext()).newPage();
  await page.goto('file://' + html);
  await page.waitForFunction(() => document.getElementById('status').dataset.state === 'error');
  const status = await page.evaluate(() => document.getElementById('status').textContent);
  assert.match(status, /cannot read \/scenario\/three_stations\.csv/);
  await page.close();
});

// Beacons and stations inline, from one table, and from two tables: the page reads what cabsim reads.
for (const scenario of ['ato_stations', 'three_stations', 'vigilance']) {
  test(`with the script kept, the page calls the library exactly as cabsim does (${scenario})`, async () => {
    const page = await open(scenario, ['--keep-script']);
    const log = await page.evaluate(() => { cab.run(120); return cab.callLog(); });
    const recorded = path.join(OUT, `${scenario}.calls`);
    execFileSync(env('CABSIM'), ['--quiet', '--no-progress', path.join(env('SCENARIOS'), `${scenario}.toml`),
      '--record', recorded]);
    const native = fs.readFileSync(recorded, 'utf8');
    const lines = log.split('\n').length - 1;
    assert.ok(lines > 7000, `only ${lines} calls`);
    assert.ok(native.startsWith(log), `the page's first ${lines} calls differ from ${recorded}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('the keyboard drives by the key map, and a binding changed on the page takes over', async () => {
  const page = await open('overspeed');
  await page.click('body');
  // Default map: Q one power notch up, 5 and 6 the test keys (held while down).
  await page.keyboard.press('q');
  await page.keyboard.down('6');
  let s = await page.evaluate(() => cab.run(0.5));
  assert.equal(s.driverPower, 1, 'Q: one power notch up');
  assert.deepEqual(s.held, [6], 'key 6 is held while its keyboard key is down');
  await page.keyboard.up('6');
  s = await page.evaluate(() => cab.run(0.5));
  assert.deepEqual(s.held, []);
  // Bind "power: one notch up" to Z on the key map; Q then does nothing.
  await page.click('#show-keys');
  await page.click('#keymap-table tr:has-text("power: one notch up") button');
  await page.keyboard.press('z');
  await page.click('#keymap-close');
  assert.equal((await page.evaluate(() => cab.keymap())).powerUp, 'KeyZ');
  await page.keyboard.press('q');
  await page.keyboard.press('z');
  s = await page.evaluate(() => cab.run(0.5));
  assert.equal(s.driverPower, 2, 'Z: one power notch up, Q unbound');
  assert.deepEqual(page.errors, []);
  await page.close();
});
