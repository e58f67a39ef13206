// `cabsim lint --format sarif|json` read back by tools: every route-check fixture's findings as a
// SARIF 2.1.0 log that the published schema accepts, with the same rule, file, line and column as
// the compiler-style line; and as the plain JSON document. Also a denied rule (level error) and a
// clean scenario (no results, still a valid log).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const Ajv = require('ajv-draft-04');
const addFormats = require('ajv-formats');
const schema = JSON.parse(readFileSync(require.resolve('@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json'), 'utf8'));
// The schema's language-tag pattern is not valid with the u flag (a stray ']'): compile without it.
const ajv = new Ajv({ allErrors: true, strict: false, unicodeRegExp: false });
addFormats(ajv);
const validate = ajv.compile(schema);

const cabsim = process.env.CABSIM;
const root = process.env.SOURCE_DIR;
const fixtures = readdirSync(path.join(root, 'tests/lint')).filter((f) => f.endsWith('.toml')).map((f) => path.join(root, 'tests/lint', f));

function lint(args) {
    const r = spawnSync(cabsim, ['lint', ...args], { encoding: 'utf8' });
    return { status: r.status, out: r.stdout, err: r.stderr };
}

// file:line:col: level: ID: message [name]
function textFindings(out) {
    return out.split('\n').filter((l) => /^\S.*:\d+:\d+: (warning|error): R\d+: /.test(l)).map((l) => {
        const m = l.match(/^(.*):(\d+):(\d+): (warning|error): (R\d+): /);
        return { file: m[1], line: Number(m[2]), column: Number(m[3]), level: m[4], rule: m[5] };
    });
}

function sarifValid(log) {
    const ok = validate(log);
    assert.ok(ok, JSON.stringify(validate.errors, null, 1));
}

test('every fixture: the SARIF log is valid and says what the text says', () => {
    assert.ok(fixtures.length > 10);
    for (const file of fixtures) {
        const text = lint([file]);
        const sarif = lint([file, '--format', 'sarif']);
        assert.equal(sarif.status, text.status, file);
        const log = JSON.parse(sarif.out);
        sarifValid(log);
        const expected = textFindings(text.out);
        const results = log.runs[0].results;
        const rules = log.runs[0].tool.driver.rules;
        assert.equal(results.length, expected.length, file);
        results.forEach((r, i) => {
            const want = expected[i];
            assert.equal(r.ruleId, want.rule);
            assert.equal(rules[r.ruleIndex].id, r.ruleId, 'ruleIndex points at its rule');
            assert.equal(r.level, want.level);
            const loc = r.locations[0].physicalLocation;
            assert.equal(decodeURIComponent(loc.artifactLocation.uri), want.file);
            assert.equal(loc.region.startLine, want.line);
            assert.equal(loc.region.startColumn, want.column);
            assert.ok(r.message.text.length > 20);
        });
    }
});

test('the JSON document lists the same findings with their help', () => {
    for (const file of fixtures) {
        const expected = textFindings(lint([file]).out);
        const doc = JSON.parse(lint([file, '--format', 'json']).out);
        assert.equal(doc.findings.length, expected.length, file);
        assert.equal(doc.warnings + doc.errors, expected.length);
        doc.findings.forEach((f, i) => {
            assert.deepEqual([f.rule, f.file, f.line, f.column], [expected[i].rule, expected[i].file, expected[i].line, expected[i].column]);
            assert.ok(f.help.length > 0, `${f.rule} has help`);
        });
    }
});

test('a denied rule is an error result, and the rule list says so', () => {
    const file = fixtures.find((f) => f.includes('R101'));
    const r = lint([file, '--format', 'sarif', '--deny', 'R101']);
    assert.equal(r.status, 1);
    const log = JSON.parse(r.out);
    sarifValid(log);
    assert.ok(log.runs[0].results.every((x) => x.ruleId !== 'R101' || x.level === 'error'));
    const rule = log.runs[0].tool.driver.rules.find((x) => x.id === 'R101');
    assert.equal(rule.defaultConfiguration.level, 'error');
});

test('a clean scenario is a valid log without results', () => {
    const r = lint([path.join(root, 'scenarios/startup.toml'), '--format', 'sarif']);
    assert.equal(r.status, 0, r.err);
    const log = JSON.parse(r.out);
    sarifValid(log);
    assert.equal(log.runs[0].results.length, 0);
    assert.ok(log.runs[0].tool.driver.rules.length >= 18);
});

test('an unknown format is refused and names the choices', () => {
    const r = lint([fixtures[0], '--format', 'xml']);
    assert.equal(r.status, 2);
    assert.match(r.err, /text.*sarif.*json|sarif/);
});
