/* The drive page's sounds: a short generated tone per sound channel, played when the library sets
 * the channel to play once and repeated while it keeps it looping, with a log of every sound the
 * page decided to make, heard or not.
 *
 *   const sounds = DriveSounds.create(soundRows)   soundRows: the channel table's [{index}]
 *   sounds.unlock()          the audio starts only after a gesture of the person driving
 *   sounds.setMuted(m), sounds.muted
 *   sounds.play(sound, soundOnce, time)   after each animation frame: the engine's sound array,
 *                            its play-once counts (cleared here) and the host time in s
 *   sounds.log()             [{time, channel, what: 'once' | 'loop' | 'stop'}]
 *
 * A global `DriveSounds`; no other dependency.
 */
(function (global) {
  'use strict';

  // Pitch and length per sound channel; a loop repeats its tone until the channel stops it.
  const TONES = {1: [880, 0.25], 2: [1320, 0.12], 3: [1568, 0.08], 4: [660, 0.3], 10: [220, 0.04],
    11: [180, 0.04], 12: [140, 0.03], 13: [330, 0.05]};

  function create(soundRows) {
    let audio = null;
    const loops = {};
    const soundLog = [];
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
    const sounds = {
      muted: false,
      unlock() {
        if (audio || !global.AudioContext) return;
        try { audio = new global.AudioContext(); } catch (e) { audio = null; }
      },
      setMuted(m) { sounds.muted = m; },
      play(sound, soundOnce, time) {
        const note = (channel, what) => {
          soundLog.push({time, channel, what});
          if (soundLog.length > 10000) soundLog.splice(0, 5000);
        };
        for (const c of soundRows) {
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
          if (!audio || sounds.muted || audio.state !== 'running') continue;
          if (once > 0) tone(i, audio.currentTime);
          const l = loops[i];
          if (l && audio.currentTime >= l.next) {
            const len = (TONES[i] || [0, 0.1])[1];
            tone(i, audio.currentTime);
            l.next = audio.currentTime + len * 2.2;
          }
        }
      },
      log() { return soundLog.slice(); },
    };
    return sounds;
  }

  global.DriveSounds = {create};
})(typeof window !== 'undefined' ? window : globalThis);
