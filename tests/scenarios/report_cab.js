// The report's cab, opened in headless Chromium at moments given in the address, must show at
// every widget the value that the full-channel CSV trace holds at that frame, and draw it as a
// person sees it: a lamp lit for 1, a digit's figure, the permitted-speed mark and the speed
// needle at their angles, a sound's state in words, a bar's lit segments; and every channel that
// the library writes in the run must have a widget. The same checks run on a report whose channel
// table lacks a channel, on one whose change log has one wrong value, on one whose drawing is
// wrong (lamps inverted, digits one too high, the mark turned, sound states swapped) and on one
// whose script breaks: each must fail, or the checks would prove nothing.
//   node report_cab.js <cabsim> <chromium> <scenario> <work dir>
'use strict';
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [cabsim, chromium, scenario, work] = process.argv.slice(2);
fs.rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
fs.mkdirSync(work, { recursive: true });
const html = path.join(work, 'report.html');
const csvPath = path.join(work, 'trace.csv');
const changesPath = path.join(work, 'changes.csv');
execFileSync(cabsim, ['--quiet', '--no-progress', scenario, '--html', html, '--csv', csvPath, '--channels', 'all',
  '--changes', changesPath]);

// The trace: one row per frame; channel columns are p<N>_... and s<N>_....
const lines = fs.readFileSync(csvPath, 'utf8').split('\n').filter(l => l.length);
const header = lines[0].split(',');
const col = name => header.indexOf(name);
const channelOf = name => {
  const m = /^([ps])(\d+)(_|$)/.exec(name);
  return m ? (m[1] === 'p' ? 'panel:' : 'sound:') + m[2] : null;
};
const channelCols = header.map((h, i) => [channelOf(h), i]).filter(([c]) => c);
// The first columns of every row; a whole row only where a moment is checked.
const BASIC = header.indexOf('p0');
const rows = lines.slice(1).map(l => l.split(',', BASIC));
const T = col('time'), MODE = col('mode'), DOORS = col('doors_open'), DVS = col('dvs_stage');
const rowAt = t => {
  const i = rows.findIndex(r => r[T] === t);
  return i < 0 ? null : lines[i + 1].split(',');
};
// The change log: which channels the library wrote, and when.
const changes = fs.readFileSync(changesPath, 'utf8').split('\n').slice(1).filter(l => l.length).map(l => l.split(','));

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
  // The wiper moves at a frame while a drop lies on a cell.
  'rain, wiper running': (() => {
    const drops = new Set();
    for (const [t, , channel, name, , v] of changes) {
      if (/_drop$/.test(name)) v === '1' ? drops.add(channel) : drops.delete(channel);
      if (name === 'p80_wiper' && drops.size > 2) return t;
    }
    throw new Error('no frame with the wiper moving over drops');
  })(),
  'a chime just triggered': (() => {
    const c = changes.find(([t, , channel, , , v]) => channel === 'sound:1' && v === '1' && Number(t) > 15);
    if (!c) throw new Error('no chime');
    return c[0];
  })(),
};

// One headless Chromium for every check, driven over its DevTools pipe (fds 3 and 4, messages
// ending in NUL): a page is opened at an address and read back once it has loaded.
const written = new Set(changes.map(c => c[2]));
if (written.size < 50) throw new Error('only ' + written.size + ' channels changed');

