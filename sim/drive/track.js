/* The drive page's view of the track ahead: the beacons, the stop positions and the authority end
 * over the next 2 km, on a canvas, from the route and what the cab shows.
 *
 *   const draw = DriveTrack.create(canvas, legend, route)
 *     route       the page data's route: {beacons: [{at, type, data, to | distance, label}], stations},
 *                 each beacon's label what it does ("next stop Mill Lane 102400")
 *   draw(state, panel)   redraws when the position, the permitted speed or the target changed
 *
 * A global `DriveTrack`; no other dependency.
 */
(function (global) {
  'use strict';

  // The target speed the cab's three digits show (panel 12-14), or '' when they show none.
  const targetDigits = (p) => {
    const d = [p[12], p[13], p[14]];
    if (d.some((v) => v < 0 || v > 9)) return '';
    return `${d[0] * 100 + d[1] * 10 + d[2]} km/h`;
  };

  function create(track, legend, route) {
    const authorityEnd = (b) => b.type === 1 || (b.type === 2 && (b.data === 0 || b.data > 20));
    const beaconEnd = (b) => (b.to !== undefined ? b.to : b.at + b.distance);
    const tc = track.getContext('2d');
    let drawnAt = null;
    return (state, panel) => {
      const x0 = state.position;
      const key = `${x0.toFixed(1)}|${state.permitted}|${panel ? panel[12] * 100 + panel[13] * 10 + panel[14] : ''}`;
      if (key === drawnAt) return;
      drawnAt = key;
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
      const target = panel ? targetDigits(panel) : '';
      tc.fillStyle = '#ccc';
      tc.fillText(`shown: permitted ${Number.isNaN(state.permitted) ? '—' : state.permitted + ' km/h'}, ` +
        `target ${target || '—'}`, 8, 18);
      legend.textContent = `${ahead} m ahead; beacons in blue, stop positions in yellow, the authority end in red`;
    };
  }

  global.DriveTrack = {create};
})(typeof window !== 'undefined' ? window : globalThis);
