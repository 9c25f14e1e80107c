// The playground's link and axes: a link carries any text and the options
// there and back, a link of the page before options opens as it did, a
// broken one is reported; ticks are round, about six, and dates where x
// looks like Unix times; the picture keeps few samples of a long series.
//
// usage: QUILLFEN_PLAYGROUND=.../web/playground.js node --test test_playground_page.mjs
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { pathToFileURL } from 'node:url';

const script = process.env.QUILLFEN_PLAYGROUND;
// As .mjs: the page loads it as a module, and Node.js before 22 takes a .js
// file outside a "type": "module" package for CommonJS.
const copy = path.join(mkdtempSync(path.join(os.tmpdir(), 'quillfen-playground-')), 'playground.mjs');
copyFileSync(script, copy);
const { BAND_CEILINGS, COLOURS, FLOOR, TIME_STEPS, bandOf, kindOf, loadOptions, noOptions, readFragment, reduceRows,
        ticks, timeTicks, utcText, writeFragment } = await import(pathToFileURL(copy));
// The options the page offers: the engine's table, from the module beside it.
const module = await WebAssembly.compile(readFileSync(path.join(path.dirname(script), 'quillfen-replay.wasm')));
const table = await loadOptions(module);
copyFileSync(path.join(path.dirname(script), 'replay_run.js'), path.join(path.dirname(copy), 'replay_run.mjs'));

test("the page's options are the engine's table, in the program's order", () => {
    assert.deepEqual(table.map((o) => o.name),
                     ['columns', 'series', 'max-series', 'delimiter', 'decimal-comma', 'percent', 'missing',
                      'clear-on-rise', 'keep-going']);
    assert.deepEqual(table.find((o) => o.name === 'delimiter'),
                     { name: 'delimiter', kind: 'text', value: 'CHAR', default: ',',
                       choices: [',', ';', 'tab', 'space', '|'],
                       help: "fields are separated by CHAR, such as ';' or 'tab', instead of a comma; 'space' for " +
                             'runs of spaces and tabs, as in aligned columns' });
    assert.deepEqual(table.find((o) => o.name === 'missing').choices, ['skip', 'nan']);
    assert.equal(table.find((o) => o.name === 'clear-on-rise').kind, 'number');
    assert.deepEqual(noOptions(), { columns: '', series: '', 'max-series': '', delimiter: '', 'decimal-comma': false,
                                    percent: false, missing: '', 'clear-on-rise': '', 'keep-going': false });
});

