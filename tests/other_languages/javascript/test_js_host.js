// The JavaScript host in examples/host.js: the functions its load() declares
// replay the shared vector table bit for bit, its Tanks gives each of the
// table's series, interleaved, the bits that series gives alone, and the
// script prints what its comments say.
//
// usage: node test_js_host.js LIBRARY VECTORS_TEXT SOURCE_DIR
'use strict';
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const [library, vectors, sourceDir] = process.argv.slice(2);
const hostPath = path.resolve(sourceDir, 'examples', 'host.js');
const host = require(hostPath);

// The table holds the 64 bits of each double as 16 hex digits, most
// significant first, so no decimal conversion is involved on either side.
function fromBits(hex) {
    return Buffer.from(hex, 'hex').readDoubleBE(0);
}

function bitsOf(value) {
    const buffer = Buffer.alloc(8);
    buffer.writeDoubleBE(value);
    return buffer.toString('hex');
}

const HEX = '([0-9a-f]{16})';
const STEPS = [
    [new RegExp(`^series (.+)$`), 'series'],
    [new RegExp(`^add ${HEX} ${HEX} ${HEX}$`), 'add'],
    [new RegExp(`^null ${HEX} ${HEX}$`), 'null'],
    [/^clear$/, 'clear'],
];

function readTable(file) {
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    return lines.map((text, index) => {
        for (const [pattern, op] of STEPS) {
            const match = pattern.exec(text);
            if (match) return { line: index + 1, op, fields: match.slice(1) };
        }
        throw new Error(`${file}:${index + 1}: not a step of the table: ${JSON.stringify(text)}`);
    });
}

test('load() replays the shared vector table bit for bit', () => {
    const quillfen = host.load(library);
    const steps = readTable(vectors);
    const wrong = [];
    let series = '';
    let adds = 0;
    for (const { line, op, fields } of steps) {
        if (op === 'series') {
            series = fields[0];
            quillfen.clear();
        } else if (op === 'clear') {
            quillfen.clear();
        } else if (op === 'null') {
            quillfen.add(fromBits(fields[0]), fromBits(fields[1]), null);
        } else {
            // A value the library must overwrite.
            const out = [NaN];
            quillfen.add(fromBits(fields[0]), fromBits(fields[1]), out);
            adds += 1;
            if (bitsOf(out[0]) !== fields[2]) {
                wrong.push(`${vectors}:${line}: ${series}: add(${fields[0]}, ${fields[1]}) wrote ` +
                           `${bitsOf(out[0])} (${out[0]}), expected ${fields[2]} (${fromBits(fields[2])})`);
            }
        }
    }
    assert.ok(adds > 0, `${vectors}: no add step`);
    assert.deepStrictEqual(wrong, []);
});

test('the example prints what its comments say', () => {
    const expected = [...fs.readFileSync(hostPath, 'utf8').matchAll(/console\.log\(.*\); \/\/ (\S+)/g)]
        .map((m) => m[1]);
    assert.ok(expected.length > 0, `${hostPath}: no commented console.log`);
    const run = spawnSync(process.execPath, [hostPath, library], { encoding: 'utf8' });
    assert.strictEqual(run.status, 0, run.stderr);
    assert.deepStrictEqual(run.stdout.split('\n').filter((s) => s !== ''), expected);
});

// Every step of the table, runs of up to `run` steps of each series in turn,
// each series' own steps in their order.
function interleaved(steps, run) {
    const queues = new Map();
    let series = null;
    for (const step of steps) {
        if (step.op === 'series') {
            series = step.fields[0];
            queues.set(series, []);
        } else {
            queues.get(series).push({ series, ...step });
        }
    }
    const rows = [];
    while (queues.size > 0) {
        for (const [name, queue] of queues) {
            rows.push(...queue.splice(0, run));
            if (queue.length === 0) queues.delete(name);
        }
    }
    return rows;
}

test('Tanks gives each of the table\'s series, interleaved, its own bits', () => {
    const quillfen = host.load(library);
    const steps = readTable(vectors);
    // One step of each series in turn changes the tank on every call; runs
    // of three leave the window in place between a tank's samples.
    for (const run of [1, 3]) {
        quillfen.add(0, 0.9, null); // belongs to no tank
        const tanks = new host.Tanks(quillfen);
        const wrong = [];
        for (const { series, line, op, fields } of interleaved(steps, run)) {
            if (op === 'clear') {
                tanks.clear(series);
                continue;
            }
            const got = tanks.add(series, fromBits(fields[0]), fromBits(fields[1]));
            if (op === 'add' && bitsOf(got) !== fields[2]) {
                wrong.push(`${vectors}:${line}: ${series}: ${bitsOf(got)} (${got}), expected ${fields[2]}`);
            }
        }
        assert.deepStrictEqual(wrong, [], `runs of ${run}`);
    }
});

// Three tanks of forty samples each, interleaved one by one and in runs, so
// each tank's nine-sample ring wraps several times.
function longSeries() {
    const rows = [];
    const count = [0, 0, 0];
    for (let k = 0; Math.min(...count) < 40; ++k) {
        const tank = (k % 7) % 3;
        if (count[tank] < 40) {
            const i = count[tank]++;
            rows.push([tank, 10 * i + tank, ((i * 37 + tank * 11) % 50) / 50 + 0.05]);
        }
    }
    return rows;
}

test('long series through Tanks agree with each series alone', () => {
    const quillfen = host.load(library);
    const rows = longSeries();
    const tanks = new host.Tanks(quillfen);
    const got = [[], [], []];
    for (const [tank, x, y] of rows) got[tank].push(bitsOf(tanks.add(tank, x, y)));
    for (const tank of [0, 1, 2]) {
        quillfen.clear();
        const alone = rows.filter(([t]) => t === tank).map(([, x, y]) => {
            const out = [NaN];
            quillfen.add(x, y, out);
            return bitsOf(out[0]);
        });
        assert.deepStrictEqual(got[tank], alone, `tank ${tank}`);
    }
});

test('two Tanks objects share the window safely', () => {
    const quillfen = host.load(library);
    const first = new host.Tanks(quillfen);
    const second = new host.Tanks(quillfen);
    const got = [first.add('north', 0, 0.9), second.add('south', 0, 0.3),
                 first.add('north', 100, 0.8), second.add('south', 10, 0.29)];
    assert.deepStrictEqual(got.map(bitsOf), [7200, 1800, 699.9999999999977, 190.00000000000068].map(bitsOf));
});

test('Tanks takes strings and numbers for keys, 1 and \'1\' two tanks', () => {
    const tanks = new host.Tanks(host.load(library));
    for (const key of [{ name: 'north' }, ['north'], null, undefined, true]) {
        assert.throws(() => tanks.add(key, 0, 0.9), TypeError);
    }
    // The second sample of each is a line through its own tank's first.
    const got = [tanks.add(1, 0, 0.9), tanks.add('1', 0, 0.3), tanks.add(1, 100, 0.8), tanks.add('1', 10, 0.29)];
    assert.deepStrictEqual(got.map(bitsOf), [7200, 1800, 699.9999999999977, 190.00000000000068].map(bitsOf));
});

test('a wrong argument is refused before the call', () => {
    const quillfen = host.load(library);
    assert.throws(() => quillfen.add('0', 0.5, null), TypeError);
    assert.throws(() => quillfen.add(0, 0.5), TypeError);
});