const sandbox = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
const profile = fs.mkdtempSync(path.join(work, 'profile-'));
const browser = spawn(chromium, ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, ...sandbox, '--remote-debugging-pipe',
  'about:blank'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
let inbox = '', lastId = 0;
const replies = new Map();
browser.stdio[4].on('data', chunk => {
  inbox += chunk;
  for (let end; (end = inbox.indexOf('\0')) >= 0;) {
    const m = JSON.parse(inbox.slice(0, end));
    inbox = inbox.slice(end + 1);
    if (m.id && replies.has(m.id)) { replies.get(m.id)(m); replies.delete(m.id); }
  }
});
const send = (method, params, sessionId) => new Promise((resolve, reject) => {
  const id = ++lastId;
  replies.set(id, m => (m.error ? reject(new Error(method + ': ' + m.error.message)) : resolve(m.result)));
  browser.stdio[3].write(JSON.stringify({ id, method, params: params || {}, sessionId }) + '\0');
});
let session = null;
async function open(url) {
  if (!session) {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    session = (await send('Target.attachToTarget', { targetId, flatten: true })).sessionId;
    await send('Page.enable', {}, session);
  }
  // Through an empty page, so that every address is a new document and not a move within one.
  await go('about:blank');
  await go(url);
  return read();
}
async function go(url) {
  await send('Page.navigate', { url }, session);
  // Until the page at that address has run its scripts.
  for (let tries = 0; ; tries++) {
    const r = await send('Runtime.evaluate', {
      returnByValue: true,
      expression: `document.readyState === 'complete' && location.href.split('#')[0] === ${JSON.stringify(url.split('#')[0])}`,
    }, session).catch(() => ({ result: { value: false } }));
    if (r.result.value) break;
    if (tries > 3000) throw new Error('the page at ' + url + ' did not load within a minute');
    await new Promise(done => setTimeout(done, 20));
  }
}
// The page as the checks see it: the status, the cab's moment and every widget.
async function read() {
  const r = await send('Runtime.evaluate', {
    returnByValue: true, awaitPromise: true,
    expression: `new Promise(done => requestAnimationFrame(() => done({
      status: (document.getElementById('status') || {}).outerHTML || '',
      ms: document.getElementById('cab') ? document.getElementById('cab').dataset.ms : null,
      hash: location.hash,
      widgets: Array.from(document.querySelectorAll('[data-channel]')).map(e => [e.dataset.channel, e.dataset.value === undefined ? null : e.dataset.value]),
      drawn: Array.from(document.querySelectorAll('[data-channel]')).map(e => [e.dataset.channel, (${drawnOf.toString()})(e)]),
    })))`,
  }, session);
  return r.result.value;
}
async function setHash(t) {
  await send('Runtime.evaluate', {
    awaitPromise: true,
    expression: `new Promise(done => { addEventListener('hashchange', () => setTimeout(done, 0), { once: true }); location.hash = '#t=${t}'; })`,
  }, session);
  return read();
}

const statusOf = page => page.status;

// What a widget shows, read from what is drawn (runs in the page): whether a lamp is lit, the
// text in a figure or a state, how many segments or pips are lit, the angle of a mark or needle.
function drawnOf(e) {
  const text = sel => { const x = e.querySelector(sel); return x ? x.textContent : null; };
  const angle = sel => {
    const x = e.querySelector(sel);
    if (!x || x.style.display === 'none' || getComputedStyle(x).display === 'none') return null;
    const m = /rotate\(([-0-9.e]+)\)/.exec(x.getAttribute('transform') || '');
    return m ? Number(m[1]) : 0;
  };
  const lit = sel => e.querySelectorAll(sel + '.on').length;
  const c = e.classList;
  if (c.contains('w-lamp') || c.contains('w-drop')) return { kind: 'lamp', lit: c.contains('on') };
  if (c.contains('w-digit')) return { kind: 'digit', text: text('.digit') };
  if (c.contains('w-pointer')) return { kind: 'pointer', mark: angle('.permit-mark'), needle: angle('.needle'), text: text('.dial-permit') };
  if (c.contains('w-sound')) return { kind: 'sound', text: text('.sound-state') };
  if (c.contains('w-bar')) return { kind: 'bar', lit: lit('.segs i') };
  if (c.contains('w-stage')) return { kind: 'stage', lit: lit('.pips i') };
  if (c.contains('w-wiper')) return { kind: 'wiper', text: text('.w-text') };
  if (e.querySelector('.code')) return { kind: 'named', text: text('.code') };
  return { kind: 'number', text: text('.num') };
}

// How a person must see the value v of a channel, by the kind of its widget: null when right,
// else what is wrong. `speed` is the train's speed at that frame, for the needle.
const dialAngle = kmh => Math.max(0, Math.min(140, kmh)) / 140 * 270 - 135;
const SOUND_STATES = new Map([[1, 'played once'], [0, 'looping'], [-10000, 'stopped'], [2, 'idle']]);
function wrongDrawing(d, v, speed) {
  const near = (a, b) => a !== null && Math.abs(a - b) < 0.05;
  switch (d.kind) {
    case 'lamp': return d.lit === (v === 1) ? null : (d.lit ? 'lit' : 'dark') + ' for ' + v;
    case 'digit': {
      const want = v >= 0 && v <= 9 ? String(v) : '\u00a0';
      return d.text === want ? null : 'the digit reads "' + d.text + '" for ' + v;
    }
    case 'pointer': {
      const shown = v > 0 && v < 140;
      if (shown && !near(d.mark, dialAngle(135 - v))) return 'the permitted mark stands at ' + d.mark + ' degrees for ' + v;
      if (!shown && d.mark !== null) return 'the permitted mark is shown for ' + v;
      if (shown && d.text !== 'permitted ' + (135 - v)) return 'the dial reads "' + d.text + '" for ' + v;
      if (!near(d.needle, dialAngle(Math.abs(speed)))) return 'the needle stands at ' + d.needle + ' degrees at ' + speed + ' km/h';
      return null;
    }
    case 'sound': {
      const want = SOUND_STATES.has(v) ? SOUND_STATES.get(v) : String(v);
      return d.text === want ? null : 'the sound reads "' + d.text + '" for ' + v;
    }
    case 'bar': return d.lit === Math.max(0, Math.min(16, v)) ? null : d.lit + ' segments lit for ' + v;
    case 'stage': return d.lit === Math.max(0, Math.min(4, v)) ? null : d.lit + ' pips lit for ' + v;
    case 'wiper': return d.text === 'wiper ' + v ? null : 'the wiper reads "' + d.text + '" for ' + v;
    default: return d.text === String(v) ? null : 'it reads "' + d.text + '" for ' + v;
  }
}

// What must match at one moment, for a page opened there (or moved there through its address).
function check(page, name, t) {
  const faults = [];
  if (!/data-state="ok"/.test(statusOf(page))) faults.push(name + ': the page did not load: ' + statusOf(page));
  if (Number(page.ms) !== Math.round(Number(t) * 1000)) faults.push(name + ': the cab is at ' + page.ms + ' ms, not ' + t + ' s');
  const w = new Map(page.widgets);
  if (w.size !== page.widgets.length) faults.push(name + ': two widgets for one channel');
  const row = rowAt(t);
  if (!row) return [name + ': no frame at ' + t + ' s in the trace'];
  const drawn = new Map(page.drawn);
  const speed = Number(row[col('speed')]);
  for (const [channel, i] of channelCols) {
    if (!w.has(channel)) continue;
    if (w.get(channel) !== row[i]) faults.push(name + ' (' + t + ' s): ' + channel + ' shows ' + w.get(channel) + ', the trace holds ' + row[i]);
    const wrong = wrongDrawing(drawn.get(channel), Number(row[i]), speed);
    if (wrong) faults.push(name + ' (' + t + ' s): ' + channel + ' is drawn wrong: ' + wrong);
  }
  // Each kind of drawing is checked at least once over the moments (see main).
  for (const [, d] of page.drawn) kindsSeen.add(d.kind);
  // Every channel the library writes in this run has a widget.
  for (const channel of written)
    if (!w.has(channel)) faults.push(name + ': ' + channel + ' is written by the library but has no widget');
  if (w.size < 50) faults.push(name + ': only ' + w.size + ' widgets');
  return faults;
}

const kindsSeen = new Set();
async function main() {
let faults = [];
for (const [name, t] of Object.entries(moments)) {
  const f = check(await open('file://' + html + '#t=' + t), name, t);
  console.log((f.length ? 'FAIL ' : 'ok   ') + name + ' at ' + t + ' s');
  faults = faults.concat(f);
}
for (const kind of ['lamp', 'digit', 'pointer', 'sound', 'bar', 'stage', 'wiper', 'named', 'number'])
  if (!kindsSeen.has(kind)) faults.push('no widget drawn as ' + kind + ' was checked');
// The address moves the cab of an open report too, and the time line writes it back.
{
  const t = moments['overspeed intervention'];
  const page = await setHash(t);
  faults = faults.concat(check(page, 'moved there by the address', t));
  const t2 = moments['a chime just triggered'];
  const page2 = await send('Runtime.evaluate', {
    returnByValue: true,
    expression: `(() => { const s = document.getElementById('scrubber'); s.value = '${Math.round(Number(t2) * 1000)}'; s.dispatchEvent(new Event('input')); return location.hash; })()`,
  }, session);
  if (page2.result.value !== '#t=' + Number(t2)) faults.push('the address did not follow the time line: ' + page2.result.value);
}

// The checks must catch a missing widget and a wrong value.
const page = fs.readFileSync(html, 'utf8');
const noLamp = page.replace(/\{"id":"panel:45",[^}]*\},/, '');
if (noLamp === page) faults.push('could not remove panel 45 from the channel table');
fs.writeFileSync(path.join(work, 'no_lamp.html'), noLamp);
const t0 = moments['overspeed intervention'];
const missed = check(await open('file://' + path.join(work, 'no_lamp.html') + '#t=' + t0), 'without panel 45', t0);
if (!missed.some(f => f.includes('panel:45') && f.includes('no widget'))) faults.push('a channel without a widget went unnoticed');
// The last change of the mode panel (21) before the moment, given a value it never shows.
const json = JSON.parse(/<script id="run-data" type="application\/json">(.*?)<\/script>/s.exec(page)[1]);
// Every beacon the train read is a row of the "Beacons read" table, with what the cab made of it.
{
  await open('file://' + html + '#t=0');
  const r = await send('Runtime.evaluate', {
    returnByValue: true,
    expression: `(() => {
      const h = Array.from(document.querySelectorAll('h2')).find(e => e.textContent === 'Beacons read');
      const t = h && h.nextElementSibling;
      return t ? Array.from(t.querySelectorAll('tr')).slice(1).map(tr => tr.cells[6].textContent) : null;
    })()`,
  }, session);
  const want = json.results.beaconsRead;
  const rows = r.result.value;
  if (!want.length) faults.push('the demo read no beacon');
  else if (!rows || rows.length !== want.length) faults.push('the beacons-read table has ' + (rows ? rows.length : 'no') + ' rows for ' + want.length + ' beacons');
  else if (rows.some(x => !x)) faults.push('a beacon read shows nothing the cab made of it');
}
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
  const caught = check(await open('file://' + path.join(work, 'wrong_value.html') + '#t=' + t0), 'wrong mode value', t0);
  if (!caught.some(f => f.includes('panel:21 shows 77'))) faults.push('a wrong widget value went unnoticed');
}

