/* The cab panel: one widget for every channel of the channel table, drawn from the table alone.
 *
 * API (a global `Cab`; no other dependency, so any page can use it):
 *
 *   const cab = Cab.build(container, channelTable, options)
 *     container     an element; the cab is built inside it
 *     channelTable  array of rows {id: "panel:21", slot: 21, column, constant, meaning, values,
 *                   kind, group, names: "3=brake test;4=..."}; slot is 0..255 for the panel,
 *                   256..511 for sounds (the table plugin/channels.h, as cabsim writes it)
 *     options       optional: {history(slot, fromMs, toMs) -> [[ms, value], ...]}: the changes
 *                   of a sound channel around the moment, for its strip; dropFirst: the first
 *                   rain-drop cell, so that cells other channels own keep their place in the row
 *
 *   cab.show(panel, sound, extra)
 *     panel, sound  arrays of 256 values (Int32Array or plain) as the host holds them
 *     extra         {timeMs, position, speed, brake, power, driverBrake, driverPower, doorsOpen,
 *                   reverser, pressure}: what the cab shows besides the channels (any may be
 *                   missing)
 *     Only widgets whose value changed are touched, so calling it for every animation frame is cheap.
 *
 *   cab.widgets   [{row, el}]: every channel widget; each element carries data-channel ("panel:21",
 *                 "sound:2") and data-value (the value it shows now)
 *   Cab.valueName(row, value) -> the name of a value ("cab signalling"), or ""
 *   Cab.describe(row, value)  -> "panel:21 p21_mode: mode indication = 6 (cab signalling)"
 *
 * Kinds: lamp, flash, digit, pointer, bar, mode, direction, aspect, stage, phase, notch, number,
 * constant, wiper, drops, sound; anything else is drawn as a number.
 */
