/* The report page: reads the run's JSON, replays the channel change log to any moment, and ties
 * the cab (cab.js), the time line (timeline.js), the charts (charts.js) and the tables together. */
(function () {
  'use strict';
  const D = JSON.parse(document.getElementById('run-data').textContent);
  const $ = id => document.getElementById(id);
  const SLOTS = D.vehicleBase + D.vehicle.length;

  // The change log: absolute ms, slot and value of every change, in order.
  const n = D.changes.dt.length;
  const T = new Float64Array(n), S = new Int32Array(n), V = new Int32Array(n);
  for (let k = 0, t = 0; k < n; k++) { t += D.changes.dt[k]; T[k] = t; S[k] = D.changes.slot[k]; V[k] = D.changes.value[k]; }
  const endMs = Math.round(D.run.endTime * 1000);
  const stepMs = D.run.step * 1000;
  const frameMs = i => Math.floor(i * D.run.step * 1000 + 0.5);

  // What the host holds before the library writes: panel 0, sound stopped, vehicle 0.
  const initial = new Int32Array(SLOTS);
  initial.fill(-10000, 256, 512);
  // Per slot: its changes, with the value it held at the start first.
  const bySlot = new Map();
  for (let k = 0; k < n; k++) {
    let e = bySlot.get(S[k]);
    if (!e) { e = []; bySlot.set(S[k], e); }
    e.push(k);
  }
  const seriesCache = new Map();
  function series(slot) {
    let s = seriesCache.get(slot);
    if (s) return s;
    const idx = bySlot.get(slot) || [];
    const lead = idx.length === 0 || T[idx[0]] > 0 ? 1 : 0;
    const t = new Float64Array(idx.length + lead), v = new Int32Array(idx.length + lead);
    if (lead) { t[0] = 0; v[0] = initial[slot]; }
    // Several changes of one slot in one frame (a trigger taken, then written again): the last counts
    // for the state, every one for the log.
    idx.forEach((k, i) => { t[i + lead] = T[k]; v[i + lead] = V[k]; });
    s = { t, v, length: t.length, changes: idx.length };
    seriesCache.set(slot, s);
    return s;
  }

  // The state at a moment: from the nearest checkpoint, the changes up to it.
  const EVERY = 4096;
  const checkpoints = [];
  {
    const st = initial.slice();
    for (let k = 0; k < n; k++) {
      if (k % EVERY === 0) checkpoints.push(st.slice());
      st[S[k]] = V[k];
    }
  }
  const state = initial.slice();
  let applied = 0;  // changes [0, applied) are in `state`
  function stateAt(ms) {
    const upto = Timeline.lastAtOrBefore(T, ms) + 1;
    if (upto < applied || upto - applied > EVERY) {
      const c = Math.floor(upto / EVERY);
      if (c < checkpoints.length) { state.set(checkpoints[c]); applied = c * EVERY; }
    }
    for (; applied < upto; applied++) state[S[applied]] = V[applied];
    return state;
  }

  // Speed and position between chart points, linearly.
  const CT = D.chart.t, CX = D.chart.x, CS = D.chart.speed;
  function interp(arr, ms) {
    const s = ms / 1000;
    const i = Timeline.lastAtOrBefore(CT, s);
    if (i < 0) return arr.length ? arr[0] : 0;
    if (i + 1 >= CT.length || arr[i + 1] === null) return arr[i];
    const f = (s - CT[i]) / (CT[i + 1] - CT[i]);
    return arr[i] + (arr[i + 1] - arr[i]) * f;
  }
  const positionAt = ms => interp(CX, ms);
  function timeAtPosition(m) {
    for (let i = 0; i < CX.length; i++) if (CX[i] >= m) return CT[i] * 1000;
    return endMs;
  }

  // Title, summary.
  document.title = D.run.name + ' - cabsim report';
  $('title').textContent = D.run.name;
  $('description').textContent = D.run.description;
  const fmt = (v, d) => v === null || v === undefined ? '-' : Number(v).toFixed(d);
  // The figures in the terminal summary's words and rounding, capitalised as a sentence.
  $('summary').textContent = D.run.figures.charAt(0).toUpperCase() + D.run.figures.slice(1) + '. ' +
    n + ' channel changes recorded.';

  // The cab.
  const vb = D.vehicleBase, vi = name => vb + D.vehicle.indexOf(name);
  const drops = (D.windshield || []).find(w => w.kind === 'drops');
  const cab = Cab.build($('cab'), D.channels, {
    dropFirst: drops ? drops.first : undefined,
    history(slot, from, to) {
      const s = series(slot);
      let i = Math.max(0, Timeline.lastAtOrBefore(s.t, from));
      const out = [];
      for (; i < s.length && s.t[i] <= to; i++) out.push([s.t[i], s.v[i]]);
      return out;
    },
  });
  let previewMs = null;
  let shownMs = -1;
  function render(ms) {
    shownMs = ms;
    const st = stateAt(ms);
    cab.show(st.subarray(0, 256), st.subarray(256, 512), {
      timeMs: ms, position: positionAt(ms), speed: interp(CS, ms),
      brake: st[vi('brake')], power: st[vi('power')], driverBrake: st[vi('driver_brake')],
      driverPower: st[vi('driver_power')], doorsOpen: st[vi('doors_open')] === 1, reverser: st[vi('reverser')],
    });
    $('cab').dataset.ms = ms;
    $('readout').textContent = (ms / 1000).toFixed(3) + ' s  ' + positionAt(ms).toFixed(1) + ' m' +
      (previewMs !== null ? '  (under the mouse)' : '');
  }

  const tl = Timeline.create({ endMs, frameMs, stepMs });
  const charts = Charts.build({
    distance: $('chart-distance'), time: $('chart-time'), notches: $('chart-notches'), pressure: $('chart-pressure'),
    mode: $('chart-mode'), channels: $('chart-channels'), beaconTip: $('beacon-tip'),
  }, { data: D, series, positionAt, speedAt: ms => interp(CS, ms), timeAtPosition, endMs }, {
    preview(ms) { previewMs = ms === null ? null : Math.max(0, Math.min(endMs, Math.round(ms))); render(previewMs === null ? tl.ms : previewMs); },
    commit(ms) { previewMs = null; tl.set(ms, 'chart'); },
  });
  tl.on((ms, source) => {
    if (source === 'state') return;
    if (previewMs === null) render(ms);
    if (source !== 'chart') charts.moveTo(ms);
    else charts.ms = ms;
  });

  // Jumps: the previous or next change of a channel, intervention, station stop, vigilance event.
  const changed = D.channels.filter(c => series(c.slot).changes > 0);
  const select = $('jump-channel');
  changed.forEach(c => {
    const o = document.createElement('option');
    o.value = c.slot;
    o.textContent = c.column + ' - ' + c.meaning + ' (' + series(c.slot).changes + ')';
    select.append(o);
  });
  const events = {
    intervention: D.results.interventions.map(iv => iv.time * 1000),
    station: D.results.stations.filter(s => s.arrived).map(s => s.arrival * 1000),
    vigilance: D.results.dvs.filter(d => d[3] >= 2).map(d => d[0] * 1000),
  };
  function jump(times, dir) {
    const now = tl.ms;
    let best = null;
    for (const t of times) {
      if (dir > 0 && t > now && (best === null || t < best)) best = t;
      if (dir < 0 && t < now && (best === null || t > best)) best = t;
    }
    if (best !== null) { tl.pause(); tl.set(best, 'jump'); }
  }
  document.querySelectorAll('.jump').forEach(j => {
    j.querySelectorAll('button').forEach(b => b.addEventListener('click', () => {
      const kind = j.dataset.jump;
      let times = events[kind];
      if (kind === 'channel') {
        const s = series(Number(select.value));
        times = Array.from(s.t.subarray(s.length - s.changes));
      }
      jump(times, Number(b.dataset.dir));
    }));
    const kind = j.dataset.jump;
    if (kind !== 'channel' && !events[kind].length) j.hidden = true;
  });
  const marks = $('scrub-marks');
  Object.keys(events).forEach(kind => events[kind].forEach(t => {
    const i = document.createElement('i');
    i.className = kind;
    i.style.left = (t / Math.max(1, endMs) * 100) + '%';
    i.title = kind + ' at ' + (t / 1000).toFixed(2) + ' s';
    marks.append(i);
  }));

  tl.bindControls({
    scrubber: $('scrubber'), play: $('play'), rates: Array.from(document.querySelectorAll('.rates button')),
    back: $('frame-back'), fwd: $('frame-fwd'),
  });
  const start = tl.bindAddress();

  // Tables: long ones are collapsed with their count. Every cell is a text node, or a link to a
  // moment of the run: no text of a scenario is ever read as markup.
  const tables = $('tables');
  const at = ms => ({ ms: Math.round(ms), text: (ms / 1000).toFixed(2) });
  function fill(td, c) {
    if (c === null || typeof c !== 'object') { td.textContent = c; return; }
    const a = document.createElement('a');
    a.dataset.ms = c.ms;
    a.textContent = c.text;
    td.append(a);
  }
  function section(title, head, rows, empty, open) {
    const h = document.createElement('h2');
    h.textContent = title;
    tables.append(h);
    if (!rows.length) { const p = document.createElement('p'); p.textContent = empty; tables.append(p); return; }
    const table = document.createElement('table');
    const top = table.insertRow();
    head.forEach(x => { const th = document.createElement('th'); th.textContent = x; top.append(th); });
    rows.forEach(r => { const tr = table.insertRow(); r.forEach(c => fill(tr.insertCell(), c)); });
    if (rows.length > 10 && !open) {
      const d = document.createElement('details');
      const summary = document.createElement('summary');
      summary.textContent = rows.length + ' rows';
      d.append(summary, table);
      tables.append(d);
    } else {
      tables.append(table);
    }
  }
  if (D.results.checks.length) {
    const h = document.createElement('h2');
    h.textContent = 'Expectations';
    tables.append(h);
    const ul = document.createElement('ul');
    D.results.checks.forEach(c => {
      const li = document.createElement('li');
      li.className = c.ok ? 'ok' : 'fail';
      li.textContent = (c.ok ? 'ok' : 'FAIL') + ': ' + c.text;
      ul.append(li);
    });
    tables.append(ul);
  }
  section('Stations', ['station', 'arrival (s)', 'stop error (m)', 'dwell (s)', 'departure (s)', 'doors'],
    D.results.stations.map(s => s.pass ? [s.name, 'passed', '', '', '', ''] : !s.arrived ? [s.name, s.overrun >= 0 ? 'ran past it at ' + s.overrun.toFixed(1) + ' s without stopping' : 'not reached', '', '', '', ''] :
      [s.name, at(s.arrival * 1000), (s.stopError >= 0 ? '+' : '') + s.stopError.toFixed(2),
        s.doorsClosed >= 0 ? (s.doorsClosed - s.doorsOpen).toFixed(1) : '-', s.departure >= 0 ? at(s.departure * 1000) : '-', s.doors]),
    'No stations.', true);
  section('Interventions', ['why', 'time (s)', 'position (m)', 'speed (km/h)', 'brake returned', 'released (s)'],
    D.results.interventions.map(iv => [iv.why, at(iv.time * 1000), iv.position.toFixed(1), iv.speed.toFixed(1),
      iv.brakeShown, iv.released >= 0 ? at(iv.released * 1000) : '-']), 'None.', true);
  const dvsRow = D.channels.find(c => c.id === 'panel:200');
  section('Vigilance', ['stage', 'time (s)', 'position (m)'],
    D.results.dvs.filter(d => d[3] >= 2 || d[2] >= 2).map(d => [d[3] + ' ' + (dvsRow ? Cab.valueName(dvsRow, d[3]) : '') +
      (d[3] === 1 ? ' (acknowledged)' : ''), at(d[0] * 1000), d[1].toFixed(1)]), 'No vigilance warnings.');
  if (D.results.beaconsRead) {
    section('Beacons read', ['time (s)', 'position (m)', 'type', 'signal', 'distance (m)', 'data', 'what the cab made of it', 'the cab showed'],
      D.results.beaconsRead.map(b => [at(b.time * 1000), fmt(b.position, 1), b.type, b.signal, fmt(b.distance, 1), b.data,
        b.reading, !b.checked ? 'nothing that shows it' : b.agrees ? 'what it says' : 'something else']),
      'The train read no beacon.');
  }
  section('Channels', ['channel', 'column', 'meaning', 'changes', 'first change (s)', 'values shown'],
    changed.map(c => {
      const s = series(c.slot);
      const seen = Array.from(new Set(s.v)).sort((a, b) => a - b).slice(0, 12);
      return [c.id, c.column, c.meaning, s.changes, at(s.t[s.length - s.changes]),
        seen.map(v => v + (Cab.valueName(c, v) ? ' ' + Cab.valueName(c, v) : '')).join(', ') + (new Set(s.v).size > 12 ? ', ...' : '')];
    }), 'No channel changed.');
  tables.addEventListener('click', e => {
    const a = e.target.closest('a[data-ms]');
    if (a) { tl.pause(); tl.set(Number(a.dataset.ms), 'table'); window.scrollTo({ top: 0 }); }
  });

  tl.set(start !== null ? start : 0, 'init');
  // uPlot lays its charts out after this script; put the cursors at the moment once it has.
  requestAnimationFrame(() => charts.moveTo(tl.ms));
  const st = $('status');
  if (st.dataset.state !== 'error') { st.dataset.state = 'ok'; st.dataset.points = D.chart.x.length; }
})();
