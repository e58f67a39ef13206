// The report's cab, opened in headless Chromium at moments given in the address, must show at
// every widget the value that the full-channel CSV trace holds at that frame; and every channel
// that the library writes in the run must have a widget. The same checks run on a report whose
// channel table lacks a channel, on one whose change log has one wrong value and on one whose
// script breaks: each must fail, or the checks would prove nothing.
//   node report_cab.js <cabsim> <chromium> <scenario> <work dir>
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const [cabsim, chromium, scenario, work] = process.argv.slice(2);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const html = path.join(work, 'report.html');
const csvPath = path.join(work, 'trace.csv');
execFileSync(cabsim, ['--quiet', '--no-progress', scenario, '--html', html, '--csv', csvPath, '--channels', 'all']);

// The trace: one row per frame; channel columns are p<N>_... and s<N>_....
const lines = fs.readFileSync(csvPath, 'utf8').split('\n').filter(l => l.length);
const header = lines[0].split(',');
const col = name => header.indexOf(name);
const channelOf = name => {
  const m = /^([ps])(\d+)(_|$)/.exec(name);
  return m ? (m[1] === 'p' ? 'panel:' : 'sound:') + m[2] : null;
};
const channelCols = header.map((h, i) => [channelOf(h), i]).filter(([c]) => c);
const rows = lines.slice(1).map(l => l.split(','));
const T = col('time'), MODE = col('mode'), DOORS = col('doors_open'), DVS = col('dvs_stage'), WIPER = col('p80_wiper');
const dropCols = header.map((h, i) => [h, i]).filter(([h]) => /_drop$/.test(h)).map(([, i]) => i);

// The moments: well inside each situation, so that a frame's neighbours are in it too.
function middle(pred) {
  let best = null, start = -1;
  for (let i = 0; i <= rows.length; i++) {
    const on = i < rows.length && pred(rows[i], i);
    if (on && start < 0) start = i;
    if (!on && start >= 0) { if (best === null || i - start > best[1] - best[0]) best = [start, i]; start = -1; }
  }
  if (best === null) throw new Error('no frame for a moment');
  return rows[(best[0] + best[1]) >> 1][T];
}
const moments = {
  'overspeed intervention': middle(r => r[MODE] === '10'),
  'station, doors open': middle((r, i) => r[DOORS] === '1' && Number(r[T]) > 100),
  'vigilance warning': middle(r => Number(r[DVS]) >= 2),
  'rain, wiper running': (() => {
    for (let i = 1; i < rows.length; i++)
      if (rows[i][WIPER] !== rows[i - 1][WIPER] && dropCols.some(c => rows[i][c] === '1')) return rows[i][T];
    throw new Error('no frame with the wiper moving over drops');
  })(),
  'a chime just triggered': (() => {
    const c = col('s1_chime');
    const i = rows.findIndex((r, k) => k > 1000 && r[c] === '1');
    if (i < 0) throw new Error('no chime');
    return rows[i][T];
  })(),
};

const sandbox = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
function dom(file, t) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  try {
    return execFileSync(chromium, ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, ...sandbox,
      '--virtual-time-budget=3000', '--dump-dom', 'file://' + file + '#t=' + t],
      { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'ignore'], timeout: 120000 });
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}
// Every element with data-channel, with its data-value (attributes in any order).
function widgets(page) {
  const out = new Map();
  for (const m of page.matchAll(/<[a-z]+ [^>]*data-channel="([a-z]+:\d+)"[^>]*>/g)) {
    const v = /data-value="(-?\d+)"/.exec(m[0]);
    out.set(m[1], v ? v[1] : null);
  }
  return out;
}
function statusOf(page) {
  const m = /<div id="status"[^>]*>[^<]*/.exec(page);
  return m ? m[0] : '';
}

// What must match at one moment; returns the faults found.
function check(file, name, t) {
  const page = dom(file, t);
  const faults = [];
  if (!/data-state="ok"/.test(statusOf(page))) faults.push(name + ': the page did not load: ' + statusOf(page));
  const shown = /id="cab"[^>]*data-ms="(\d+)"/.exec(page);
  if (!shown || Number(shown[1]) !== Math.round(Number(t) * 1000)) faults.push(name + ': the cab is not at ' + t + ' s');
  const w = widgets(page);
  const row = rows.find(r => r[T] === t);
  for (const [channel, i] of channelCols) {
    if (!w.has(channel)) continue;
    if (w.get(channel) !== row[i]) faults.push(name + ' (' + t + ' s): ' + channel + ' shows ' + w.get(channel) + ', the trace holds ' + row[i]);
  }
  // Every channel the library writes in this run (any value but the idle one) has a widget.
  for (const [channel, i] of channelCols) {
    const idle = channel.startsWith('sound:') ? '-10000' : '0';
    if (!w.has(channel) && rows.some(r => r[i] !== idle))
      faults.push(name + ': ' + channel + ' (' + header[i] + ') is written by the library but has no widget');
  }
  if (w.size < 50) faults.push(name + ': only ' + w.size + ' widgets');
  return faults;
}

let faults = [];
for (const [name, t] of Object.entries(moments)) {
  const f = check(html, name, t);
  console.log((f.length ? 'FAIL ' : 'ok   ') + name + ' at ' + t + ' s');
  faults = faults.concat(f);
}

// The checks must catch a missing widget and a wrong value.
const page = fs.readFileSync(html, 'utf8');
const noLamp = page.replace(/\{"id":"panel:45",[^}]*\},/, '');
if (noLamp === page) faults.push('could not remove panel 45 from the channel table');
fs.writeFileSync(path.join(work, 'no_lamp.html'), noLamp);
const t0 = moments['overspeed intervention'];
const missed = check(path.join(work, 'no_lamp.html'), 'without panel 45', t0);
if (!missed.some(f => f.includes('panel:45') && f.includes('no widget'))) faults.push('a channel without a widget went unnoticed');
// The last change of the mode panel (21) before the moment, given a value it never shows.
const json = JSON.parse(/<script id="run-data" type="application\/json">(.*?)<\/script>/s.exec(page)[1]);
let acc = 0, kAt = -1;
for (let i = 0; i < json.changes.dt.length; i++) {
  acc += json.changes.dt[i];
  if (json.changes.slot[i] === 21 && acc <= Number(t0) * 1000) kAt = i;
}
if (kAt < 0) faults.push('no mode change before ' + t0);
else {
  json.changes.value[kAt] = 77;
  const bad = page.replace(/(<script id="run-data" type="application\/json">)(.*?)(<\/script>)/s, (m, a, b, c) => a + JSON.stringify(json) + c);
  fs.writeFileSync(path.join(work, 'wrong_value.html'), bad);
  const caught = check(path.join(work, 'wrong_value.html'), 'wrong mode value', t0);
  if (!caught.some(f => f.includes('panel:21 shows 77'))) faults.push('a wrong widget value went unnoticed');
}

// A script error must show as such, not as a cab that matches by luck.
const broken = page.replace('Cab.build($(', 'Cab.bulid($(');
fs.writeFileSync(path.join(work, 'broken.html'), broken);
if (broken === page || !/data-state="error"[^>]*>script error/.test(statusOf(dom(path.join(work, 'broken.html'), t0))))
  faults.push('a script error went unnoticed');

if (faults.length) {
  console.log(faults.slice(0, 30).join('\n'));
  process.exit(1);
}
console.log('every widget matches the trace at ' + Object.keys(moments).length + ' moments');
