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
