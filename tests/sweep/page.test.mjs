// The sweep report in headless Chromium, read from what is drawn (window.sweepView) and from the
// page's own text: a two-field grid as a heat map whose outline is the region where every
// expectation holds, one field as a line with that region shaded, several sampled fields as a
// scatter; the metric select redraws; the table sorts by a column; the worst variants link to
// run reports that exist.
//   CABSIM= LIBRARY= SCENARIO= CHROMIUM= OUT= PLAYWRIGHT= node --test page.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const env = (name) => {
    const v = process.env[name];
    if (!v) throw new Error(`${name} is not set`);
    return v;
};
const { chromium } = createRequire(path.join(env('PLAYWRIGHT'), 'index.js'))('playwright-core');
const OUT = env('OUT');
let browser;

before(async () => {
    fs.rmSync(OUT, { recursive: true, force: true });
    const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await chromium.launch({ executablePath: env('CHROMIUM'), args });
});
after(async () => { if (browser) await browser.close(); });

function sweep(name, vary) {
    const dir = path.join(OUT, name);
    try {
        execFileSync(env('CABSIM'), ['sweep', env('SCENARIO'), '-l', env('LIBRARY'), '--no-progress', '--out', dir, ...vary]);
    } catch (e) {
        if (e.status !== 1) throw e;  // 1: some variants fail, as these sweeps are meant to
    }
    return dir;
}

async function open(dir) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto('file://' + path.join(dir, 'sweep.html'));
    await page.waitForFunction(() => document.getElementById('status').dataset.state !== 'pending');
    assert.equal(await page.evaluate(() => document.getElementById('status').dataset.state), 'ready', errors.join('\n'));
    page.doc = JSON.parse(fs.readFileSync(path.join(dir, 'sweep.json'), 'utf8'));
    return page;
}

test('two fields: a heat map outlined where every expectation holds, the region in words', async () => {
    const page = await open(sweep('grid', ['--vary', 'vehicle.brake_decel*=0.55..1.05:5', '--vary', 'vehicle.emergency_decel=1..1.3:3']));
    const view = await page.evaluate(() => window.sweepView);
    assert.equal(view.kind, 'heatmap');
    assert.ok(page.doc.variants_ok > 0 && page.doc.variants_ok < 15);
    assert.equal(view.outlined, page.doc.variants_ok);
    const region = await page.textContent('#region');
    assert.ok(region.toLowerCase().startsWith(page.doc.region.slice(0, 40)), region);
    // The worst stop error is darker than the best one.
    const colours = view.colours;
    // (A variant that did not reach every stop has no largest stop error: such values sort last.)
    const none = (x) => x === null || x === undefined;
    const by = (id) => page.doc.variants.map((v) => [v.metrics[id], v.variant]).sort((a, b) =>
        none(a[0]) || none(b[0]) ? (none(a[0]) === none(b[0]) ? a[1] - b[1] : none(a[0]) ? 1 : -1) : a[0] - b[0]);
    const stops = by('worst_stop_error');
    const present = stops.filter((s) => !none(s[0]));
    assert.notEqual(colours[present[0][1]], colours[present[present.length - 1][1]]);
    // Another metric redraws with its own colours.
    await page.selectOption('#metric', 'top_speed');
    const after = await page.evaluate(() => window.sweepView);
    assert.equal(after.metric, 'top_speed');
    assert.notDeepEqual(after.colours, colours);
    // The table sorts by a column, descending on a second click; missing values last.
    await page.click('#variants th[data-key="worst_stop_error"]');
    let order = await page.evaluate(() => window.sweepView.order);
    assert.deepEqual(order, stops.map((s) => s[1]));
    await page.click('#variants th[data-key="worst_stop_error"]');
    order = await page.evaluate(() => window.sweepView.order);
    const valueOf = (n) => page.doc.variants[n - 1].metrics.worst_stop_error;
    assert.equal(valueOf(order[0]), present[present.length - 1][0]);
    const shown = order.filter((n) => !none(valueOf(n)));
    assert.deepEqual(order.slice(0, shown.length), shown, 'missing values last');
    assert.ok(shown.every((n, i) => i === 0 || valueOf(shown[i - 1]) >= valueOf(n)));
    // The worst variants: each with its command; the failing ones' run reports exist.
    const rows = await page.$$eval('#worst tbody tr', (trs) => trs.map((tr) => ({
        metric: tr.dataset.metric, command: tr.cells[4].textContent, link: tr.cells[5].querySelector('a')?.getAttribute('href') })));
    assert.ok(rows.length >= 2);
    assert.ok(rows.every((r) => r.command.startsWith('cabsim ') && r.command.includes('--set')));
    const links = rows.filter((r) => r.link);
    assert.ok(links.length >= 1);
    for (const r of links) assert.ok(fs.existsSync(path.join(OUT, 'grid', r.link)), r.link);
    await page.close();
});

test('one field: a line with the region where every expectation holds shaded', async () => {
    const page = await open(sweep('line', ['--vary', 'vehicle.brake_decel*=0.5..1.1:7']));
    const view = await page.evaluate(() => window.sweepView);
    assert.equal(view.kind, 'line');
    assert.deepEqual(view.shaded, page.doc.variants.filter((v) => v.ok).map((v) => v.variant));
    assert.match(await page.textContent('#region'), /^Every expectation holds for vehicle\.brake_decel × [0-9.]+–1\.1/);
    await page.close();
});

test('sampled fields: a scatter with the holding points ringed, axes chosen on the page', async () => {
    const page = await open(sweep('samples', ['--vary', 'vehicle.brake_decel*=0.5..1.1', '--vary', 'vehicle.emergency_decel=1..1.3',
        '--vary', 'vehicle.pressure_rise=230000..270000', '--samples', '12', '--seed', '3']));
    const view = await page.evaluate(() => window.sweepView);
    assert.equal(view.kind, 'scatter');
    assert.equal(view.ringed, page.doc.variants_ok);
    assert.ok(page.doc.variants_ok > 0 && page.doc.variants_ok < 12, `${page.doc.variants_ok} hold`);
    assert.match(await page.textContent('#region'), /of 12 variants meet every expectation; they lie within .*no proven region/);
    await page.selectOption('#y-axis', '2');
    assert.equal(await page.evaluate(() => window.sweepView.kind), 'scatter');
    await page.close();
});
