// The cab panel, drawn from the channel table: every panel channel whose values are 0 and 1 is a
// lamp, the digit channels make up the target speed, mode code and pressure readouts, the two
// bar channels the 32-segment target-distance bar, and every other channel shows its value.
// update() touches only what changed since the last call.
'use strict';

function CabPanel(container, channels) {
  const byName = {};
  for (const c of channels.panel) byName[c.name] = c.index;
  const idx = (name) => byName[name];
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };

  // Speed dial: the train's speed as a needle, the permitted speed the cab shows as a mark.
  const big = el('div', 'cab-big');
  const svgNs = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(svgNs, 'svg');
  svg.setAttribute('viewBox', '-110 -110 220 220');
  svg.setAttribute('class', 'cab-gauge');
  const angle = (kmh) => (-225 + Math.max(0, Math.min(140, kmh)) / 140 * 270) * Math.PI / 180;
  let ticks = '<circle r="104" fill="#111" stroke="#555"/>';
  for (let v = 0; v <= 140; v += 10) {
    const a = angle(v);
    const r1 = v % 20 === 0 ? 84 : 90;
    ticks += `<line x1="${Math.cos(a) * r1}" y1="${Math.sin(a) * r1}" x2="${Math.cos(a) * 98}" y2="${Math.sin(a) * 98}" stroke="#aaa"/>`;
    if (v % 20 === 0)
      ticks += `<text x="${Math.cos(a) * 70}" y="${Math.sin(a) * 70 + 4}" fill="#ccc" font-size="11" text-anchor="middle">${v}</text>`;
  }
  svg.innerHTML = ticks +
    '<path id="cab-permitted" d="M0,-104 L-6,-90 L6,-90 Z" fill="#f44"/>' +
    '<line id="cab-needle" x1="0" y1="0" x2="0" y2="-88" stroke="#fd4" stroke-width="4"/>' +
    '<circle r="6" fill="#fd4"/>' +
    '<text id="cab-speed" y="42" fill="#9fd" font-size="22" text-anchor="middle">0</text>';
  big.appendChild(svg);

  const readouts = el('div', 'cab-readouts');
  const readout = (label) => {
    readouts.appendChild(el('span', '', label));
    const v = el('span', 'v', '');
    readouts.appendChild(v);
    return v;
  };
  const rTarget = readout('target speed');
  const rMode = readout('mode');
  const rPermitted = readout('permitted');
  const rPressure = readout('cylinder pressure');
  const rFollow = readout('follow distance');
  const rSignal = readout('signal');
  big.appendChild(readouts);
  container.appendChild(big);

  container.appendChild(el('h3', '', 'target distance'));
  const bar = el('div', 'cab-bar');
  const segments = [];
  for (let i = 0; i < 32; ++i) segments.push(bar.appendChild(el('i')));
  container.appendChild(bar);

  // Lamps and values, in the table's order.
  const grid = el('div', 'cab-grid');
  const cells = [];
  for (const c of channels.panel) {
    const lamp = c.values === '0, 1';
    const cell = el('div', lamp ? 'cab-lamp' : 'cab-value');
    cell.title = `panel ${c.index} (${c.name}): ${c.values}`;
    if (lamp) {
      cell.appendChild(el('b'));
      cell.appendChild(el('span', '', c.meaning));
    } else {
      cell.appendChild(document.createTextNode(c.meaning + ' '));
      cell.appendChild(el('span', '', '0'));
    }
    cell.dataset.panel = c.index;
    grid.appendChild(cell);
    cells.push({index: c.index, lamp, cell, value: cell.lastChild, last: undefined});
  }
  container.appendChild(el('h3', '', 'lamps and indications'));
  container.appendChild(grid);

  container.appendChild(el('h3', '', 'sounds'));
  const soundGrid = el('div', 'cab-grid');
  const soundCells = channels.sound.map((c) => {
    const cell = el('div', 'cab-sound', `${c.meaning}`);
    cell.title = `sound ${c.index} (${c.name}): ${c.values}`;
    soundGrid.appendChild(cell);
    return {index: c.index, cell, last: undefined};
  });
  container.appendChild(soundGrid);

  const digits = (panel, names) => {
    let s = '';
    for (const n of names) {
      const d = panel[idx(n)];
      s += d >= 0 && d <= 9 ? String(d) : ' ';
    }
    return s.trim() === '' ? '—' : s.replace(/^0+(?=\d)/, '');
  };
  const needle = svg.querySelector('#cab-needle');
  const permittedMark = svg.querySelector('#cab-permitted');
  const speedText = svg.querySelector('#cab-speed');
  const last = {};
  const set = (key, node, text) => {
    if (last[key] !== text) {
      last[key] = text;
      node.textContent = text;
    }
  };

  return {
    // panel, sound: the host arrays (Int32Array views); state: what the engine reports.
    update(panel, sound, state) {
      const speed = Math.abs(state.speed);
      const sp = speed.toFixed(1);
      if (last.speed !== sp) {
        last.speed = sp;
        needle.setAttribute('transform', `rotate(${angle(speed) * 180 / Math.PI + 90})`);
        speedText.textContent = sp;
      }
      const perm = Number.isNaN(state.permitted) ? null : state.permitted;
      if (last.perm !== perm) {
        last.perm = perm;
        permittedMark.style.display = perm === null ? 'none' : '';
        if (perm !== null) permittedMark.setAttribute('transform', `rotate(${angle(perm) * 180 / Math.PI + 90})`);
      }
      set('target', rTarget, digits(panel, ['kPanelTargetHundreds', 'kPanelTargetTens', 'kPanelTargetUnits']));
      set('mode', rMode, `${state.mode} (panel ${panel[idx('kPanelMode')]})`);
      set('permitted', rPermitted, perm === null ? '—' : `${perm} km/h`);
      set('pressure', rPressure, digits(panel, ['kPanelPressureDigit5', 'kPanelPressureDigit4', 'kPanelPressureDigit3']));
      set('follow', rFollow, digits(panel, ['kPanelFollowHundreds', 'kPanelFollowTens', 'kPanelFollowUnits']));
      set('signal', rSignal, String(panel[idx('kPanelSignal')]));
      const lit = panel[idx('kPanelDistanceBarLow')] + panel[idx('kPanelDistanceBarHigh')];
      if (last.bar !== lit) {
        last.bar = lit;
        segments.forEach((s, i) => s.classList.toggle('lit', i < lit));
      }
      for (const c of cells) {
        const v = panel[c.index];
        if (v === c.last) continue;
        c.last = v;
        if (c.lamp) c.cell.classList.toggle('lit', v !== 0);
        else c.value.textContent = String(v);
      }
      for (const c of soundCells) {
        const v = sound[c.index];
        if (v === c.last) continue;
        c.last = v;
        c.cell.classList.toggle('playing', v === 0 || v === 1);
      }
    },
  };
}