test('a link carries any text and the options there and back', () => {
    const options = [
        noOptions(),
        { ...noOptions(), series: 'tank', columns: 'time,level' },
        { ...noOptions(), delimiter: ';', 'decimal-comma': true, 'keep-going': true, columns: 'Zeit,Füllstand' },
        { ...noOptions(), delimiter: 'tab', series: 'a&b=c#%' },
        { ...noOptions(), series: 'tank', 'max-series': '3' },
        { ...noOptions(), series: 'tank_id', percent: true, missing: 'skip', 'clear-on-rise': '0.2' },
    ];
    for (const values of options) {
        for (const text of [null, '', '0,0.9\n100,0.8\n', '# 50% full & rising?\n1,2\r\n', 'é,ü #\t+ =', '%41%']) {
            const fragment = writeFragment(text, values);
            assert.match(fragment, /^#[A-Za-z0-9%\-_.!~*'(),=&]*$/, fragment);
            assert.deepEqual(readFragment(fragment), { text, options: values }, fragment);
        }
    }
    assert.equal(writeFragment(null, { ...noOptions(), series: 'tank', columns: 'time,level' }),
                 '#columns=time,level&series=tank');
    assert.deepEqual(readFragment('#series=tank&columns=time,level'),
                     { text: null, options: { ...noOptions(), series: 'tank', columns: 'time,level' } });
    // A link of the page before it had options.
    assert.deepEqual(readFragment('#csv=0%2C0.9%0A'), { text: '0,0.9\n', options: noOptions() });
    assert.deepEqual(readFragment(''), { text: null, options: noOptions() });
    assert.deepEqual(readFragment('#'), { text: null, options: noOptions() });
    for (const broken of ['#csv=%E0%A4%A', '#csv=100%', '#csv=%ZZ', '#series=%', '#library=x', '#csv=1&frob']) {
        const { error } = readFragment(broken);
        assert.match(error, /^the link cannot be read: /, broken);
    }
});

test('ticks: about six, at round values, labelled without float noise', () => {
    const ranges = [[0, 1], [0, 0.95], [0, 7200], [-94.8, 1.7e9], [0.1, 0.30000000000000004], [1e-300, 1e300],
                    [-1.2345678901234567e-300, 0], [123456.789, 123456.7891], [0, 3], [-5, 5]];
    for (const [lo, hi] of ranges) {
        const got = ticks(lo, hi);
        assert.ok(got.length >= 4 && got.length <= 8, `${got.length} ticks on ${lo}..${hi}`);
        for (const { value, label } of got) {
            assert.ok(value >= lo && value <= hi, `${value} outside ${lo}..${hi}`);
            assert.ok(label.length <= 12, `label ${label} on ${lo}..${hi}`);
        }
        assert.equal(new Set(got.map((t) => t.label)).size, got.length, `${lo}..${hi}: ${got.map((t) => t.label)}`);
    }
    assert.deepEqual(ticks(0, 0.95).map((t) => t.label), ['0', '0.2', '0.4', '0.6', '0.8']);
    assert.deepEqual(ticks(0, 7200).map((t) => t.label), ['0', '1000', '2000', '3000', '4000', '5000', '6000', '7000']);
});

test('dates and times of Unix seconds', () => {
    // 2024-03-01 06:00 UTC, for six hours.
    const start = Date.UTC(2024, 2, 1, 6) / 1000;
    const got = timeTicks(start, start + 6 * 3600);
    assert.deepEqual(got.map((t) => t.label), ['2024-03-01 06:00', '07:00', '08:00', '09:00', '10:00', '11:00', '12:00']);
    const days = timeTicks(start, start + 20 * 86400);
    assert.ok(days.length >= 3 && days.length <= 8, days.map((t) => t.label).join(' '));
    assert.match(days[0].label, /^2024-03-\d\d$/);
});

test('the picture keeps few samples of a long series, and every change of band', () => {
    const count = 100000;
    const rows = { count, x: new Float64Array(count), y: new Float64Array(count), interval: new Float64Array(count),
                   series: new Uint32Array(count), epoch: new Uint32Array(count) };
    for (let i = 0; i < count; i++) {
        rows.x[i] = i;
        rows.y[i] = 0.9 - (0.85 * i) / count + 0.01 * Math.sin(i);
        rows.interval[i] = 1000 + (i % 7);
        rows.series[i] = i % 3;
    }
    const kept = reduceRows(rows, () => true, 0, count - 1, 800);
    // At most the four samples, four bands and three kinds of interval a column.
    assert.ok(kept.length <= 3 * 800 * 11 && kept.length < count / 5, `${kept.length} of ${count} kept`);
    // Each crossing of 0.5, 0.2 and 0.15 in each series is kept.
    for (const border of [0.5, 0.2, 0.15]) {
        for (let s = 0; s < 3; s++) {
            const first = rows.y.findIndex((y, i) => rows.series[i] === s && y < border);
            assert.ok(kept.includes(first), `series ${s} below ${border} at ${first}`);
        }
    }
    // The lowest level of all is kept.
    let lowest = 0;
    for (let i = 1; i < count; i++) if (rows.y[i] < rows.y[lowest]) lowest = i;
    assert.ok(kept.includes(lowest));
});

// The picture's rules, written in the page and elsewhere, held to each other.
test("the page's time steps are plot-replay's, up to two weeks", () => {
    const gp = readFileSync(path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'tools', 'plot',
                                         'replay.gp'), 'utf8');
    const found = gp.match(/array steps\[\d+\] = \[([^\]]*)\]/);
    assert.ok(found, 'replay.gp has no array steps');
    const steps = found[1].replace(/\\\n/g, ' ').split(',').map((v) => Number(v.trim()));
    assert.deepEqual(TIME_STEPS.slice(0, steps.length), steps);
    assert.ok(TIME_STEPS.slice(steps.length).every((s) => s > steps[steps.length - 1]));
});

test("the page's bands and floor are the library's", async () => {
    // Each level as a first sample, cleared before: its interval is its band's ceiling.
    const levels = [NaN, -1, 0, 0.1, 0.14999999999999999, 0.15, 0.19999999999999998, 0.2, 0.49999999999999994, 0.5,
                    1, Infinity];
    const { runReplay } = await import(pathToFileURL(path.join(path.dirname(copy), 'replay_run.mjs')));
    const input = levels.map((y) => `0,${y}\nclear\n`).join('');
    const done = await runReplay(module, new Blob([input]), {}, 'bands.csv');
    assert.deepEqual([...done.rows.interval], levels.map((y) => BAND_CEILINGS[bandOf(y)]));
    // The floor: a level falling fast enough.
    const fast = await runReplay(module, new Blob(['0,0.9\n1,0.8\n']), {}, 'fast.csv');
    assert.equal(fast.rows.interval[1], FLOOR);
    assert.deepEqual([FLOOR, ...BAND_CEILINGS, 1234.5].map(kindOf), [0, 1, 1, 1, 1, 2]);
});

test('the colours are eight, distinct, and none near the target line', () => {
    const rgb = (c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
    const target = rgb('#2a9d8f');
    const distance = (a, b) => Math.hypot(...a.map((v, i) => v - b[i]));
    assert.equal(new Set(COLOURS).size, 8);
    for (const c of COLOURS) assert.ok(distance(rgb(c), target) > 60, `${c} is near the target's teal`);
});

test('times in UTC beside x', () => {
    assert.equal(utcText(1709510400), '2024-03-04 00:00:00.000');
    assert.equal(utcText(1709510400.25), '2024-03-04 00:00:00.250');
    assert.equal(utcText(NaN), '');
});