// Drawing faults the values alone cannot show: every lamp inverted, every digit one too high,
// the permitted mark turned, the sound states swapped. (The edited script no longer has the
// hash the page's policy allows: the policy goes with the edit.)
{
  const plants = [
    ['lamps inverted', "set(v) { e.classList.toggle('on', v === 1); }", "set(v) { e.classList.toggle('on', v !== 1); }", /is drawn wrong: (lit|dark) for/],
    ['digits one too high', "d.textContent = blank ? '\\u00a0' : String(v);", "d.textContent = blank ? '\\u00a0' : String(v + 1);", /is drawn wrong: the digit reads/],
    ['the mark turned', "permit.setAttribute('transform', rot(135 - v));", "permit.setAttribute('transform', rot(136 - v));", /is drawn wrong: the permitted mark stands/],
    ['sound states swapped', "state.textContent = v === 1 ? 'played once' : v === 0 ? 'looping'", "state.textContent = v === 1 ? 'looping' : v === 0 ? 'played once'", /is drawn wrong: the sound reads/],
  ];
  for (const [what, from, to, expected] of plants) {
    const planted = page.replace(from, to).replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '');
    if (!page.includes(from)) { faults.push('could not plant ' + what + ': the page has no ' + from); continue; }
    const file = path.join(work, 'planted_' + what.replace(/ /g, '_') + '.html');
    fs.writeFileSync(file, planted);
    // Moment by moment, until the fault shows (each shows at one moment or more).
    let caught = [];
    for (const [, t] of Object.entries(moments)) {
      caught = caught.concat(check(await open('file://' + file + '#t=' + t), what, t));
      if (caught.some(f => expected.test(f))) break;
    }
    if (!caught.some(f => expected.test(f))) faults.push('a report with ' + what + ' went unnoticed');
    else console.log('ok   a report with ' + what + ' fails: ' + caught.find(f => expected.test(f)));
  }
}

// A script error must show as such, not as a cab that matches by luck. (The edited script no
// longer has the hash the page's policy allows: the policy goes with the edit.)
const broken = page.replace('Cab.build($(', 'Cab.bulid($(').replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '');
fs.writeFileSync(path.join(work, 'broken.html'), broken);
if (broken === page || !/data-state="error"[^>]*>script error/.test(statusOf(await open('file://' + path.join(work, 'broken.html') + '#t=' + t0))))
  faults.push('a script error went unnoticed');

return faults;
}

const closed = new Promise(done => browser.once('exit', done));
main().then(async faults => {
  browser.kill();
  await closed;
  // Chromium's helpers may still be writing into the profile for a moment after it exits.
  try { fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch (e) { /* left for the next run */ }
  if (faults.length) {
    console.log(faults.slice(0, 30).join('\n'));
    process.exit(1);
  }
  console.log('every widget matches the trace at ' + Object.keys(moments).length + ' moments');
}, e => {
  browser.kill();
  console.log(e.stack || String(e));
  process.exit(1);
});
