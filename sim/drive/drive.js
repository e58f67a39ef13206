// The drive page: starts the engine (cabsim's run loop and the library in WebAssembly), grants it
// time at the chosen rate, passes the driver's handles and keys to it and draws what the cab
// shows. Nothing here decides what the train or the cab does; it only asks and shows.
'use strict';

(function () {
  // The page's data: a JSON block, never script, so no text of the scenario can run.
  const DRIVE = JSON.parse(document.getElementById('drive-data').textContent);
  const route = DRIVE.route;
  const channels = DRIVE.channels;
  const $ = (id) => document.getElementById(id);
  const status = $('status');
  const setStatus = (state, text) => {
    status.dataset.state = state;
    status.textContent = text;
  };
  window.addEventListener('error', (e) => setStatus('error', 'script error: ' + e.message));

  // What the engine takes between frames (engine.cpp, Input).
  const Input = {reverser: 1, power: 2, brake: 3, keyDown: 4, keyUp: 5, horn: 6, doors: 7};
  // Where drive_state() puts each field.
  const STATE = ['time', 'position', 'speed', 'pressure', 'brake', 'power', 'reverser', 'driverBrake',
    'driverPower', 'mode', 'permitted', 'doorsOpen', 'station', 'frames', 'ended'];

  // The cab keys by function, from the channel table: kKeyAtoSelect -> atoSelect.
  const cabKeys = channels.keys.map((k) => ({
    fn: k.name.replace(/^kKey/, '').replace(/^./, (c) => c.toLowerCase()),
    code: k.index,
    meaning: k.meaning,
  }));
  const emergencyNotch = route.brakeNotches + 1;

  // Functions a keyboard key can be bound to, with the default binding (KeyboardEvent.code).
  const FUNCTIONS = [
    {fn: 'powerUp', label: 'power: one notch up', key: 'KeyQ'},
    {fn: 'powerDown', label: 'power: one notch down', key: 'KeyA'},
    {fn: 'brakeUp', label: 'brake: one notch more', key: 'KeyW'},
    {fn: 'brakeDown', label: 'brake: one notch less', key: 'KeyS'},
    {fn: 'emergency', label: 'brake: emergency', key: 'KeyX'},
    {fn: 'reverserForward', label: 'reverser: towards forward', key: 'ArrowUp'},
    {fn: 'reverserBackward', label: 'reverser: towards backward', key: 'ArrowDown'},
    {fn: 'horn', label: 'horn', key: 'KeyH'},
  ];
  const CAB_DEFAULTS = {atoStart: 'Space', release: 'KeyR', restricted: 'KeyF', testA: 'Digit5', testB: 'Digit6',
    atoSelect: 'KeyO', dvsAck: 'KeyV', pushButton: 'KeyE'};
  for (const k of cabKeys)
    FUNCTIONS.push({fn: k.fn, label: `key ${k.code}: ${k.meaning}`, key: CAB_DEFAULTS[k.fn] || '', cab: k});
  FUNCTIONS.push({fn: 'pause', label: 'page: pause / go on', key: 'KeyP'});
  FUNCTIONS.push({fn: 'mute', label: 'page: sounds off / on', key: 'KeyM'});

  const STORE = 'cabsim-drive-keymap';
  let keymap = {};
  const loadKeymap = () => {
    keymap = {};
    for (const f of FUNCTIONS) keymap[f.fn] = f.key;
    try {
      Object.assign(keymap, JSON.parse(localStorage.getItem(STORE) || '{}'));
    } catch (e) { /* a file:// page may have no storage: the defaults stay */ }
  };
  const saveKeymap = () => {
    try { localStorage.setItem(STORE, JSON.stringify(keymap)); } catch (e) { /* as above */ }
  };
  loadKeymap();

  $('title').textContent = route.name;
  document.title = 'Drive: ' + route.name;
  // The report's cab panel (sim/report/cab.js), built from the same channel table.
  const cab = Cab.build($('cab'), channels.table, {});

  // ---- the engine ----------------------------------------------------------------------------
  let M = null;
  let state = {};
  let panel = null, sound = null, soundOnce = null;
  let ended = false;
  let timers = [];  // key releases at host time: {at, fn}
  let target = 0;   // s of host time granted so far (the last frame may run a little beyond it)
  let rate = 1;

  const readState = () => {
    const a = new Float64Array(M.HEAPF64.buffer, M._drive_state(), STATE.length);
    const s = {};
    STATE.forEach((k, i) => { s[k] = a[i]; });
    s.doorsOpen = s.doorsOpen !== 0;
    s.ended = s.ended !== 0;
    state = s;
    const p = M._drive_panel();
    if (p) {
      panel = new Int32Array(M.HEAP32.buffer, p, 256);
      sound = new Int32Array(M.HEAP32.buffer, M._drive_sound(), 256);
      soundOnce = new Int32Array(M.HEAP32.buffer, M._drive_sound_once(), 256);
    }
    return s;
  };

  const input = (what, value) => {
    if (M && !ended) M._drive_input(what, value | 0);
  };

  // Runs frames until host time `to` (s since the start), releasing held keys on their time.
  const advance = (to) => {
    while (M && !ended) {
      const next = timers.length ? timers[0].at : Infinity;
      const stop = Math.min(to, next);
      if (stop > state.time) {
        M._drive_grant(stop);
        const before = state.frames;
        M.cabWake();
        readState();
        if (state.ended) ended = true;
        if (state.frames === before) break;
      }
      let fired = false;
      while (timers.length && timers[0].at <= state.time) {
        timers.shift().fn();
        fired = true;
      }
      if (!fired && state.time >= to) break;
    }
  };
  const after = (seconds, fn) => {
    timers.push({at: state.time + seconds, fn});
    timers.sort((a, b) => a.at - b.at);
  };

  // ---- handles and keys ----------------------------------------------------------------------
  const handles = {power: 0, brake: 0, reverser: 0};
  const setHandle = (name, value) => {
    const max = {power: route.powerNotches, brake: emergencyNotch, reverser: 1}[name];
    const min = name === 'reverser' ? -1 : 0;
    value = Math.max(min, Math.min(max, Math.round(value)));
    if (handles[name] === value) return;
    handles[name] = value;
    input(Input[name], value);
    drawHandles();
  };
  const held = new Set();
  const keyCode = (key) => {
    if (typeof key === 'number') return key;
    const k = cabKeys.find((c) => c.fn === key);
    if (!k) throw new Error(`no cab key '${key}': one of ${cabKeys.map((c) => c.fn).join(', ')} or a key code`);
    return k.code;
  };
  const keyDown = (key) => {
    const code = keyCode(key);
    if (held.has(code)) return;
    held.add(code);
    input(Input.keyDown, code);
    drawKeys();
  };
  const keyUp = (key) => {
    const code = keyCode(key);
    if (!held.has(code)) return;
    held.delete(code);
    input(Input.keyUp, code);
    drawKeys();
  };

  // A function of the key map, pressed (down = true) or let go.
  const act = (fn, down) => {
    const f = FUNCTIONS.find((x) => x.fn === fn);
    if (!f) return;
    if (f.cab) return down ? keyDown(f.cab.code) : keyUp(f.cab.code);
    if (!down) return;
    switch (fn) {
      case 'powerUp': return setHandle('power', handles.power + 1);
      case 'powerDown': return setHandle('power', handles.power - 1);
      case 'brakeUp': return setHandle('brake', handles.brake + 1);
      case 'brakeDown': return setHandle('brake', handles.brake - 1);
      case 'emergency': return setHandle('brake', emergencyNotch);
      case 'reverserForward': return setHandle('reverser', handles.reverser + 1);
      case 'reverserBackward': return setHandle('reverser', handles.reverser - 1);
      case 'horn': return input(Input.horn, 0);
      case 'pause': return setRate(rate === 0 ? lastRate : 0);
      case 'mute': return setMuted(!muted);
    }
  };

  // On screen: handle buttons act on click, cab keys are held while the pointer is down.
  const reverserBox = $('reverser');
  [[-1, 'B'], [0, 'N'], [1, 'F']].forEach(([v, label]) => {
    const b = document.createElement('button');
    b.textContent = label;
    b.dataset.value = v;
    b.addEventListener('click', () => setHandle('reverser', v));
    reverserBox.appendChild(b);
  });
  document.querySelectorAll('#controls button[data-fn]').forEach((b) =>
    b.addEventListener('click', () => { unlockAudio(); act(b.dataset.fn, true); }));
  const keyButtons = {};
  for (const k of cabKeys) {
    const b = document.createElement('button');
    const small = document.createElement('small');
    small.append(`key ${k.code} · `, document.createElement('kbd'));
    b.append(`${k.fn} `, small);
    b.title = k.meaning;
    b.addEventListener('pointerdown', (e) => { unlockAudio(); b.setPointerCapture(e.pointerId); keyDown(k.code); });
    b.addEventListener('pointerup', () => keyUp(k.code));
    b.addEventListener('pointercancel', () => keyUp(k.code));
    $('cab-keys').appendChild(b);
    keyButtons[k.code] = b;
  }
  const drawHandles = () => {
    $('power-value').textContent = handles.power;
    $('brake-value').textContent = handles.brake === emergencyNotch ? `${handles.brake} (emergency)` : handles.brake;
    reverserBox.querySelectorAll('button').forEach((b) => b.classList.toggle('on', +b.dataset.value === handles.reverser));
  };
  const drawKeys = () => {
    for (const k of cabKeys) {
      const b = keyButtons[k.code];
      b.classList.toggle('held', held.has(k.code));
      b.querySelector('kbd').textContent = keymap[k.fn] || 'unbound';
    }
  };

  // Keyboard: the key map, unless a binding is being changed.
  let rebinding = null;
  document.addEventListener('keydown', (e) => {
    if (rebinding) {
      e.preventDefault();
      keymap[rebinding] = e.code;
      rebinding = null;
      saveKeymap();
      drawKeymap();
      drawKeys();
      return;
    }
    if ($('keymap').open || $('report').open) return;
    const fn = Object.keys(keymap).find((f) => keymap[f] === e.code);
    if (!fn) return;
    e.preventDefault();
    unlockAudio();
    if (!e.repeat) act(fn, true);
  });
  document.addEventListener('keyup', (e) => {
    const fn = Object.keys(keymap).find((f) => keymap[f] === e.code);
    if (fn) act(fn, false);
  });
  // A key held when the page loses focus would stay down for ever.
  window.addEventListener('blur', () => { for (const code of [...held]) keyUp(code); });

  const drawKeymap = () => {
    const t = $('keymap-table');
    t.replaceChildren();
    for (const f of FUNCTIONS) {
      const row = t.insertRow();
      row.insertCell().textContent = f.label;
      const b = document.createElement('button');
      b.textContent = keymap[f.fn] || '(none)';
      b.className = rebinding === f.fn ? 'waiting' : '';
      b.addEventListener('click', () => { rebinding = f.fn; drawKeymap(); });
      row.insertCell().appendChild(b);
    }
  };
  $('show-keys').addEventListener('click', () => { drawKeymap(); $('keymap').showModal(); });
  $('keymap-close').addEventListener('click', () => { rebinding = null; $('keymap').close(); });
  $('keymap-reset').addEventListener('click', () => {
    try { localStorage.removeItem(STORE); } catch (e) { /* no storage */ }
    loadKeymap();
    drawKeymap();
    drawKeys();
  });

  // ---- time ----------------------------------------------------------------------------------
  let lastRate = 1;
  const setRate = (r) => {
    if (rate !== 0) lastRate = rate;
    rate = r;
    document.querySelectorAll('button[data-rate]').forEach((b) => b.classList.toggle('on', +b.dataset.rate === rate));
  };
  document.querySelectorAll('button[data-rate]').forEach((b) =>
    b.addEventListener('click', () => { unlockAudio(); setRate(+b.dataset.rate); }));

  // ---- sounds: a short generated tone per channel --------------------------------------------
  // Pitch and length per sound channel; a loop repeats its tone until the channel stops it.
  const TONES = {1: [880, 0.25], 2: [1320, 0.12], 3: [1568, 0.08], 4: [660, 0.3], 10: [220, 0.04],
    11: [180, 0.04], 12: [140, 0.03], 13: [330, 0.05]};
  let audio = null;
  let muted = false;
  const loops = {};
  const unlockAudio = () => {
    if (audio || !window.AudioContext) return;
    try { audio = new AudioContext(); } catch (e) { audio = null; }
  };
  const tone = (channel, at) => {
    const [freq, len] = TONES[channel] || [500, 0.1];
    const o = audio.createOscillator();
    const g = audio.createGain();
    o.frequency.value = freq;
    o.type = channel >= 10 ? 'square' : 'sine';
    g.gain.setValueAtTime(0.0001, at);
    g.gain.exponentialRampToValueAtTime(0.15, at + 0.005);
    g.gain.exponentialRampToValueAtTime(0.0001, at + len);
    o.connect(g).connect(audio.destination);
    o.start(at);
    o.stop(at + len + 0.02);
  };
  // What the page decided to sound, whether or not it could be heard: {time, channel, what}.
  const soundLog = [];
  const note = (channel, what) => {
    soundLog.push({time: state.time, channel, what});
    if (soundLog.length > 10000) soundLog.splice(0, 5000);
  };
  const playSounds = () => {
    if (!sound) return;
    for (const c of channels.sound) {
      const i = c.index;
      const once = soundOnce[i];
      soundOnce[i] = 0;
      for (let k = 0; k < once; ++k) note(i, 'once');
      const looping = sound[i] === 0;
      if (looping && !loops[i]) {
        loops[i] = {next: 0};
        note(i, 'loop');
      }
      if (!looping && loops[i]) {
        delete loops[i];
        note(i, 'stop');
      }
      if (!audio || muted || audio.state !== 'running') continue;
      if (once > 0) tone(i, audio.currentTime);
      const l = loops[i];
      if (l && audio.currentTime >= l.next) {
        const len = (TONES[i] || [0, 0.1])[1];
        tone(i, audio.currentTime);
        l.next = audio.currentTime + len * 2.2;
      }
    }
  };
  const setMuted = (m) => {
    muted = m;
    $('mute').textContent = muted ? 'sound off' : 'sound on';
    $('mute').classList.toggle('on', !muted);
  };
  $('mute').addEventListener('click', () => { unlockAudio(); setMuted(!muted); });
  setMuted(false);

  // ---- the track ahead -----------------------------------------------------------------------
  const authorityEnd = (b) => b.type === 1 || (b.type === 2 && (b.data === 0 || b.data > 20));
  const beaconEnd = (b) => (b.to !== undefined ? b.to : b.at + b.distance);
  const track = $('track');
  const tc = track.getContext('2d');
  let trackDrawnAt = null;
  const drawTrack = () => {
    const x0 = state.position;
    const key = `${x0.toFixed(1)}|${state.permitted}|${panel ? panel[12] * 100 + panel[13] * 10 + panel[14] : ''}`;
    if (key === trackDrawnAt) return;
    trackDrawnAt = key;
    const W = track.width, H = track.height, ahead = 2000, left = 40;
    const px = (x) => left + (x - x0) / ahead * (W - left - 10);
    tc.clearRect(0, 0, W, H);
    tc.fillStyle = '#555';
    tc.fillRect(0, 78, W, 4);
    tc.font = '11px sans-serif';
    // The last authority end passed, and those of the beacons ahead.
    let end = null;
    for (const b of route.beacons) if (b.at <= x0 && authorityEnd(b)) end = beaconEnd(b);
    // Each beacon labelled by what it does, in the first of three rows above the track where it
    // overlaps no other label; one that fits nowhere waits until the train is nearer. What was
    // drawn is kept on the canvas for whoever reads the page.
    const rowEnds = [-Infinity, -Infinity, -Infinity], drawn = [];
    for (const b of route.beacons) {
      if (b.at < x0 - 50 || b.at > x0 + ahead) continue;
      const x = px(b.at);
      tc.fillStyle = '#7ad';
      tc.fillRect(x - 1, 70, 3, 20);
      const w = tc.measureText(b.label).width;
      const row = rowEnds.findIndex((end) => x + 3 > end + 6);
      if (row < 0 || x + 3 + w > W) continue;
      rowEnds[row] = x + 3 + w;
      const y = 64 - 14 * row;
      tc.fillText(b.label, x + 3, y);
      drawn.push({text: b.label, left: x + 3, right: x + 3 + w, top: y - 10, bottom: y + 2});
    }
    track.dataset.labels = JSON.stringify(drawn);
    for (const s of route.stations) {
      if (s.stop < x0 - 50 || s.stop > x0 + ahead) continue;
      const x = px(s.stop);
      tc.fillStyle = s.pass ? '#888' : '#fc6';
      tc.fillRect(x - 2, 84, 4, 26);
      tc.fillText(`${s.name}${s.pass ? ' (pass)' : ''}`, x + 4, 106);
    }
    if (end !== null && end <= x0 + ahead) {
      const x = px(end);
      tc.fillStyle = '#f55';
      tc.fillRect(x - 2, 60, 4, 40);
      tc.fillText(`authority end ${(end - x0).toFixed(0)} m`, Math.min(x + 4, W - 130), 125);
    }
    tc.fillStyle = '#fd4';
    tc.beginPath();
    tc.moveTo(left, 80);
    tc.lineTo(left - 14, 72);
    tc.lineTo(left - 14, 88);
    tc.fill();
    const target = panel ? cab_digits(panel) : '';
    tc.fillStyle = '#ccc';
    tc.fillText(`shown: permitted ${Number.isNaN(state.permitted) ? '—' : state.permitted + ' km/h'}, ` +
      `target ${target || '—'}`, 8, 18);
    $('track-legend').textContent = `${ahead} m ahead; beacons in blue, stop positions in yellow, ` +
      `the authority end in red`;
  };
  const cab_digits = (p) => {
    const d = [p[12], p[13], p[14]];
    if (d.some((v) => v < 0 || v > 9)) return '';
    return `${d[0] * 100 + d[1] * 10 + d[2]} km/h`;
  };

  // ---- drawing and the frame loop ------------------------------------------------------------
  const draw = () => {
    if (!panel) return;
    if (DRIVE.keepScript && (handles.power !== state.driverPower || handles.brake !== state.driverBrake)) {
      handles.power = state.driverPower;  // the script moved them
      handles.brake = state.driverBrake;
      drawHandles();
    }
    cab.show(panel, sound, {timeMs: Math.round(state.time * 1000), position: state.position, speed: state.speed,
      brake: state.brake, power: state.power, driverBrake: state.driverBrake, driverPower: state.driverPower,
      doorsOpen: state.doorsOpen, reverser: state.reverser, pressure: state.pressure});
    $('time').textContent = `${state.time.toFixed(1)} s`;
    $('position').textContent = `${state.position.toFixed(1)} m`;
    $('speed').textContent = `${state.speed.toFixed(1)} km/h`;
    drawTrack();
  };

  const costs = [];
  const engineCosts = [];
  let lastTs = null;
  const tick = (ts) => {
    const t0 = performance.now();
    if (lastTs !== null && rate > 0 && !ended) {
      target += Math.min(ts - lastTs, 100) / 1000 * rate;
      advance(target);
    }
    engineCosts.push(performance.now() - t0);
    if (engineCosts.length > 100000) engineCosts.splice(0, 50000);
    lastTs = ts;
    draw();
    playSounds();
    if (ended && status.dataset.state === 'running') setStatus('ended', `the drive ended at ${state.time.toFixed(1)} s`);
    costs.push(performance.now() - t0);
    if (costs.length > 100000) costs.splice(0, 50000);
    requestAnimationFrame(tick);
  };

  // ---- the record: report and call log ------------------------------------------------------
  const readText = (path) => {
    M._drive_flush();
    return M.FS.readFile(path, {encoding: 'utf8'});
  };
  const report = () => {
    // A direct call: ccall would hand back a promise while the run loop waits.
    const rc = M._drive_report();
    if (rc !== 0) throw new Error(M.UTF8ToString(M._drive_failure()));
    return M.FS.readFile('/report.html', {encoding: 'utf8'});
  };
  const download = (name, text, type) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([text], {type}));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  };
  const stem = DRIVE.file.replace(/\.toml$/, '');
  let reportHtml = '';
  let reportUrl = null;
  $('show-report').addEventListener('click', () => {
    reportHtml = report();
    // A document of its own (not srcdoc), so the report can keep its moment in its address.
    if (reportUrl) URL.revokeObjectURL(reportUrl);
    reportUrl = URL.createObjectURL(new Blob([reportHtml], {type: 'text/html'}));
    // Opened at the drive's moment, where the driver wants to see why, not at the start.
    $('report-frame').src = `${reportUrl}#t=${state.time.toFixed(3).replace(/\.?0+$/, '')}`;
    $('report').showModal();
  });
  $('report-close').addEventListener('click', () => $('report').close());
  $('report-download').addEventListener('click', () => download(`${stem}-drive.html`, reportHtml, 'text/html'));
  $('download-calls').addEventListener('click', () =>
    download(`${stem}-drive.calls`, readText('/drive.calls'), 'text/plain'));

  // ---- the page's programming face ----------------------------------------------------------
  let readyResolve;
  const ready = new Promise((r) => { readyResolve = r; });
  const snapshot = () => Object.assign({}, state, {
    panel: panel ? Array.from(panel) : [], sound: sound ? Array.from(sound) : [],
    handles: Object.assign({}, handles), held: [...held],
  });
  window.cab = {
    ready,
    // A cab key by function (see keys()) or host code: down now, up after `hold` s of host time.
    press(key, hold = 0.2) {
      keyDown(key);
      after(hold, () => keyUp(key));
      return this;
    },
    down(key) { keyDown(key); return this; },
    up(key) { keyUp(key); return this; },
    // handle({power, brake, reverser}) with any of the three; brake = brakeNotches + 1 is the emergency brake.
    handle(h) {
      for (const name of ['reverser', 'power', 'brake']) if (h[name] !== undefined) setHandle(name, h[name]);
      return this;
    },
    // Runs `seconds` of host time at once (whatever the rate) and returns the state after it.
    run(seconds) {
      advance(state.time + seconds);
      target = Math.max(target, state.time);  // the clock goes on from here
      draw();
      playSounds();
      return snapshot();
    },
    state: snapshot,
    rate(r) { setRate(r); return this; },
    // Every sound the page started or stopped: [{time, channel, what: 'once' | 'loop' | 'stop'}].
    sounds() { return soundLog.slice(); },
    keys() { return cabKeys.map((k) => ({fn: k.fn, code: k.code, meaning: k.meaning, bound: keymap[k.fn]})); },
    keymap() { return Object.assign({}, keymap); },
    callLog() { return readText('/drive.calls'); },
    trace() { return readText('/drive.trace'); },
    report,
    // Page work per animation frame in ms: all of it, and the engine's part (the library's frames
    // and the run loop around them).
    frameCost() {
      const stats = (list) => {
        const c = list.slice(10).sort((a, b) => a - b);
        const at = (q) => c[Math.min(c.length - 1, Math.floor(q * c.length))];
        return {frames: c.length, mean: c.reduce((a, b) => a + b, 0) / Math.max(1, c.length), median: at(0.5),
          p95: at(0.95), p99: at(0.99), max: c[c.length - 1]};
      };
      return Object.assign(stats(costs), {engine: stats(engineCosts)});
    },
  };

  // ---- start ---------------------------------------------------------------------------------
  // What stopped the engine, in words: a C++ exception that nothing caught reaches the page as a
  // bare number, which says nothing to the person driving.
  const reason = (e) => typeof e === 'number' ? 'a fault inside the engine that it could not describe (an uncaught C++ exception)'
    : (e && e.message) || String(e);
  createDriveEngine().then((engine) => {
    M = engine;
    // The scenario in a folder of its own, with the tables it reads beside it as it names them.
    M.FS.mkdir('/scenario');
    const path = '/scenario/' + DRIVE.file;
    M.FS.writeFile(path, DRIVE.toml);
    for (const t of DRIVE.tables) {
      if (M.ccall('drive_table', 'number', ['string', 'string', 'string'], [path, t.written, t.text]) !== 0) {
        ended = true;
        setStatus('error', M.UTF8ToString(M._drive_failure()));
        return;
      }
    }
    const done = M.ccall('drive_run', 'number', ['string', 'number', 'number', 'string', 'string'],
      [path, DRIVE.keepScript ? 1 : 0, DRIVE.seconds, '/drive.calls', '/drive.trace'], {async: true});
    done.then((rc) => {
      ended = true;
      if (rc !== 0) setStatus('error', M.UTF8ToString(M._drive_failure()));
    }).catch((e) => {
      ended = true;
      setStatus('error', 'the engine stopped: ' + reason(e));
    });
    readState();
    if (ended || !M.cabWake) return;
    // The host's handles as the scenario sets them before the first frame.
    handles.reverser = route.reverser;
    handles.power = route.power;
    handles.brake = route.brake;
    drawHandles();
    drawKeys();
    setStatus('running', DRIVE.keepScript ? 'the script drives; your inputs join it' : 'you drive');
    draw();
    readyResolve();
    requestAnimationFrame(tick);
  }).catch((e) => setStatus('error', 'the engine did not start: ' + reason(e)));
})();
