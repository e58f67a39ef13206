// The report's charts in headless Chromium, against the run's CSV trace: what the legends say at a
// moment given in the address, what each beacon's label says it did, and the authority end drawn.
//   CABSIM= CHROMIUM= SCENARIOS= OUT= node --test report_chart.test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {env, launchBrowser} from '../drive/browser.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { if (browser) await browser.close(); });

// Runs a committed scenario into a report and its trace; the trace as rows of numbers by column.
function run(scenario) {
  const out = path.join(env('OUT'), scenario);
  fs.mkdirSync(out, {recursive: true});
  const html = path.join(out, 'report.html'), csv = path.join(out, 'trace.csv');
  execFileSync(env('CABSIM'), ['--quiet', '--no-progress', path.join(env('SCENARIOS'), `${scenario}.toml`),
    '--html', html, '--csv', csv, '--channels', 'panel:21']);
  const [head, ...lines] = fs.readFileSync(csv, 'utf8').trim().split('\n');
  const cols = head.split(',');
  const rows = lines.map((l) => Object.fromEntries(l.split(',').map((v, i) => [cols[i], v === '' ? null : Number(v)])));
  return {html, rows, at: (t) => rows.find((r) => Math.abs(r.time - t) < 1e-6)};
}

async function open(html, t) {
  const page = await browser.newPage({viewport: {width: 1400, height: 1000}});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`file://${html}#t=${t}`);
  await page.waitForFunction(() => document.getElementById('status').dataset.state === 'ok');
  page.errors = errors;
  return page;
}

// Every chart's legend: its title and each series' label and value.
const legends = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.uplot')).map((u) => ({
  title: (u.querySelector('.u-title') || {}).textContent,
  values: Object.fromEntries(Array.from(u.querySelectorAll('.u-legend .u-series')).map((s) =>
    [s.querySelector('.u-label').textContent, s.querySelector('.u-value').textContent])),
})));

test('every legend tells the values at the moment of the time line', async () => {
  // At 240 s the demo's train has stood for seconds: the chart's last point lies well before.
  const r = run('demo');
  const t = 240;
  const row = r.at(t);
  const page = await open(r.html, t);
  const shown = await legends(page);
  const chart = (title) => shown.find((c) => c.title.startsWith(title)).values;
  for (const c of shown.filter((c) => c.values['time s'] !== undefined))
    assert.equal(c.values['time s'], t.toFixed(2), `${c.title}: time`);
  const speedNear = (what, v) => assert.ok(Math.abs(Number(v) - row.speed) <= 0.1, `${what}: ${v}, the trace ${row.speed}`);
  speedNear('speed over time', chart('Speed over time').speed);
  speedNear('speed over distance', chart('Speed over distance').speed);
  assert.ok(Math.abs(Number(chart('Speed over distance')['position m']) - row.position) <= 0.1, 'position');
  assert.equal(chart('Speed over time').permitted, row.permitted === null ? '-' : row.permitted.toFixed(0));
  const notches = chart('Notches');
  assert.equal(Number(notches['brake returned']), row.brake);
  assert.equal(Number(notches['power returned']), row.power);
  assert.equal(chart('Mode').mode.split(' ')[0], String(row.p21_mode), 'panel 21');
  assert.deepEqual(page.errors, []);
  await page.close();
});

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('each beacon read is labelled by what it did, the authority end in force is drawn, and the hover says what the beacon did', async () => {
  // ato_stations: the first authority is aimed at 102620, inside a correction window, and ends at 102430.
  const r = run('ato_stations');
  const page = await open(r.html, 0);
  const {drawn, read, box} = await page.evaluate(() => {
    const root = document.querySelector('#chart-distance .uplot');
    const data = JSON.parse(document.getElementById('run-data').textContent);
    const canvas = root.querySelector('canvas').getBoundingClientRect();
    return {drawn: JSON.parse(root.dataset.labels), read: data.results.beaconsRead, box: {x: canvas.left, y: canvas.top}};
  });
  const texts = drawn.map((l) => l.text);
  for (let i = 0; i < drawn.length; i++)
    for (let j = i + 1; j < drawn.length; j++)
      assert.ok(!overlap(drawn[i], drawn[j]), `"${drawn[i].text}" overlaps "${drawn[j].text}"`);
  assert.ok(texts.includes('authority end 102430'), `the corrected authority end is not drawn: ${JSON.stringify(texts)}`);
  assert.ok(!texts.includes('authority end 102620'), 'the authority end is drawn where the beacon aimed it');
  const labels = read.map((b) => b.label);
  for (const want of ['next stop Mill Lane 102400', 'next stop Cathedral 104180', 'next section 104205', 'line speed 60 from 103500'])
    assert.ok(labels.includes(want), `no beacon labelled "${want}": ${JSON.stringify(labels)}`);
  const beaconTexts = texts.filter((t) => labels.includes(t));
  assert.ok(beaconTexts.length >= 4, `only ${JSON.stringify(beaconTexts)} of the beacons' labels drawn`);
  // Over a labelled beacon's line the hover text is what that beacon did, as the table says.
  const label = drawn.find((l) => l.text === 'next section 104205');
  assert.ok(label, `"next section 104205" not drawn: ${JSON.stringify(texts)}`);
  await page.mouse.move(box.x + label.left - 3, box.y + 200);
  await page.waitForFunction(() => !document.getElementById('beacon-tip').hidden);
  const tip = await page.evaluate(() => document.getElementById('beacon-tip').textContent);
  const section = read.find((b) => b.label === 'next section 104205');
  assert.ok(tip.includes(section.reading), `the hover says "${tip}"`);
  assert.match(tip, /read at [0-9.]+ s/);
  assert.deepEqual(page.errors, []);
  await page.close();
});
