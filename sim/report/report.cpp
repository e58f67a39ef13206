#include <cmath>
#include <cstdio>
#include <string>

#include "sim/host/platform.h"
#include "sim/report/report.h"
#include "uplot_assets.h"

namespace cabsim {

namespace {

std::string Html(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '&': o += "&amp;"; break;
            case '"': o += "&quot;"; break;
            default: o += c;
        }
    }
    return o;
}

// A JSON string that is also safe inside a <script> element.
std::string Js(const std::string& s) {
    std::string o = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            o += '\\';
            o += c;
        } else if (c == '<') {
            o += "\\u003c";
        } else if (u < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", u);
            o += b;
        } else {
            o += c;
        }
    }
    return o + "\"";
}

void Num(std::string& o, double v, const char* fmt) {
    if (std::isnan(v)) {
        o += "null";
        return;
    }
    char b[32];
    std::snprintf(b, sizeof b, fmt, v);
    o += b;
}

const char* kStyle = R"css(
body { font-family: system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; margin-bottom: 0.2em; }
table { border-collapse: collapse; margin: 0.6em 0 1.2em; }
td, th { border: 1px solid #ccc; padding: 0.25em 0.7em; text-align: right; }
th { background: #f2f2f2; } td:first-child, th:first-child { text-align: left; }
.ok { color: #176117; } .fail { color: #b00020; font-weight: bold; }
#status { font-size: 0.8em; color: #777; }
)css";

const char* kScript = R"js(
(function () {
  const st = document.getElementById('status');
  const el = document.getElementById('chart');
  const width = Math.max(600, Math.min(1400, window.innerWidth - 60));
  const mark = (u, pos, color, label, row) => {
    const x = u.valToPos(pos, 'x', true);
    if (x < u.bbox.left || x > u.bbox.left + u.bbox.width) return;
    const c = u.ctx;
    c.strokeStyle = color; c.fillStyle = color; c.lineWidth = 1;
    c.beginPath(); c.moveTo(x, u.bbox.top); c.lineTo(x, u.bbox.top + u.bbox.height); c.stroke();
    if (label) { c.font = 11 * devicePixelRatio + 'px sans-serif'; c.textAlign = 'left'; c.textBaseline = 'alphabetic';
      c.fillText(label, x + 3, u.bbox.top + (12 + 13 * row) * devicePixelRatio); }
  };
  const opts = {
    title: 'Speed over distance', width: width, height: 460,
    scales: { x: { time: false, range: (u, lo, hi) => { const pad = Math.max(20, (hi - lo) * 0.01); return [lo - pad, hi + pad]; } } },
    axes: [{ label: 'position (m)' }, { label: 'km/h' }],
    series: [
      { label: 'position m', value: (u, v) => v == null ? '-' : v.toFixed(1) },
      { label: 'speed', stroke: '#1f5fbf', width: 2 },
      { label: 'permitted (pointer)', stroke: '#d62728', width: 1.5 },
      { label: 'target (digits)', stroke: '#2ca02c', width: 1.5, dash: [6, 4] },
    ],
    hooks: {
      draw: [u => {
        const c = u.ctx; c.save();
        M.beacons.forEach(b => mark(u, b[0], 'rgba(120,120,120,0.35)', null, 0));
        M.stations.forEach(s => mark(u, s[0], '#7b3fa0', s[1], 0));
        M.interventions.forEach((iv, k) => mark(u, iv[0], '#ff7f0e', iv[1], 1 + k % 2));
        c.restore();
        const idx = u.series[1].idxs || [0, u.data[0].length - 1];
        let points = 0;
        for (let i = idx[0]; i <= idx[1]; i++) if (u.data[1][i] != null) points++;
        const cv = c.canvas, img = c.getImageData(0, 0, cv.width, cv.height).data;
        let ink = 0;
        for (let i = 3; i < img.length; i += 4 * 7) if (img[i] !== 0) ink++;
        if (st.dataset.state !== 'error') {
          st.dataset.state = points > 0 && ink > 0 ? 'ok' : 'empty';
          st.dataset.points = points; st.dataset.ink = ink;
          st.dataset.width = cv.width; st.dataset.height = cv.height;
          st.textContent = 'chart: ' + points + ' points, ' + cv.width + 'x' + cv.height + ' canvas';
        }
      }],
    },
  };
  new uPlot(opts, [D.x, D.speed, D.permitted, D.target], el);
})();
)js";

}  // namespace

