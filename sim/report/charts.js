/* The report's charts on one time line (uPlot, cursors kept together by uPlot.sync): speed over
 * distance, and over time speed, notches (returned against the driver's), brake-cylinder
 * pressure, mode, and one row per channel that changed.
 *
 *   const charts = Charts.build(elements, run, hooks)
 *     elements  {distance, time, notches, pressure, mode, channels, beaconTip}
 *     run       {data (the report's JSON), series(slot) -> {t: ms[], v: values[], length}, positionAt(ms),
 *               speedAt(ms), timeAtPosition(m), endMs}
 *     hooks     {preview(ms or null), commit(ms)}: hovering previews a moment, clicking sets it
 *   charts.moveTo(ms)  puts every cursor (and so every legend) at the moment
 *
 * A legend tells the values at the moment itself (the time line's, or the one under the mouse),
 * not at the chart point a cursor's pixel lands on: points lie a metre apart, or seconds apart
 * where the train stands.
 */
(function (global) {
  'use strict';

  const Y_AXIS = 125;  // every chart's y axis is this wide, so that the time charts line up

  function width(el) { return Math.max(500, Math.min(1600, (el.parentNode.clientWidth || 900) - 10)); }

  // A step series over the time charts: values at the x of every change, carried between them.
  function stepData(seriesList, endS) {
    const xs = new Set([0, endS]);
    seriesList.forEach(s => { for (let k = 0; k < s.length; k++) xs.add(s.t[k] / 1000); });
    const x = Array.from(xs).sort((a, b) => a - b);
    const ys = seriesList.map(s => {
      const y = new Array(x.length);
      let k = -1, v = null;
      for (let i = 0; i < x.length; i++) {
        while (k + 1 < s.length && s.t[k + 1] / 1000 <= x[i]) { k++; v = s.v[k]; }
        y[i] = v;
      }
      return y;
    });
    return [x].concat(ys);
  }

  function build(els, run, hooks) {
    const D = run.data;
    const endS = run.endMs / 1000;
    const charts = [];
    const timeCharts = [];
    const sync = uPlot.sync('cabsim-time');
    let hovering = null, zooming = false;
    let hoverMs = null;  // the moment under the mouse, while it hovers a chart
    const momentS = () => (hoverMs !== null ? hoverMs : api.ms) / 1000;
    // A series' value at the moment: the last point at or before it (a held value).
    const heldAt = (xs, ys, s) => { const i = Timeline.lastAtOrBefore(xs, s); return i < 0 ? null : ys[i]; };
    // The legend of series `s` (its own format) at the moment rather than at the cursor's point.
    const atMoment = (s, valueAt) => Object.assign({}, s, { value: (u, v, si) => (s.value || fixed(2))(u, valueAt(u, si), si) });
    const stepped = uPlot.paths.stepped({ align: 1 });
    const fixed = d => (u, v) => v == null ? '-' : v.toFixed(d);

    function timeChart(el, title, height, series, data, extra) {
      const opts = Object.assign({
        title, width: width(el), height,
        scales: { x: { time: false, range: [0, endS] } },
        axes: [{ label: 'time (s)' }, { size: Y_AXIS, label: extra && extra.yLabel || '' }],
        // The legend shows what held at the cursor's time: the last point at or before it.
        cursor: {
          sync: { key: sync.key, setSeries: false }, drag: { x: true, y: false },
          dataIdx: (u, si, closest, x) => Math.max(0, Timeline.lastAtOrBefore(u.data[0], x)),
        },
        series: [{ label: 'time s', value: () => momentS().toFixed(2) }].concat(series.map(s =>
          atMoment(s, (u, si) => s.speed ? run.speedAt(momentS() * 1000) : heldAt(u.data[0], u.data[si], momentS())))),
        hooks: {},
      }, extra && extra.opts || {});
      // Zooming one time chart (drag) zooms them all; a double click zooms out.
      opts.hooks.setScale = [(chart, key) => {
        if (key !== 'x' || zooming) return;
        zooming = true;
        const { min, max } = chart.scales.x;
        timeCharts.forEach(o => { if (o !== chart) o.setScale('x', { min, max }); });
        zooming = false;
      }];
      const u = new uPlot(opts, data, el);
      hookPointer(u, el, left => u.posToVal(left, 'x') * 1000);
      timeCharts.push(u);
      charts.push(u);
      return u;
    }

    // Hover previews the moment under the mouse; a click sets it; leaving returns to the moment.
    function hookPointer(u, el, toMs) {
      u.over.addEventListener('mouseenter', () => { hovering = u; });
      u.over.addEventListener('mousemove', () => {
        if (u.cursor.left < 0) return;
        hovering = u;
        hoverMs = toMs(u.cursor.left);
        charts.forEach(c => c.setLegend());  // uPlot wrote them before this moment was known
        hooks.preview(hoverMs);
      });
      u.over.addEventListener('mouseleave', () => {
        hovering = null;
        hoverMs = null;
        hooks.preview(null);
        setTimeout(() => api.moveTo(api.ms), 0);
      });
      u.over.addEventListener('click', () => { if (u.cursor.left >= 0) hooks.commit(toMs(u.cursor.left)); });
    }

    // Speed over distance, with stations, interventions and labelled beacons.
    const xs = [], sp = [], pm = [], tg = [];
    let lastX = -Infinity;
    for (let i = 0; i < D.chart.x.length; i++) {
      if (D.chart.x[i] <= lastX) continue;  // rolling back: the distance chart keeps the way forward
      lastX = D.chart.x[i];
      xs.push(D.chart.x[i]); sp.push(D.chart.speed[i]); pm.push(D.chart.permitted[i]); tg.push(D.chart.target[i]);
    }
    const read = D.results.beaconsRead || [];
    // The authority end in force along the run, where the protection put it (corrections
    // included): from the position a beacon gave it to the position the next one moved it.
    // A next section announced beyond it is drawn dashed from that end: the protection moves the
    // authority there when the signal ahead clears, which no channel shows.
    const authority = [], sections = [];
    read.forEach(b => {
      const last = authority[authority.length - 1];
      if (b.section && last && b.section > last.end) sections.push({ from: last.end, end: b.section });
      if (!b.authority) return;
      if (last && last.end === b.authority) return;
      if (last) last.until = b.position;
      authority.push({ from: b.position, end: b.authority, until: Infinity });
    });
    const mark = (u, pos, color, dash) => {
      const x = u.valToPos(pos, 'x', true);
      if (x < u.bbox.left - 1 || x > u.bbox.left + u.bbox.width + 1) return null;
      const c = u.ctx, dpr = devicePixelRatio;
      c.strokeStyle = color; c.lineWidth = dpr;
      c.setLineDash(dash ? [3 * dpr, 3 * dpr] : []);
      c.beginPath(); c.moveTo(x, u.bbox.top); c.lineTo(x, u.bbox.top + u.bbox.height); c.stroke();
      c.setLineDash([]);
      return x;
    };
    // Labels in rows, each in the first row where it overlaps no other (to the left of its line
    // near the right edge); one that fits in no row is left for a closer zoom. What was drawn
    // is kept on the chart's element, in CSS pixels, for whoever reads the page.
    const ROWS = 7;
    const labelled = (u, items) => {
      const c = u.ctx, dpr = devicePixelRatio;
      c.font = 11 * dpr + 'px sans-serif';
      c.textBaseline = 'alphabetic';
      const ends = new Array(ROWS).fill(-Infinity), drawn = [];
      // Every line first, then the labels over them: a line drawn after a label would cross it.
      const lineAt = items.map(it => mark(u, it.at, it.line, it.dash));
      items.forEach((it, i) => {
        const x = lineAt[i];
        if (x === null || !it.text) return;
        const w = c.measureText(it.text).width, gap = 3 * dpr;
        const right = x + gap + w > u.bbox.left + u.bbox.width;
        const x0 = right ? x - gap - w : x + gap, x1 = x0 + w;
        const row = it.row !== undefined ? it.row : ends.findIndex((end, r) => r > 0 && x0 > end + 4 * dpr);
        if (row < 0 || x0 <= ends[row] + 4 * dpr) return;
        ends[row] = x1;
        const y = u.bbox.top + (12 + 13 * row) * dpr;
        c.fillStyle = 'rgba(255,255,255,0.85)';
        c.fillRect(x0 - dpr, y - 10 * dpr, w + 2 * dpr, 13 * dpr);
        c.fillStyle = it.color;
        c.textAlign = 'left';
        c.fillText(it.text, x0, y);
        drawn.push({ text: it.text, left: x0 / dpr, right: x1 / dpr, top: (y - 10 * dpr) / dpr, bottom: (y + 2 * dpr) / dpr });
      });
      u.root.dataset.labels = JSON.stringify(drawn);
    };
    const distance = new uPlot({
      title: 'Speed over distance', width: width(els.distance), height: 420,
      // Headroom above the speeds for the rows of labels.
      scales: {
        x: { time: false, range: (u, lo, hi) => { const pad = Math.max(20, (hi - lo) * 0.01); return [lo - pad, hi + pad]; } },
        y: { range: (u, lo, hi) => [Math.min(0, lo), Math.max(10, hi) * 1.6] },
      },
      axes: [{ label: 'position (m)' }, { size: Y_AXIS, label: 'km/h' }],
      cursor: { drag: { x: true, y: false } },
      series: [
        { label: 'position m', value: () => run.positionAt(momentS() * 1000).toFixed(1) },
        atMoment({ label: 'speed', stroke: '#1f5fbf', width: 2, value: fixed(1) }, () => run.speedAt(momentS() * 1000)),
        atMoment({ label: 'permitted (pointer)', stroke: '#d62728', width: 1.5, value: fixed(0) },
          () => heldAt(D.chart.t, D.chart.permitted, momentS())),
        atMoment({ label: 'target (digits)', stroke: '#2ca02c', width: 1.5, dash: [6, 4], value: fixed(0) },
          () => heldAt(D.chart.t, D.chart.target, momentS())),
      ],
      hooks: {
        draw: [u => {
          const c = u.ctx; c.save();
          // The authority in force: a line along the top from where it was given to its end.
          const dpr = devicePixelRatio;
          c.strokeStyle = '#b00020'; c.lineWidth = 2 * dpr;
          authority.forEach(a => {
            const x0 = Math.max(u.bbox.left, u.valToPos(a.from, 'x', true));
            const x1 = Math.min(u.bbox.left + u.bbox.width, u.valToPos(Math.min(a.end, a.until), 'x', true));
            if (x1 <= x0) return;
            c.beginPath(); c.moveTo(x0, u.bbox.top + dpr); c.lineTo(x1, u.bbox.top + dpr); c.stroke();
          });
          c.setLineDash([6 * dpr, 4 * dpr]);
          sections.forEach(a => {
            const x0 = Math.max(u.bbox.left, u.valToPos(a.from, 'x', true));
            const x1 = Math.min(u.bbox.left + u.bbox.width, u.valToPos(a.end, 'x', true));
            if (x1 > x0) { c.beginPath(); c.moveTo(x0, u.bbox.top + dpr); c.lineTo(x1, u.bbox.top + dpr); c.stroke(); }
          });
          c.setLineDash([]);
          // Stations on the first row; then, by position, every authority end and what each
          // beacon the train read did; the beacons it never read are lines without a label.
          const items = D.route.stations.map(s => ({ at: s.stop, text: s.name, line: '#7b3fa0', color: '#7b3fa0', row: 0 }));
          const rest = authority.map(a => ({ at: a.end, text: 'authority end ' + a.end.toFixed(0), line: '#b00020', color: '#b00020' }))
            .concat(read.map(b => ({ at: b.position, text: b.label, line: 'rgba(90,90,90,0.45)', color: '#555', dash: true })))
            .concat(D.results.interventions.map(iv => ({ at: iv.position, text: 'intervention', line: '#ff7f0e', color: '#ff7f0e' })));
          D.route.beacons.forEach(b => { if (!read.some(r => Math.abs(r.position - b.at) < 1)) rest.push({ at: b.at, line: 'rgba(90,90,90,0.3)', dash: true }); });
          rest.sort((a, b) => a.at - b.at);
          labelled(u, items.concat(rest));
          c.restore();
        }],
        setCursor: [u => {
          const tip = els.beaconTip;
          // Details only under the mouse, not where the time line puts the cursor.
          if (u.cursor.left < 0 || hovering !== u) { tip.hidden = true; return; }
          const near = D.route.beacons.filter(b => Math.abs(u.valToPos(b.at, 'x') - u.cursor.left) <= 4);
          if (!near.length) { tip.hidden = true; return; }
          tip.hidden = false;
          // What each beacon did when the train read it; one it never read says so.
          tip.textContent = near.map(b => {
            const r = read.find(r => Math.abs(r.position - b.at) < 1 && r.type === b.type && r.data === b.data);
            const head = 'beacon at ' + b.at.toFixed(1) + ' m (type ' + b.type + ', data ' + b.data + ')';
            return r ? head + ', read at ' + r.time.toFixed(1) + ' s: ' + r.reading : head + ': not read in this run';
          }).join('\n');
          tip.style.whiteSpace = 'pre-line';
          tip.style.left = (u.over.offsetLeft + u.cursor.left + 12) + 'px';
          tip.style.top = (els.distance.offsetTop + u.over.offsetTop + 40) + 'px';
        }],
      },
    }, [xs, sp, pm, tg], els.distance);
    hookPointer(distance, els.distance, left => run.timeAtPosition(distance.posToVal(left, 'x')));
    charts.push(distance);

    timeChart(els.time, 'Speed over time', 220, [
      { label: 'speed', stroke: '#1f5fbf', width: 2, value: fixed(1), speed: true },
      { label: 'permitted', stroke: '#d62728', width: 1.5, value: fixed(0) },
      { label: 'target', stroke: '#2ca02c', width: 1.5, dash: [6, 4], value: fixed(0) },
    ], [D.chart.t, D.chart.speed, D.chart.permitted, D.chart.target], { yLabel: 'km/h' });

    const vb = D.vehicleBase;
    const slot = name => vb + D.vehicle.indexOf(name);
    timeChart(els.notches, 'Notches: returned to the host against the driver\'s', 200, [
      { label: 'brake returned', stroke: '#d62728', width: 2, paths: stepped, value: fixed(0) },
      { label: 'brake driver', stroke: '#f4a3a3', width: 1.5, dash: [5, 3], paths: stepped, value: fixed(0) },
      { label: 'power returned', stroke: '#1f5fbf', width: 2, paths: stepped, value: fixed(0) },
      { label: 'power driver', stroke: '#9dbbe8', width: 1.5, dash: [5, 3], paths: stepped, value: fixed(0) },
    ], stepData(['brake', 'driver_brake', 'power', 'driver_power'].map(n => run.series(slot(n))), endS), { yLabel: 'notch' });

    timeChart(els.pressure, 'Brake-cylinder pressure', 160, [
      { label: 'pressure', stroke: '#8c564b', width: 2, paths: stepped, value: fixed(0) },
    ], stepData([run.series(slot('pressure'))], endS), { yLabel: 'pressure' });

    // Mode codes drawn one row apart, in the order of their codes.
    const modeRow = D.channels.find(c => c.id === 'panel:21');
    const modeName = v => (modeRow && Cab.valueName(modeRow, v)) || '';
    const modes = Array.from(new Set(run.series(21).v)).sort((a, b) => a - b);
    const modeData = stepData([run.series(21)], endS);
    modeData[1] = modeData[1].map(v => v === null ? null : modes.indexOf(v));
    timeChart(els.mode, 'Mode (panel 21)', 60 + 16 * modes.length, [
      { label: 'mode', stroke: '#6a3d9a', width: 2, paths: stepped, value: (u, v) => v == null ? '-' : modes[v] + ' ' + modeName(modes[v]) },
    ], modeData, {
      opts: {
        axes: [{ label: 'time (s)' }, {
          size: Y_AXIS,
          splits: () => modes.map((m, i) => i),
          values: (u, vals) => vals.map(i => modes[i] + ' ' + modeName(modes[i]).split(/[:,]/)[0].slice(0, 16)),
        }],
        scales: { x: { time: false, range: [0, endS] }, y: { range: [-0.5, modes.length - 0.5] } },
      },
    });

    // One row per channel that changed: lamps lit, sounds looping or played, other values by colour.
    const rows = D.channels.filter(c => run.series(c.slot).changes > 0);
    const rowH = 11;
    const palette = ['#4e79a7', '#f28e2b', '#e15759', '#76b7b2', '#59a14f', '#edc948', '#b07aa1', '#ff9da7', '#9c755f', '#bab0ac'];
    const channels = timeChart(els.channels, 'Channels that changed (' + rows.length + ')', rows.length * rowH + 60, [
      { label: 'channel', show: false },
    ], [[0, endS], [null, null]], {
      opts: {
        legend: { show: false },
        axes: [{ label: 'time (s)' }, { size: Y_AXIS, values: () => [], ticks: { show: false }, grid: { show: false } }],
        scales: { x: { time: false, range: [0, endS] }, y: { range: [0, 1] } },
        hooks: {
          draw: [u => {
            const c = u.ctx, dpr = devicePixelRatio;
            const [lo, hi] = [u.scales.x.min, u.scales.x.max];
            c.save();
            c.font = 9 * dpr + 'px ui-monospace, monospace';
            c.textBaseline = 'middle';
            rows.forEach((row, r) => {
              const y = u.bbox.top + r * rowH * dpr;
              const h = (rowH - 2) * dpr;
              if (r % 2 === 0) { c.fillStyle = '#f4f5f7'; c.fillRect(u.bbox.left, y, u.bbox.width, rowH * dpr); }
              c.fillStyle = '#555'; c.textAlign = 'right';
              c.fillText(row.column, u.bbox.left - 4 * dpr, y + h / 2);
              const s = run.series(row.slot);
              const idle = row.slot >= 256 ? -10000 : 0;
              let lastPx = -1;
              for (let k = 0; k < s.length; k++) {
                const t0 = s.t[k] / 1000, t1 = k + 1 < s.length ? s.t[k + 1] / 1000 : endS;
                if (t1 < lo || t0 > hi) continue;
                const v = s.v[k];
                const x0 = u.valToPos(t0, 'x', true), x1 = u.valToPos(t1, 'x', true);
                if (row.kind === 'sound') {
                  if (v === 0) { c.fillStyle = '#e07b00'; c.fillRect(x0, y + 2 * dpr, Math.max(dpr, x1 - x0), h - 4 * dpr); }
                  if (v === 1) { c.fillStyle = '#1f5fbf'; c.fillRect(x0 - dpr, y, 2 * dpr, h); }
                  continue;
                }
                if (v === idle) continue;
                if (x1 - lastPx < 0.5 && k + 1 < s.length) continue;  // thinner than a pixel: the next one covers it
                lastPx = x1;
                c.fillStyle = row.kind === 'lamp' || row.kind === 'flash' || row.kind === 'drops' ? '#e0a800' :
                  palette[((v % palette.length) + palette.length) % palette.length];
                c.fillRect(x0, y, Math.max(dpr, x1 - x0), h);
                if (x1 - x0 > 30 * dpr) {
                  c.fillStyle = '#fff'; c.textAlign = 'left';
                  c.fillText(String(v), x0 + 2 * dpr, y + h / 2);
                }
              }
            });
            c.restore();
          }],
        },
      },
    });
    channels.rows = rows;

    const api = {
      ms: 0,
      charts,
      moveTo(ms) {
        api.ms = ms;
        const s = ms / 1000;
        timeCharts.forEach(u => {
          if (u === hovering) return;
          u.setCursor({ left: u.valToPos(s, 'x'), top: Math.max(0, u.cursor.top || 10) });
        });
        if (distance !== hovering) distance.setCursor({ left: distance.valToPos(run.positionAt(ms), 'x'), top: 10 });
      },
      resize() {
        charts.forEach(u => u.setSize({ width: width(u.root.parentNode), height: u.height }));
        api.moveTo(api.ms);
      },
    };
    let resizeTimer = null;
    global.addEventListener('resize', () => { clearTimeout(resizeTimer); resizeTimer = setTimeout(api.resize, 150); });
    return api;
  }

  global.Charts = { build, stepData };
})(typeof window !== 'undefined' ? window : globalThis);
