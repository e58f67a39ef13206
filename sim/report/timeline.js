/* One time line for the whole report: a moment in ms since the start of the run, which the cab,
 * every chart's cursor and the address (#t=seconds) follow.
 *
 *   const tl = Timeline.create({endMs, frameMs(n) -> ms of frame n, stepMs})
 *   tl.on(fn)            fn(ms, source) whenever the moment changes
 *   tl.set(ms, source)   moves the moment (clamped to the run); source names who moved it
 *   tl.ms                the moment
 *   tl.play(rate) / tl.pause() / tl.playing
 *   tl.frame(+1 | -1)    one frame forward or back
 *   tl.bindControls(elements), tl.bindAddress()
 */
(function (global) {
  'use strict';

  function create(opts) {
    const listeners = [];
    const stepMs = opts.stepMs;
    const tl = {
      ms: 0, playing: false, rate: 1,
      on(fn) { listeners.push(fn); },
      set(ms, source) {
        ms = Math.max(0, Math.min(opts.endMs, Math.round(ms)));
        if (ms === tl.ms && source !== 'init') return;
        tl.ms = ms;
        for (const fn of listeners) fn(ms, source || '');
      },
      // The frame at or before the moment, then the one beside it.
      frameIndex(ms) {
        let n = Math.floor(ms / stepMs);
        while (n > 0 && opts.frameMs(n) > ms) n--;
        while (opts.frameMs(n + 1) <= ms) n++;
        return n;
      },
      frame(dir) {
        const n = tl.frameIndex(tl.ms);
        tl.set(opts.frameMs(Math.max(0, n + dir)), 'frame');
      },
      play(rate) {
        if (rate) tl.rate = rate;
        if (tl.playing) return;
        if (tl.ms >= opts.endMs) tl.set(0, 'play');
        tl.playing = true;
        let last = performance.now();
        let exact = tl.ms;
        const tick = now => {
          if (!tl.playing) return;
          exact += (now - last) * tl.rate;
          last = now;
          if (exact >= opts.endMs) { tl.set(opts.endMs, 'play'); tl.pause(); return; }
          tl.set(exact, 'play');
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        for (const fn of listeners) fn(tl.ms, 'state');
      },
      pause() {
        tl.playing = false;
        for (const fn of listeners) fn(tl.ms, 'state');
      },

      bindControls(c) {
        c.scrubber.max = String(opts.endMs);
        c.scrubber.step = '1';  // any ms: frames do not fall on a multiple of a whole step
        c.scrubber.addEventListener('input', () => tl.set(Number(c.scrubber.value), 'scrubber'));
        c.play.addEventListener('click', () => (tl.playing ? tl.pause() : tl.play()));
        c.rates.forEach(b => b.addEventListener('click', () => {
          tl.rate = Number(b.dataset.rate);
          c.rates.forEach(o => o.classList.toggle('on', o === b));
          if (!tl.playing) tl.play();
        }));
        c.back.addEventListener('click', () => { tl.pause(); tl.frame(-1); });
        c.fwd.addEventListener('click', () => { tl.pause(); tl.frame(1); });
        document.addEventListener('keydown', e => {
          // A focused button or list takes its own keys (space would press the button too).
          const tag = e.target && e.target.tagName;
          if (tag === 'BUTTON' || tag === 'SELECT' || tag === 'INPUT' && e.target.type !== 'range') return;
          if (e.key === ' ') { e.preventDefault(); tl.playing ? tl.pause() : tl.play(); }
          if (e.key === ',') tl.frame(-1);
          if (e.key === '.') tl.frame(1);
        });
        tl.on((ms, source) => {
          if (source !== 'scrubber') c.scrubber.value = String(ms);
          c.play.textContent = tl.playing ? '\u275A\u275A' : '\u25B6';
        });
      },

      // #t=232.15 opens the report at that moment; the address follows the time line (replaced,
      // not pushed, so that Back leaves the report rather than stepping through moments).
      bindAddress() {
        const read = () => {
          const m = /(?:^#|&)t=([0-9.]+)/.exec(location.hash);
          return m ? Math.round(Number(m[1]) * 1000) : null;
        };
        let pending = null;
        const write = () => {
          pending = null;
          const hash = '#t=' + (tl.ms / 1000).toFixed(3).replace(/\.?0+$/, '');
          if (location.hash !== hash) history.replaceState(null, '', hash);
        };
        tl.on((ms, source) => {
          if (source === 'address' || source === 'preview') return;
          if (tl.playing) { if (pending === null) pending = setTimeout(write, 250); } else write();
        });
        global.addEventListener('hashchange', () => {
          const ms = read();
          if (ms !== null && ms !== tl.ms) tl.set(ms, 'address');
        });
        return read();
      },
    };
    return tl;
  }

  // The first and last index i of sorted `a` with a[i] <= v (or -1).
  function lastAtOrBefore(a, v) {
    let lo = 0, hi = a.length;
    while (lo < hi) { const mid = (lo + hi) >> 1; if (a[mid] <= v) lo = mid + 1; else hi = mid; }
    return lo - 1;
  }

  global.Timeline = { create, lastAtOrBefore };
})(typeof window !== 'undefined' ? window : globalThis);
