// The sweep report: everything is drawn from the JSON block the C++ side wrote. Two grid axes
// give a heat map, one a line with its band, more (or sampled points) a scatter of two chosen
// axes; the region where every expectation holds is outlined (heat map), shaded (line) or ringed
// (scatter), and stated in words at the top. window.sweepView tells tests what is drawn.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('data').textContent);
  var $ = function (id) { return document.getElementById(id); };
  var status = $('status');
  var variants = data.variants;
  var metrics = [{ id: 'ok', label: 'every expectation holds (1) or not (0)', unit: '' }].concat(data.metrics);
  var view = { kind: '', metric: '', outlined: 0, ringed: 0, shaded: [], colours: {}, order: [] };
  window.sweepView = view;

  function fmt(v) {
    if (v === null || v === undefined || (typeof v === 'number' && isNaN(v))) return '';
    if (typeof v !== 'number') return String(v);
    var a = Math.abs(v);
    return a !== 0 && (a < 1e-3 || a >= 1e6) ? v.toExponential(3) : String(+v.toPrecision(6));
  }
  function value(v, id) {
    if (id === 'ok') return v.ok ? 1 : 0;
    var x = v.metrics[id];
    return x === null || x === undefined ? NaN : x;
  }
  // The legend: each swatch (its style) and the words after it, as elements and text; the page's
  // policy refuses style attributes, and a metric's label may carry a station's name.
  function legend(items) {
    var box = $('legend');
    box.textContent = '';
    items.forEach(function (it) {
      var i = document.createElement('i');
      Object.keys(it[0]).forEach(function (k) { i.style[k] = it[0][k]; });
      box.appendChild(i);
      box.appendChild(document.createTextNode(it[1] + ' '));
    });
  }
  function metricOf(id) { return metrics.filter(function (m) { return m.id === id; })[0]; }
  function valuesText(v) {
    return data.axes.map(function (a, i) { return a.label + ' ' + fmt(v.values[i]); }).join(', ');
  }

  // Low values pale, high values dark: most metrics are "more is worse".
  function colour(t) {
    if (isNaN(t)) return '#bbbbbb';
    var stops = [[255, 247, 188], [254, 196, 79], [236, 112, 20], [153, 52, 4], [60, 20, 2]];
    var x = Math.max(0, Math.min(1, t)) * (stops.length - 1), i = Math.min(Math.floor(x), stops.length - 2), f = x - i;
    var c = stops[i].map(function (s, k) { return Math.round(s + (stops[i + 1][k] - s) * f); });
    return 'rgb(' + c.join(',') + ')';
  }
  function range(id, abs) {
    var lo = Infinity, hi = -Infinity;
    variants.forEach(function (v) {
      var x = value(v, id);
      if (abs) x = Math.abs(x);
      if (!isNaN(x)) { lo = Math.min(lo, x); hi = Math.max(hi, x); }
    });
    return lo === Infinity ? [0, 1] : [lo, hi];
  }

  var canvas = $('plot'), ctx = canvas.getContext('2d');
  var pad = { l: 70, r: 20, t: 16, b: 46 };
  var hits = [];  // [x0, y0, x1, y1, variant] for the tooltip

  function axisLabels(xLabel, yLabel) {
    ctx.fillStyle = '#333';
    ctx.font = '13px system-ui, sans-serif';
    ctx.textAlign = 'center';
    ctx.fillText(xLabel, pad.l + (canvas.width - pad.l - pad.r) / 2, canvas.height - 8);
    ctx.save();
    ctx.translate(14, pad.t + (canvas.height - pad.t - pad.b) / 2);
    ctx.rotate(-Math.PI / 2);
    ctx.fillText(yLabel, 0, 0);
    ctx.restore();
  }
  // About n round values between lo and hi (steps of 1, 2 or 5 times a power of ten), so that
  // the labels stay short and clear of the axis title.
  function ticks(lo, hi, n) {
    if (!(hi > lo) || !isFinite(hi - lo)) return [lo];
    var raw = (hi - lo) / n, mag = Math.pow(10, Math.floor(Math.log10(raw))), f = raw / mag;
    var step = (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * mag, out = [];
    for (var k = Math.ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k++) out.push(+(k * step).toPrecision(12));
    return out;
  }

  function heatMap(id) {
    var m = metricOf(id), ax = data.axes[0], ay = data.axes[1];
    var nx = ax.steps, ny = ay.steps, w = canvas.width - pad.l - pad.r, h = canvas.height - pad.t - pad.b;
    var cw = w / nx, ch = h / ny, r = range(id, m.absolute);
    view.kind = 'heatmap';
    view.colours = {};
    var okAt = function (x, y) { return x >= 0 && y >= 0 && x < nx && y < ny && variants[x * ny + y].ok; };
    for (var x = 0; x < nx; x++) {
      for (var y = 0; y < ny; y++) {
        var v = variants[x * ny + y], val = value(v, id);
        var t = r[1] > r[0] ? ((m.absolute ? Math.abs(val) : val) - r[0]) / (r[1] - r[0]) : 0;
        var px = pad.l + x * cw, py = pad.t + (ny - 1 - y) * ch;
        ctx.fillStyle = colour(t);
        view.colours[v.variant] = ctx.fillStyle;
        ctx.fillRect(px, py, cw + 0.5, ch + 0.5);
        hits.push([px, py, px + cw, py + ch, v]);
      }
    }
    // The region where every expectation holds: its border drawn along the cell edges.
    ctx.strokeStyle = '#0a7d32';
    ctx.lineWidth = 3;
    view.outlined = 0;
    for (x = 0; x < nx; x++) {
      for (y = 0; y < ny; y++) {
        if (!okAt(x, y)) continue;
        view.outlined++;
        var x0 = pad.l + x * cw, y0 = pad.t + (ny - 1 - y) * ch;
        ctx.beginPath();
        if (!okAt(x - 1, y)) { ctx.moveTo(x0, y0); ctx.lineTo(x0, y0 + ch); }
        if (!okAt(x + 1, y)) { ctx.moveTo(x0 + cw, y0); ctx.lineTo(x0 + cw, y0 + ch); }
        if (!okAt(x, y + 1)) { ctx.moveTo(x0, y0); ctx.lineTo(x0 + cw, y0); }
        if (!okAt(x, y - 1)) { ctx.moveTo(x0, y0 + ch); ctx.lineTo(x0 + cw, y0 + ch); }
        ctx.stroke();
      }
    }
    ctx.fillStyle = '#333';
    ctx.font = '11px system-ui, sans-serif';
    ctx.textAlign = 'center';
    var every = Math.max(1, Math.ceil(nx / 12));
    for (x = 0; x < nx; x += every) ctx.fillText(fmt(variants[x * ny].values[0]), pad.l + (x + 0.5) * cw, canvas.height - pad.b + 14);
    ctx.textAlign = 'right';
    every = Math.max(1, Math.ceil(ny / 12));
    for (y = 0; y < ny; y += every) ctx.fillText(fmt(variants[y].values[1]), pad.l - 4, pad.t + (ny - 1 - y + 0.5) * ch + 4);
    axisLabels(ax.label, ay.label);
    legend([[{ background: colour(0) }, fmt(r[0])], [{ background: colour(1) }, fmt(r[1]) + (m.unit ? ' ' + m.unit : '')],
      [{ background: 'none', border: '3px solid #0a7d32' }, 'every expectation holds']]);
    $('plot-note').textContent = m.label + (m.absolute ? ' (magnitude)' : '') + ' over ' + ax.label + ' (across) and ' + ay.label + ' (up)';
  }

  function line(id, axis) {
    var m = metricOf(id), a = data.axes[axis];
    var w = canvas.width - pad.l - pad.r, h = canvas.height - pad.t - pad.b;
    var pts = variants.map(function (v) { return { x: v.values[axis], y: value(v, id), v: v }; })
      .sort(function (p, q) { return p.x - q.x; });
    // The band: for a station figure, the spread of the same figure over every station; for the
    // largest stop error either way, of the stop errors' sizes, which is what it measures.
    var kind = id.indexOf(':') > 0 ? id.slice(0, id.indexOf(':')) : id === 'worst_stop_error' ? 'stop_error' : '';
    var size = id === 'worst_stop_error';
    var band = pts.map(function (p) {
      if (!kind) return null;
      var lo = Infinity, hi = -Infinity;
      data.metrics.forEach(function (mm) {
        if (mm.id.indexOf(kind + ':') !== 0) return;
        var x = size ? Math.abs(value(p.v, mm.id)) : value(p.v, mm.id);
        if (!isNaN(x)) { lo = Math.min(lo, x); hi = Math.max(hi, x); }
      });
      return lo === Infinity ? null : [lo, hi];
    });
    var ylo = Infinity, yhi = -Infinity;
    pts.forEach(function (p, i) {
      if (!isNaN(p.y)) { ylo = Math.min(ylo, p.y); yhi = Math.max(yhi, p.y); }
      if (band[i]) { ylo = Math.min(ylo, band[i][0]); yhi = Math.max(yhi, band[i][1]); }
    });
    if (ylo === Infinity) { ylo = 0; yhi = 1; }
    if (ylo === yhi) { ylo -= 1; yhi += 1; }
    var xlo = pts[0].x, xhi = pts[pts.length - 1].x;
    if (xlo === xhi) { xlo -= 1; xhi += 1; }
    var X = function (x) { return pad.l + (x - xlo) / (xhi - xlo) * w; };
    var Y = function (y) { return pad.t + h - (y - ylo) / (yhi - ylo) * h; };
    view.kind = 'line';
    // The region where every expectation holds, shaded across the whole height.
    view.shaded = [];
    var step = pts.length > 1 ? (pts[1].x - pts[0].x) / 2 : 0.5;
    ctx.fillStyle = 'rgba(10,125,50,0.14)';
    pts.forEach(function (p, i) {
      if (!p.v.ok) return;
      var left = i > 0 ? (pts[i - 1].x + p.x) / 2 : p.x - step, right = i + 1 < pts.length ? (pts[i + 1].x + p.x) / 2 : p.x + step;
      left = Math.max(left, xlo); right = Math.min(right, xhi);
      ctx.fillRect(X(left), pad.t, X(right) - X(left), h);
      view.shaded.push(p.v.variant);
    });
    if (kind) {
      ctx.fillStyle = 'rgba(31,95,191,0.18)';
      ctx.beginPath();
      var started = false;
      pts.forEach(function (p, i) { if (band[i]) { if (!started) { ctx.moveTo(X(p.x), Y(band[i][1])); started = true; } else ctx.lineTo(X(p.x), Y(band[i][1])); } });
      for (var i = pts.length - 1; i >= 0; i--) if (band[i]) ctx.lineTo(X(pts[i].x), Y(band[i][0]));
      ctx.closePath();
      ctx.fill();
    }
    ctx.strokeStyle = '#1f5fbf';
    ctx.lineWidth = 2;
    ctx.beginPath();
    var pen = false;
    pts.forEach(function (p) {
      if (isNaN(p.y)) { pen = false; return; }
      if (!pen) ctx.moveTo(X(p.x), Y(p.y)); else ctx.lineTo(X(p.x), Y(p.y));
      pen = true;
    });
    ctx.stroke();
    pts.forEach(function (p) {
      if (isNaN(p.y)) return;
      ctx.fillStyle = p.v.ok ? '#0a7d32' : '#b00020';
      ctx.beginPath();
      ctx.arc(X(p.x), Y(p.y), 3.5, 0, 2 * Math.PI);
      ctx.fill();
      hits.push([X(p.x) - 5, Y(p.y) - 5, X(p.x) + 5, Y(p.y) + 5, p.v]);
    });
    ctx.fillStyle = '#333';
    ctx.font = '11px system-ui, sans-serif';
    ctx.textAlign = 'center';
    ticks(xlo, xhi, 6).forEach(function (t) { ctx.fillText(fmt(t), X(t), canvas.height - pad.b + 14); });
    ctx.textAlign = 'right';
    ticks(ylo, yhi, 5).forEach(function (t) { ctx.fillText(fmt(t), pad.l - 4, Y(t) + 4); });
    axisLabels(a.label, m.label + (m.unit ? ' (' + m.unit + ')' : ''));
    legend([[{ background: '#1f5fbf' }, m.label]].concat(kind ? [[{ background: 'rgba(31,95,191,0.3)' }, 'spread over the stations']] : [])
      .concat([[{ background: 'rgba(10,125,50,0.3)' }, 'every expectation holds']]));
    $('plot-note').textContent = m.label + ' over ' + a.label;
  }

  function scatter(id, ix, iy) {
    var m = metricOf(id), ax = data.axes[ix], ay = data.axes[iy];
    var w = canvas.width - pad.l - pad.r, h = canvas.height - pad.t - pad.b, r = range(id, m.absolute);
    var X = function (x) { return pad.l + (ax.to === ax.from ? 0.5 : (x - ax.from) / (ax.to - ax.from)) * w; };
    var Y = function (y) { return pad.t + h - (ay.to === ay.from ? 0.5 : (y - ay.from) / (ay.to - ay.from)) * h; };
    view.kind = 'scatter';
    view.ringed = 0;
    variants.forEach(function (v) {
      var val = value(v, id), t = r[1] > r[0] ? ((m.absolute ? Math.abs(val) : val) - r[0]) / (r[1] - r[0]) : 0;
      var px = X(v.values[ix]), py = Y(v.values[iy]);
      ctx.fillStyle = colour(t);
      ctx.beginPath();
      ctx.arc(px, py, 6, 0, 2 * Math.PI);
      ctx.fill();
      if (v.ok) {
        view.ringed++;
        ctx.strokeStyle = '#0a7d32';
        ctx.lineWidth = 2.5;
        ctx.stroke();
      }
      hits.push([px - 6, py - 6, px + 6, py + 6, v]);
    });
    ctx.fillStyle = '#333';
    ctx.font = '11px system-ui, sans-serif';
    ctx.textAlign = 'center';
    ticks(ax.from, ax.to, 6).forEach(function (t) { ctx.fillText(fmt(t), X(t), canvas.height - pad.b + 14); });
    ctx.textAlign = 'right';
    ticks(ay.from, ay.to, 5).forEach(function (t) { ctx.fillText(fmt(t), pad.l - 4, Y(t) + 4); });
    axisLabels(ax.label, ay.label);
    legend([[{ background: colour(0) }, fmt(r[0])], [{ background: colour(1) }, fmt(r[1]) + (m.unit ? ' ' + m.unit : '')],
      [{ background: 'none', border: '2px solid #0a7d32', borderRadius: '50%' }, 'every expectation holds']]);
    $('plot-note').textContent = m.label + ' at each point, over ' + ax.label + ' and ' + ay.label;
  }

  function draw() {
    var id = $('metric').value;
    view.metric = id;
    hits = [];
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    var n = data.axes.length;
    if (data.grid && n === 2) heatMap(id);
    else if (n === 1) line(id, 0);
    else scatter(id, +$('x-axis').value, +$('y-axis').value);
  }

  canvas.addEventListener('mousemove', function (e) {
    var b = canvas.getBoundingClientRect(), sx = canvas.width / b.width;
    var x = (e.clientX - b.left) * sx, y = (e.clientY - b.top) * sx, tip = $('tip');
    var hit = hits.filter(function (r) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; })[0];
    if (!hit) { tip.hidden = true; return; }
    var v = hit[4], m = metricOf($('metric').value);
    tip.textContent = 'variant ' + v.variant + ': ' + valuesText(v) + '\n' + m.label + ': ' + fmt(value(v, m.id)) + ' ' + m.unit +
      '\n' + (v.ok ? 'every expectation holds' : v.problem ? v.problem : 'an expectation fails');
    tip.style.left = (e.clientX - b.left + 12) + 'px';
    tip.style.top = (e.clientY - b.top + 12) + 'px';
    tip.hidden = false;
  });
  canvas.addEventListener('mouseleave', function () { $('tip').hidden = true; });

  // The table of every variant, sorted by any column.
  var columns = [{ key: 'variant', label: '#', get: function (v) { return v.variant; } }]
    .concat(data.axes.map(function (a, i) { return { key: 'axis' + i, label: a.label, get: function (v) { return v.values[i]; } }; }))
    .concat([{ key: 'ok', label: 'holds', get: function (v) { return v.ok ? 1 : 0; }, show: function (v) { return v.ok ? 'yes' : 'NO'; } }])
    .concat(data.metrics.map(function (m) { return { key: m.id, label: m.label + (m.unit ? ' (' + m.unit + ')' : ''), get: function (v) { return value(v, m.id); } }; }))
    .concat([{ key: 'command', label: 'command', text: true, get: function (v) { return v.command; } }]);
  var sortKey = 'variant', sortDir = 1;
  function table() {
    var head = $('variants').tHead, body = $('variants').tBodies[0];
    head.textContent = '';
    var tr = head.insertRow();
    columns.forEach(function (c) {
      var th = document.createElement('th');
      th.textContent = c.label;
      th.dataset.key = c.key;
      if (c.key === sortKey) th.dataset.sort = sortDir > 0 ? 'asc' : 'desc';
      th.addEventListener('click', function () {
        sortDir = sortKey === c.key ? -sortDir : 1;
        sortKey = c.key;
        table();
      });
      tr.appendChild(th);
    });
    var col = columns.filter(function (c) { return c.key === sortKey; })[0];
    var rows = variants.slice().sort(function (a, b) {
      var x = col.get(a), y = col.get(b);
      if (col.text) return sortDir * String(x).localeCompare(String(y));
      var nx = isNaN(x), ny = isNaN(y);
      if (nx || ny) return nx === ny ? a.variant - b.variant : nx ? 1 : -1;  // missing values last
      return x === y ? a.variant - b.variant : sortDir * (x - y);
    });
    view.order = rows.map(function (v) { return v.variant; });
    body.textContent = '';
    rows.forEach(function (v) {
      var r = body.insertRow();
      r.id = 'variant-' + v.variant;
      if (!v.ok) r.className = 'fail';
      columns.forEach(function (c) {
        var td = r.insertCell();
        td.textContent = c.show ? c.show(v) : fmt(c.get(v));
        if (c.key === 'ok') td.className = 'okcell';
        if (c.text) td.className = 'cmd';
        if (c.key === 'variant' && v.report) {
          td.textContent = '';
          var a = document.createElement('a');
          a.href = v.report;
          a.textContent = v.variant;
          a.title = 'run report';
          td.appendChild(a);
        }
      });
    });
  }

  function worst() {
    var body = $('worst').tBodies[0];
    data.worst.forEach(function (w) {
      var m = metricOf(w.metric), v = variants[w.variant - 1], val = value(v, w.metric);
      if (w.metric === 'failed_expectations' && val === 0) return;
      var r = body.insertRow();
      r.dataset.metric = w.metric;
      [m.label, fmt(val) + (m.unit ? ' ' + m.unit : ''), String(v.variant), valuesText(v), v.command].forEach(function (t, i) {
        var td = r.insertCell();
        td.textContent = t;
        if (i >= 3) td.className = i === 3 ? 'values' : 'cmd';
      });
      var td = r.insertCell();
      if (v.report) {
        var a = document.createElement('a');
        a.href = v.report;
        a.textContent = 'open';
        td.appendChild(a);
      } else {
        td.className = 'cmd';
        td.textContent = v.command + ' --html variant-' + v.variant + '.html';
        td.title = 'run this to write its report';
      }
    });
  }

  document.title = data.scenario + ' - cabsim sweep';
  $('title').textContent = data.scenario + ': ' + variants.length + ' variants';
  $('method').textContent = data.method + ' over ' + data.axes.map(function (a) {
    return a.label + ' ' + fmt(a.from) + '..' + fmt(a.to) + (data.grid ? ' (' + a.steps + ' steps)' : '');
  }).join(', ') + ' - ' + data.variants_ok + ' of ' + variants.length + ' hold every expectation';
  $('region').textContent = data.region.charAt(0).toUpperCase() + data.region.slice(1) + '.';
  $('region').dataset.all = data.variants_ok === 0 ? 'none' : data.variants_ok === variants.length ? 'all' : 'some';
  metrics.forEach(function (m) {
    var o = document.createElement('option');
    o.value = m.id;
    o.textContent = m.label + (m.unit ? ' (' + m.unit + ')' : '');
    $('metric').appendChild(o);
  });
  $('metric').value = data.metrics.some(function (m) { return m.id === 'worst_stop_error'; }) ? 'worst_stop_error' : 'ok';
  if (data.axes.length > 1 && !(data.grid && data.axes.length === 2)) {
    ['x-axis', 'y-axis'].forEach(function (id, k) {
      data.axes.forEach(function (a, i) {
        var o = document.createElement('option');
        o.value = i;
        o.textContent = a.label;
        $(id).appendChild(o);
      });
      $(id).value = k;
      $(id).addEventListener('change', draw);
    });
    $('x-pick').hidden = false;
    $('y-pick').hidden = false;
  }
  $('metric').addEventListener('change', draw);
  draw();
  table();
  worst();
  status.dataset.state = 'ready';
})();
