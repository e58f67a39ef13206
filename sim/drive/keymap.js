/* The drive page's key map: every function a keyboard key can be bound to (the handles, the cab's
 * keys from the channel table, pause and mute), with the default bindings, kept in the browser.
 *
 *   const keys = DriveKeymap.create(keyRows)   keyRows: the channel table's [{name, index, meaning}]
 *   keys.cabKeys     [{fn: 'atoSelect', code, meaning}]: kKeyAtoSelect -> atoSelect
 *   keys.functions   [{fn, label, key, cab?}] in the order the key map dialog lists them
 *   keys.map         {fn: KeyboardEvent.code}, the bindings in force
 *   keys.load(), keys.save(), keys.reset()
 *
 * A global `DriveKeymap`; no other dependency.
 */
(function (global) {
  'use strict';

  const STORE = 'cabsim-drive-keymap';
  const CAB_DEFAULTS = {atoStart: 'Space', release: 'KeyR', restricted: 'KeyF', testA: 'Digit5', testB: 'Digit6',
    atoSelect: 'KeyO', dvsAck: 'KeyV', pushButton: 'KeyE'};

  function create(keyRows) {
    const cabKeys = keyRows.map((k) => ({
      fn: k.name.replace(/^kKey/, '').replace(/^./, (c) => c.toLowerCase()),
      code: k.index,
      meaning: k.meaning,
    }));
    const functions = [
      {fn: 'powerUp', label: 'power: one notch up', key: 'KeyQ'},
      {fn: 'powerDown', label: 'power: one notch down', key: 'KeyA'},
      {fn: 'brakeUp', label: 'brake: one notch more', key: 'KeyW'},
      {fn: 'brakeDown', label: 'brake: one notch less', key: 'KeyS'},
      {fn: 'emergency', label: 'brake: emergency', key: 'KeyX'},
      {fn: 'reverserForward', label: 'reverser: towards forward', key: 'ArrowUp'},
      {fn: 'reverserBackward', label: 'reverser: towards backward', key: 'ArrowDown'},
      {fn: 'horn', label: 'horn', key: 'KeyH'},
    ];
    for (const k of cabKeys)
      functions.push({fn: k.fn, label: `key ${k.code}: ${k.meaning}`, key: CAB_DEFAULTS[k.fn] || '', cab: k});
    functions.push({fn: 'pause', label: 'page: pause / go on', key: 'KeyP'});
    functions.push({fn: 'mute', label: 'page: sounds off / on', key: 'KeyM'});

    const keys = {
      cabKeys,
      functions,
      map: {},
      load() {
        for (const fn of Object.keys(keys.map)) delete keys.map[fn];
        for (const f of functions) keys.map[f.fn] = f.key;
        try {
          Object.assign(keys.map, JSON.parse(global.localStorage.getItem(STORE) || '{}'));
        } catch (e) { /* a file:// page may have no storage: the defaults stay */ }
      },
      save() {
        try { global.localStorage.setItem(STORE, JSON.stringify(keys.map)); } catch (e) { /* as above */ }
      },
      reset() {
        try { global.localStorage.removeItem(STORE); } catch (e) { /* no storage */ }
        keys.load();
      },
    };
    keys.load();
    return keys;
  }

  global.DriveKeymap = {create};
})(typeof window !== 'undefined' ? window : globalThis);
