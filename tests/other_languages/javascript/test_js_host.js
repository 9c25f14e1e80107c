// The JavaScript host in examples/host.js: the functions its load() declares
// replay the shared vector table bit for bit, its Tanks gives each of the
// table's series, interleaved in the shared orders, the bits that series
// gives alone and holds the rule of what is one series, and the script
// prints what its comments say.
//
// usage: node test_js_host.js LIBRARY VECTORS_TEXT SOURCE_DIR INTERLEAVED_TEXT
'use strict';
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const [library, vectors, sourceDir, orders] = process.argv.slice(2);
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

// The orders of interleaved.txt: [{ name, rows: [{ line, op, key, x, y, expected }] }].
const ORDER_LINES = {
    stray: new RegExp(`^stray ${HEX} ${HEX}$`),
    add: new RegExp(`^add (\\d+) ${HEX} ${HEX} ${HEX}$`),
    null: new RegExp(`^null (\\d+) ${HEX} ${HEX}$`),
    clear: /^clear (\d+)$/,
};

function readOrders(file) {
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    const result = [];
    lines.forEach((text, index) => {
        const order = /^order (\S+) (\d+)$/.exec(text);
        if (order) {
            result.push({ name: order[1], rows: [] });
            return;
        }
        const op = text.split(' ')[0];
        const match = Object.hasOwn(ORDER_LINES, op) && result.length > 0 ? ORDER_LINES[op].exec(text) : null;
        if (!match) throw new Error(`${file}:${index + 1}: not a line of the orders: ${JSON.stringify(text)}`);
        const fields = match.slice(1);
        const key = op === 'stray' ? null : fields.shift();
        result[result.length - 1].rows.push({
            line: index + 1, op, key, x: fields[0] && fromBits(fields[0]), y: fields[1] && fromBits(fields[1]),
            expected: fields[2],
        });
    });
    return result;
}

test('Tanks gives each series of the shared orders its own bits', () => {
    const quillfen = host.load(library);
    let adds = 0;
    // The table's series and the long series, interleaved one by one and
    // in runs, each order on a new Tanks.
    for (const { name, rows } of readOrders(orders)) {
        const tanks = new host.Tanks(quillfen);
        const wrong = [];
        for (const { line, op, key, x, y, expected } of rows) {
            if (op === 'stray') {
                quillfen.add(x, y, null); // belongs to no tank
            } else if (op === 'clear') {
                tanks.clear(key);
            } else {
                const got = tanks.add(key, x, y);
                if (op === 'add') {
                    adds += 1;
                    if (bitsOf(got) !== expected) {
                        wrong.push(`${orders}:${line}: key ${key}: ${bitsOf(got)} (${got}), expected ${expected}`);
                    }
                }
            }
        }
        assert.deepStrictEqual(wrong, [], `order ${name}`);
    }
    assert.ok(adds > 0, `${orders}: no add`);
});

test('two Tanks objects share the window safely', () => {
    const quillfen = host.load(library);
    const first = new host.Tanks(quillfen);
    const second = new host.Tanks(quillfen);
    const got = [first.add('north', 0, 0.9), second.add('south', 0, 0.3),
                 first.add('north', 100, 0.8), second.add('south', 10, 0.29)];
    assert.deepStrictEqual(got.map(bitsOf), [7200, 1800, 699.9999999999977, 190.00000000000068].map(bitsOf));
});

test('Tanks takes strings, numbers and BigInts for keys, one series as a Map finds them', () => {
    const quillfen = host.load(library);
    for (const key of [{ name: 'north' }, ['north'], null, undefined, true, Symbol('north')]) {
        assert.throws(() => new host.Tanks(quillfen).add(key, 0, 0.9), TypeError);
    }
    // Each case: two keys, a sample of each in turn; the second sample of
    // the first key is a line through both first samples if the two are
    // one series, through its own first sample alone if not.
    const one = 733.3333333333306;
    const two = 699.9999999999977;
    const cases = [
        ['NaN and NaN made otherwise are one series', NaN, Infinity - Infinity, one],
        ['0 and -0 are one', 0, -0, one],
        ['2n ** 53n and 2n ** 53n + 1n are two', 2n ** 53n, 2n ** 53n + 1n, two],
        ['2n ** 64n and 2n ** 64n + 1n are two', 2n ** 64n, 2n ** 64n + 1n, two],
        ["'north' and 'North' are two", 'north', 'North', two],
    ];
    for (const [what, first, second, expected] of cases) {
        const tanks = new host.Tanks(quillfen);
        const got = [tanks.add(first, 0, 0.9), tanks.add(second, 50, 0.95), tanks.add(first, 100, 0.8)];
        assert.strictEqual(bitsOf(got[2]), bitsOf(expected), what);
    }
});

test('Tanks refuses keys of two kinds that print alike', () => {
    const quillfen = host.load(library);
    const cases = [
        [1, '1', "series keys 1 (number) and '1' (string) print alike; at sample 2"],
        ['1', 1, "series keys '1' (string) and 1 (number) print alike; at sample 2"],
        [1n, 1, 'series keys 1n (bigint) and 1 (number) print alike; at sample 2'],
        [NaN, 'NaN', "series keys NaN (number) and 'NaN' (string) print alike; at sample 2"],
        [2n ** 53n + 1n, '9007199254740993',
         "series keys 9007199254740993n (bigint) and '9007199254740993' (string) print alike; at sample 2"],
    ];
    for (const [first, second, message] of cases) {
        const tanks = new host.Tanks(quillfen);
        tanks.add(first, 0, 0.9);
        tanks.add('other', 0, 0.3);
        assert.throws(() => tanks.add(second, 100, 0.8), { message });
        // Refused before anything reached the library: the first key's
        // series goes on.
        assert.strictEqual(bitsOf(tanks.add(first, 100, 0.8)), bitsOf(699.9999999999977), message);
    }
});

test('a wrong argument is refused before the call', () => {
    const quillfen = host.load(library);
    assert.throws(() => quillfen.add('0', 0.5, null), TypeError);
    assert.throws(() => quillfen.add(0, 0.5), TypeError);
});