bool WriteReport(const std::string& path, const Scenario& s, const Results& r, const std::vector<Check>& checks,
                 std::string& error) {
    std::string o;
    o.reserve(r.chart.size() * 40 + 100000);
    o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" + Html(s.name) + "</title>\n";
    o += "<style>";
    o += kUplotCss;
    o += kStyle;
    o += "</style>\n<script>window.onerror = function (m, src, line) { var s = document.getElementById('status');"
         " s.dataset.state = 'error'; s.textContent = 'script error: ' + m + ' (line ' + line + ')'; };</script>\n";
    o += "</head><body>\n<h1>" + Html(s.name) + "</h1>\n<p>" + Html(s.description) + "</p>\n";
    char b[512];
    std::snprintf(b, sizeof b, "<p>Ran %.1f s (%lld frames) from %.1f m to %.1f m. Top speed %.1f km/h at %.0f m",
                  r.endTime, static_cast<long long>(r.frames), s.startPosition, r.endPosition, r.topSpeed, r.topSpeedAt);
    o += b;
    if (r.maxOver > -1e8) {
        std::snprintf(b, sizeof b, "; at most %+.1f km/h against the permitted speed shown (%.0f km/h at %.0f m)",
                      r.maxOver, r.maxOverPermitted, r.maxOverAt);
        o += b;
    }
    o += ".</p>\n<div id=\"chart\"></div>\n<div id=\"status\" data-state=\"pending\">chart not drawn</div>\n";

    if (!checks.empty()) {
        o += "<h2>Expectations</h2>\n<ul>\n";
        for (const Check& c : checks)
            o += std::string("<li class=\"") + (c.ok ? "ok\">ok" : "fail\">FAIL") + ": " + Html(c.text) + "</li>\n";
        o += "</ul>\n";
    }
    if (!r.stations.empty()) {
        o += "<h2>Stations</h2>\n<table><tr><th>station</th><th>arrival (s)</th><th>stop error (m)</th>"
             "<th>dwell (s)</th><th>departure (s)</th><th>doors</th></tr>\n";
        for (const StationResult& st : r.stations) {
            o += "<tr><td>" + Html(st.name) + "</td>";
            if (st.pass) {
                o += "<td colspan=\"5\">passed</td></tr>\n";
            } else if (!st.arrived) {
                o += "<td colspan=\"5\">not reached</td></tr>\n";
            } else {
                std::snprintf(b, sizeof b, "<td>%.1f</td><td>%+.2f</td>", st.arrival, st.stopError);
                o += b;
                if (st.doorsClosed >= 0) std::snprintf(b, sizeof b, "<td>%.1f</td>", st.doorsClosed - st.doorsOpen);
                else std::snprintf(b, sizeof b, "<td>-</td>");
                o += b;
                if (st.departure >= 0) std::snprintf(b, sizeof b, "<td>%.1f</td>", st.departure);
                else std::snprintf(b, sizeof b, "<td>-</td>");
                o += b;
                o += "<td>" + Html(st.doors) + "</td></tr>\n";
            }
        }
        o += "</table>\n";
    }
    o += "<h2>Interventions</h2>\n";
    if (r.interventions.empty()) {
        o += "<p>None.</p>\n";
    } else {
        o += "<table><tr><th>why</th><th>time (s)</th><th>position (m)</th><th>speed (km/h)</th><th>released (s)</th></tr>\n";
        for (const Intervention& iv : r.interventions) {
            std::snprintf(b, sizeof b, "<td>%.1f</td><td>%.1f</td><td>%.1f</td>", iv.time, iv.position, iv.speed);
            o += "<tr><td>" + Html(iv.why) + "</td>" + b;
            if (iv.released >= 0) std::snprintf(b, sizeof b, "<td>%.1f</td></tr>\n", iv.released);
            else std::snprintf(b, sizeof b, "<td>-</td></tr>\n");
            o += b;
        }
        o += "</table>\n";
    }
    o += "<h2>Vigilance</h2>\n";
    {
        static const char* kStage[] = {"off", "armed", "warning", "chime", "alarm"};
        std::string rows;
        for (const DvsEvent& d : r.dvs) {
            if (d.to < 2 && d.from < 2) continue;
            std::snprintf(b, sizeof b, "<tr><td>%s%s</td><td>%.1f</td><td>%.1f</td></tr>\n",
                          d.to >= 0 && d.to <= 4 ? kStage[d.to] : "?", d.to == 1 ? " (acknowledged)" : "", d.time,
                          d.position);
            rows += b;
        }
        if (rows.empty()) o += "<p>No vigilance warnings.</p>\n";
        else o += "<table><tr><th>stage</th><th>time (s)</th><th>position (m)</th></tr>\n" + rows + "</table>\n";
    }

    o += "<script>";
    o += kUplotJs;
    o += "</script>\n<script>\nconst D = {x: [";
    for (size_t i = 0; i < r.chart.size(); ++i) {
        if (i) o += ',';
        Num(o, r.chart[i].position, "%.1f");
    }
    o += "], speed: [";
    for (size_t i = 0; i < r.chart.size(); ++i) {
        if (i) o += ',';
        Num(o, r.chart[i].speed, "%.2f");
    }
    o += "], permitted: [";
    for (size_t i = 0; i < r.chart.size(); ++i) {
        if (i) o += ',';
        Num(o, r.chart[i].permitted, "%.0f");
    }
    o += "], target: [";
    for (size_t i = 0; i < r.chart.size(); ++i) {
        if (i) o += ',';
        Num(o, r.chart[i].target, "%.0f");
    }
    o += "]};\nconst M = {stations: [";
    bool first = true;
    for (const Station& st : s.stations) {
        if (!first) o += ',';
        first = false;
        o += "[";
        Num(o, st.stop, "%.1f");
        o += "," + Js(st.name) + "]";
    }
    o += "], beacons: [";
    first = true;
    for (const Beacon& bc : s.beacons) {
        if (!first) o += ',';
        first = false;
        o += "[";
        Num(o, bc.at, "%.1f");
        o += "," + std::to_string(bc.type) + "]";
    }
    o += "], interventions: [";
    first = true;
    for (const Intervention& iv : r.interventions) {
        if (!first) o += ',';
        first = false;
        o += "[";
        Num(o, iv.position, "%.1f");
        o += "," + Js(iv.mode == 10 ? "overspeed trip" : iv.mode == 17 ? "moved in test" : "rollback trip") + "]";
    }
    o += "]};\n";
    o += kScript;
    o += "</script>\n</body></html>\n";

    std::FILE* f = OpenFile(path, "wb");
    if (f == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    bool ok = std::fwrite(o.data(), 1, o.size(), f) == o.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "cannot write " + path;
    return ok;
}

}  // namespace cabsim
