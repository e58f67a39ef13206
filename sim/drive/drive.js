// The drive page: starts the engine (cabsim's run loop and the library in WebAssembly), grants it
// time at the chosen rate, passes the driver's handles and keys to it and draws what the cab
// shows. Nothing here decides what the train or the cab does; it only asks and shows. The key map
// (keymap.js), the sounds (sounds.js), the track ahead (track.js) and the cab panel (the report's
// cab.js) are modules of their own; this script ties them to the engine and the page.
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

  // What the engine takes between frames and where drive_state() puts each field, as the engine
  // describes them once it has started (engine.cpp, drive_layout).
  let Input = {};
  let STATE = [];

  // The key map, with the cab keys by function from the channel table.
  const keys = DriveKeymap.create(channels.keys);
  const {cabKeys, functions: FUNCTIONS, map: keymap} = keys;
  const emergencyNotch = route.brakeNotches + 1;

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
      case 'mute': return setMuted(!sounds.muted);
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
      keys.save();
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
    keys.reset();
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

  // ---- sounds --------------------------------------------------------------------------------
  const sounds = DriveSounds.create(channels.sound);
  const unlockAudio = () => sounds.unlock();
  const playSounds = () => { if (sound) sounds.play(sound, soundOnce, state.time); };
  const setMuted = (m) => {
    sounds.setMuted(m);
    $('mute').textContent = m ? 'sound off' : 'sound on';
    $('mute').classList.toggle('on', !m);
  };
  $('mute').addEventListener('click', () => { unlockAudio(); setMuted(!sounds.muted); });
  setMuted(false);

  // ---- the track ahead -----------------------------------------------------------------------
  const drawTrack = DriveTrack.create($('track'), $('track-legend'), route);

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
    drawTrack(state, panel);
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
    sounds() { return sounds.log(); },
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
    ({input: Input, state: STATE} = JSON.parse(M.UTF8ToString(M._drive_layout())));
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