(function (global) {
  'use strict';

  const GROUPS = ['speed', 'mode', 'signal', 'sounds', 'lamps', 'ato', 'vigilance', 'pressure', 'windshield',
    'sequence', 'follow', 'echo'];
  const GROUP_TITLES = {
    speed: 'Speed and target', mode: 'Mode', signal: 'Signal aspect', lamps: 'Lamps', ato: 'ATO',
    vigilance: 'Vigilance (DVS)', pressure: 'Brake-cylinder pressure', windshield: 'Wiper and rain',
    sequence: 'Lamp sequence', follow: 'Follow distance', echo: 'Echoes and digits', sounds: 'Sounds',
  };
  const SVG = 'http://www.w3.org/2000/svg';

  function parseNames(text) {
    const m = new Map();
    (text || '').split(';').forEach(pair => {
      const at = pair.indexOf('=');
      if (at > 0) m.set(Number(pair.slice(0, at)), pair.slice(at + 1));
    });
    return m;
  }
  const namesCache = new WeakMap();
  function names(row) {
    let m = namesCache.get(row);
    if (!m) { m = parseNames(row.names); namesCache.set(row, m); }
    return m;
  }
  function valueName(row, v) { return names(row).get(v) || ''; }
  function describe(row, v) {
    const n = valueName(row, v);
    return row.id + ' ' + row.column + ': ' + row.meaning + ' = ' + v + (n ? ' (' + n + ')' : '');
  }
  function tip(row) {
    let t = row.id + '  ' + row.column + (row.constant ? '  ' + row.constant : '') + '\n' + row.meaning;
    if (row.values) t += '\nvalues: ' + row.values;
    if (row.names) t += '\n' + row.names.split(';').join('\n');
    return t;
  }
  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function svg(tag, attrs) {
    const e = document.createElementNS(SVG, tag);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }
  function label(row) {
    return el('span', 'w-label', row.id.replace('panel:', 'p').replace('sound:', 's'));
  }

  // Each maker returns {el, set(value, extra)}; `el` gets data-channel and data-value.
  const makers = {
    lamp(row) {
      const e = el('div', 'w w-lamp');
      const bulb = el('span', 'bulb');
      e.append(label(row), bulb, el('span', 'w-text', row.meaning));
      return { el: e, set(v) { e.classList.toggle('on', v === 1); } };
    },
    flash(row) {
      const w = makers.lamp(row);
      w.el.classList.add('w-flash');
      return w;
    },
    digit(row) {
      const e = el('div', 'w w-digit');
      const d = el('span', 'digit', ' ');
      e.append(label(row), d);
      return {
        el: e, set(v) {
          const blank = v < 0 || v > 9;
          d.textContent = blank ? '\u00a0' : String(v);
          e.classList.toggle('blank', blank);
          e.title = tip(row) + '\nnow: ' + v + (blank ? ' = ' + (valueName(row, v) || 'blank') : '');
        },
      };
    },
    pointer(row) {
      // One dial: the permitted-speed pointer (the channel) and the train's speed (extra).
      const e = el('div', 'w w-pointer');
      const s = svg('svg', { viewBox: '-60 -60 120 120', width: 170, height: 170 });
      const angle = kmh => (-225 + Math.max(0, Math.min(140, kmh)) / 140 * 270) * Math.PI / 180;
      s.append(svg('circle', { r: 56, class: 'dial-face' }));
      for (let k = 0; k <= 140; k += 10) {
        const a = angle(k), r0 = k % 20 === 0 ? 44 : 48;
        s.append(svg('line', { x1: r0 * Math.cos(a), y1: r0 * Math.sin(a), x2: 52 * Math.cos(a), y2: 52 * Math.sin(a), class: 'tick' }));
        if (k % 20 === 0) {
          const t = svg('text', { x: 36 * Math.cos(a), y: 36 * Math.sin(a) + 3, class: 'tick-label' });
          t.textContent = k;
          s.append(t);
        }
      }
      const permit = svg('path', { d: 'M -3 -54 L 3 -54 L 0 -44 Z', class: 'permit-mark' });
      const needle = svg('line', { x1: 0, y1: 0, x2: 0, y2: -46, class: 'needle' });
      const readout = svg('text', { x: 0, y: 26, class: 'dial-readout' });
      const permitText = svg('text', { x: 0, y: 40, class: 'dial-permit' });
      s.append(permit, needle, svg('circle', { r: 3, class: 'hub' }), readout, permitText);
      e.append(s, label(row));
      const rot = kmh => 'rotate(' + (Math.max(0, Math.min(140, kmh)) / 140 * 270 - 135) + ')';
      return {
        el: e, set(v) {
          // The pointer stands at |140 - permitted| - 5; 0 and 140 are its rest positions.
          const shown = v > 0 && v < 140;
          permit.style.display = shown ? '' : 'none';
          if (shown) permit.setAttribute('transform', rot(135 - v));
          permitText.textContent = shown ? 'permitted ' + (135 - v) : (v === 140 ? 'pointer: test' : 'pointer at rest');
        },
        extra(x) {
          if (x.speed === undefined || x.speed === null) return;
          needle.setAttribute('transform', rot(Math.abs(x.speed)));
          readout.textContent = Math.abs(x.speed).toFixed(1) + ' km/h';
        },
      };
    },
    bar(row) {
      const e = el('div', 'w w-bar');
      const segs = [];
      const box = el('span', 'segs');
      for (let k = 0; k < 16; k++) { const sg = el('i'); segs.push(sg); box.append(sg); }
      e.append(box, label(row));
      return { el: e, set(v) { segs.forEach((sg, k) => sg.classList.toggle('on', k < v)); } };
    },
    mode(row) { return named(row, 'w-mode'); },
    direction(row) { return named(row, 'w-direction'); },
    phase(row) { return named(row, 'w-phase'); },
    aspect(row) {
      const w = named(row, 'w-aspect');
      const set = w.set;
      w.set = v => { set(v); w.el.dataset.aspect = v; };
      return w;
    },
    stage(row) {
      const e = el('div', 'w w-stage');
      const pips = [];
      const box = el('span', 'pips');
      for (let k = 1; k <= 4; k++) { const p = el('i'); pips.push(p); box.append(p); }
      const text = el('span', 'w-text');
      e.append(label(row), box, text);
      return {
        el: e, set(v) {
          pips.forEach((p, k) => p.classList.toggle('on', k < v));
          e.dataset.stage = v;
          text.textContent = v + ' ' + (valueName(row, v) || '');
        },
      };
    },
    notch(row) { return number(row, 'w-notch'); },
    number(row) { return number(row, 'w-number'); },
    constant(row) { return number(row, 'w-number w-constant'); },
    wiper(row) {
      const e = el('div', 'w w-wiper');
      const s = svg('svg', { viewBox: '-55 -55 110 60', width: 130, height: 72 });
      s.append(svg('path', { d: 'M -50 0 A 50 50 0 0 1 50 0', class: 'glass' }));
      const blade = svg('line', { x1: 0, y1: 0, x2: -48, y2: 0, class: 'blade' });
      s.append(blade);
      const text = el('span', 'w-text');
      e.append(s, label(row), text);
      return {
        el: e, set(v) {
          blade.setAttribute('transform', 'rotate(' + (Math.max(0, Math.min(100, v)) * 1.8) + ')');
          text.textContent = 'wiper ' + v;
        },
      };
    },
    drops(row) {
      const e = el('span', 'w w-drop');
      return { el: e, set(v) { e.classList.toggle('on', v === 1); } };
    },
    sound(row, options) {
      const e = el('div', 'w w-sound');
      const state = el('span', 'sound-state');
      const strip = document.createElement('canvas');
      strip.width = 240; strip.height = 14; strip.className = 'strip';
      e.append(label(row), el('span', 'w-text', row.meaning), state, strip);
      let last = null;
      return {
        el: e, set(v) {
          state.textContent = v === 1 ? 'played once' : v === 0 ? 'looping' : v === -10000 ? 'stopped' :
            v === 2 ? 'idle' : String(v);
          e.dataset.state = v === 1 ? 'once' : v === 0 ? 'loop' : 'stopped';
        },
        extra(x) {
          // The last ten seconds and the next two: loops as bars, triggers as ticks.
          if (!options.history || x.timeMs === undefined || x.timeMs === last) return;
          last = x.timeMs;
          const from = x.timeMs - 10000, to = x.timeMs + 2000;
          const c = strip.getContext('2d'), W = strip.width, H = strip.height;
          c.clearRect(0, 0, W, H);
          c.fillStyle = '#eef0f4'; c.fillRect(0, 0, W, H);
          const px = t => (t - from) / (to - from) * W;
          const h = options.history(row.slot, from, to);
          for (let k = 0; k < h.length; k++) {
            const [t, v] = h[k];
            const end = k + 1 < h.length ? h[k + 1][0] : to;
            if (v === 0) { c.fillStyle = '#e07b00'; c.fillRect(px(t), 3, Math.max(1, px(end) - px(t)), H - 6); }
            if (v === 1 && t >= from) { c.fillStyle = '#1f5fbf'; c.fillRect(px(t) - 1, 0, 3, H); }
          }
          c.fillStyle = '#c00'; c.fillRect(px(x.timeMs), 0, 1, H);
        },
      };
    },
  };
  function named(row, cls) {
    const e = el('div', 'w ' + cls);
    const code = el('span', 'code');
    const text = el('span', 'w-text');
    e.append(label(row), code, text);
    return {
      el: e, set(v) {
        code.textContent = String(v);
        text.textContent = valueName(row, v) || row.meaning;
      },
    };
  }
  function number(row, cls) {
    const e = el('div', 'w ' + cls);
    const n = el('span', 'num');
    e.append(label(row), n, el('span', 'w-text', row.meaning));
    return { el: e, set(v) { n.textContent = String(v); } };
  }

  function build(container, table, options) {
    options = options || {};
    container.classList.add('cab');
    const widgets = [];
    const groups = new Map();
    const groupBox = g => {
      if (!groups.has(g)) {
        const box = el('section', 'cab-group cab-' + g);
        box.append(el('h3', '', GROUP_TITLES[g] || g));
        const body = el('div', 'cab-body');
        box.append(body);
        groups.set(g, body);
      }
      return groups.get(g);
    };
    // The train beside the channels: time, position, speed, notches, doors.
    const train = el('section', 'cab-group cab-train');
    train.append(el('h3', '', 'Train'));
    const tbody = el('div', 'cab-body');
    train.append(tbody);
    const quantities = {};
    [['time', 'time'], ['position', 'position'], ['speed', 'speed'], ['notches', 'returned notch (driver)'],
      ['doors', 'doors'], ['reverser', 'reverser']].forEach(([k, title]) => {
      const q = el('div', 'q');
      q.dataset.quantity = k;
      const v = el('span', 'q-value');
      q.append(el('span', 'q-name', title), v);
      quantities[k] = v;
      tbody.append(q);
    });
    container.append(train);
    GROUPS.forEach(groupBox);
    let dropRow = null, lastDrop = -1;
    table.forEach(row => {
      const make = makers[row.kind] || makers.number;
      const w = make(row, options);
      w.row = row;
      w.value = undefined;
      w.el.dataset.channel = row.id;
      w.el.title = tip(row);
      if (row.kind === 'drops') {
        if (!dropRow) {
          dropRow = el('div', 'drop-row');
          dropRow.title = 'rain-drop cells ' + row.id + ' onwards: ' + row.meaning;
          groupBox(row.group).append(dropRow);
          lastDrop = (options.dropFirst !== undefined ? options.dropFirst : row.slot) - 1;
        }
        // Cells that another channel owns keep their place in the row, drawn as taken.
        for (let c = lastDrop + 1; c < row.slot; c++) {
          const owner = table.find(r => r.slot === c);
          const taken = el('span', 'taken');
          taken.title = 'panel:' + c + ': ' + (owner ? owner.meaning + ' (' + owner.column + ')' : 'not a drop cell');
          dropRow.append(taken);
        }
        lastDrop = row.slot;
        dropRow.append(w.el);
      } else if (row.kind === 'bar') {
        // The halves of one bar side by side, in the order of the segments they carry.
        const box = groupBox(row.group);
        let bar = box.querySelector('.bar-row');
        if (!bar) { bar = el('div', 'bar-row'); box.append(bar); }
        const first = k => Number((/segments (\d+)/.exec(k) || [0, 0])[1]);
        w.el.dataset.first = first(row.meaning);
        const after = Array.from(bar.children).find(c => Number(c.dataset.first) > first(row.meaning));
        bar.insertBefore(w.el, after || null);
      } else {
        groupBox(row.group).append(w.el);
      }
      widgets.push(w);
    });
    groups.forEach((body, g) => { if (!body.children.length) body.parentNode.remove(); else container.append(body.parentNode); });

    const fmtTime = ms => {
      const s = ms / 1000;
      const m = Math.floor(s / 60);
      return s.toFixed(3) + ' s (' + m + ':' + String((s - 60 * m).toFixed(2)).padStart(5, '0') + ')';
    };
    return {
      widgets,
      show(panel, sound, extra) {
        extra = extra || {};
        for (let k = 0; k < widgets.length; k++) {
          const w = widgets[k];
          const slot = w.row.slot;
          const v = slot < 256 ? panel[slot] : sound[slot - 256];
          if (v !== w.value) {
            w.value = v;
            w.el.dataset.value = v;
            w.set(v);
          }
          if (w.extra) w.extra(extra);
        }
        if (extra.timeMs !== undefined) quantities.time.textContent = fmtTime(extra.timeMs);
        if (extra.position !== undefined) quantities.position.textContent = extra.position.toFixed(1) + ' m';
        if (extra.speed !== undefined && extra.speed !== null) quantities.speed.textContent = extra.speed.toFixed(2) + ' km/h';
        if (extra.brake !== undefined) {
          quantities.notches.textContent = 'B' + extra.brake + ' P' + extra.power + '  (driver B' + extra.driverBrake +
            ' P' + extra.driverPower + ')';
          quantities.notches.parentNode.classList.toggle('override',
            extra.brake !== extra.driverBrake || extra.power !== extra.driverPower);
        }
        if (extra.doorsOpen !== undefined) quantities.doors.textContent = extra.doorsOpen ? 'open' : 'closed';
        if (extra.reverser !== undefined) quantities.reverser.textContent =
          extra.reverser === 1 ? 'forward' : extra.reverser === -1 ? 'reverse' : 'neutral';
      },
    };
  }

  global.Cab = { build, valueName, describe, kinds: Object.keys(makers) };
})(typeof window !== 'undefined' ? window : globalThis);
