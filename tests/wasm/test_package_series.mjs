// Many series on one instance of the npm package: series(key) and
// intervals() give every series the bits it gets alone, however its rows
// are interleaved with other series' (the shared vector table, bit for
// bit); intervals() empties the instance's own window and nothing else;
// the keys' rules are the same in both; bad arguments are refused before
// anything changes.
//
// usage: node test_package_series.mjs PACKAGE/quillfen.js VECTORS_TEXT
import assert from 'node:assert/strict';
import test from 'node:test';
import { pathToFileURL } from 'node:url';
import { bitsOf, fromBits, readTable } from './vector_table.mjs';

const [packageFile, vectors] = process.argv.slice(2);
const { load } = await import(pathToFileURL(packageFile));
const table = readTable(vectors);

// xorshift32: the same order on every run.
function randomBelow(seed) {
    let s = seed;
    return (n) => {
        s ^= s << 13;
        s ^= s >>> 17;
        s ^= s << 5;
        return (s >>> 0) % n;
    };
}

// The steps of several walks in one order: runs of one to four steps of a
// walk chosen at random among those not finished, so that each series is
// taken up again after others, sometimes at once.
function interleave(walks, seed) {
    const below = randomBelow(seed);
    const pending = walks.map((steps, walk) => ({ walk, steps, at: 0 })).filter((p) => p.steps.length > 0);
    const rows = [];
    while (pending.length > 0) {
        const i = below(pending.length);
        const p = pending[i];
        for (let run = 1 + below(4); run > 0 && p.at < p.steps.length; run--) {
            rows.push({ walk: p.walk, step: p.steps[p.at++] });
        }
        if (p.at === p.steps.length) {
            pending.splice(i, 1);
        }
    }
    return rows;
}

// Each series of the table split at its clears: the pieces that intervals()
// gets as series of their own.
const pieces = table.flatMap(({ title, steps }) => {
    const split = [[]];
    for (const step of steps) {
        if (step.op === 'clear') {
            split.push([]);
        } else {
            split.at(-1).push(step);
        }
    }
    return split.filter((piece) => piece.length > 0).map((piece, i) => ({ title: `${title} #${i}`, steps: piece }));
});

// What each step of a piece gives alone, in an instance of its own.
async function aloneBits(steps) {
    const q = await load();
    return steps.map((step) => bitsOf(q.add(fromBits(step.x), fromBits(step.y))));
}

test('series(key): each series of the table, interleaved with the others and the own window, gets its own bits', async () => {
    // Keys of three kinds: strings, numbers, objects (by identity).
    const keyOf = (i) => [table[i].title, 1000 + i, { title: table[i].title }][i % 3];
    for (const seed of [1, 2, 3, 20261226]) {
        const q = await load();
        const keys = table.map((_, i) => keyOf(i));
        // The last walk is the instance's own window, replaying the whole
        // table in order, a clear before each series.
        const own = table.flatMap(({ steps }) => [{ op: 'clear' }, ...steps]);
        const wrong = [];
        for (const { walk, step } of interleave([...table.map(({ steps }) => steps), own], seed)) {
            const window = walk < table.length ? q.series(keys[walk]) : q;
            if (step.op === 'clear') {
                window.clear();
                continue;
            }
            const got = bitsOf(window.add(fromBits(step.x), fromBits(step.y)));
            if (step.op === 'add' && got !== step.expected) {
                const who = walk < table.length ? `series ${JSON.stringify(table[walk].title)}` : 'own window';
                wrong.push(`seed ${seed}, ${who}: line ${step.line}: gave ${got}, expected ${step.expected}`);
            }
        }
        assert.deepEqual(wrong, []);
    }
});

test('series(key): a series cleared in the middle while another holds the window, and while it holds it', async () => {
    const falling = table.find((s) => s.title.startsWith('eleventh sample')).steps;
    const q = await load();
    const [a, b] = [q.series('a'), q.series('b')];
    for (const step of falling.slice(0, 6)) {
        a.add(fromBits(step.x), fromBits(step.y));
        b.add(fromBits(step.x), fromBits(step.y));
    }
    a.clear();  // b's samples are in the library's window now
    b.add(fromBits(falling[6].x), fromBits(falling[6].y));
    b.clear();  // and now nobody's
    const rest = falling.slice(6);
    const expected = await aloneBits(rest);
    assert.deepEqual(rest.map((step) => bitsOf(a.add(fromBits(step.x), fromBits(step.y)))), expected, 'a');
    assert.deepEqual(rest.map((step) => bitsOf(b.add(fromBits(step.x), fromBits(step.y)))), expected, 'b');
});

test('intervals(): interleaved series give each series the bits it gets alone', async () => {
    // A hundred copies of the table's pieces, each copy its own series: more
    // rows than the package hands to the module at once.
    const copies = [];
    for (let copy = 0; copy < 100; copy++) {
        pieces.forEach((piece, i) => copies.push({ key: `${copy}/${piece.title}`, number: copy * pieces.length + i,
                                                   steps: piece.steps }));
    }
    const alone = new Map(await Promise.all(pieces.map(async (p) => [p.steps, await aloneBits(p.steps)])));
    const rows = interleave(copies.map((c) => c.steps), 7);
    const expected = rows.map(({ walk, step }) => alone.get(copies[walk].steps)[copies[walk].steps.indexOf(step)]);
    rows.forEach(({ step }, i) => {
        if (step.op === 'add') {
            assert.equal(expected[i], step.expected, `line ${step.line} alone`);
        }
    });
    const x = rows.map(({ step }) => fromBits(step.x));
    const y = rows.map(({ step }) => fromBits(step.y));
    const q = await load();
    const calls = [
        ['plain arrays, string keys', x, y, rows.map(({ walk }) => copies[walk].key)],
        ['Float64Array, number keys', Float64Array.from(x), Float64Array.from(y), rows.map(({ walk }) => copies[walk].number)],
        ['Uint32Array keys', x, Float64Array.from(y), Uint32Array.from(rows, ({ walk }) => copies[walk].number)],
        ['BigInt64Array keys', Float64Array.from(x), y,
         BigInt64Array.from(rows, ({ walk }) => BigInt(copies[walk].number))],
    ];
    for (const [what, xs, ys, series] of calls) {
        const got = q.intervals(xs, ys, series);
        assert.ok(got instanceof Float64Array, what);
        assert.deepEqual(Array.from(got, bitsOf), expected, what);
    }
});

test('intervals(): without series, one series, as long as it is', async () => {
    const steps = pieces.flatMap((p) => p.steps);
    const long = Array.from({ length: 20000 }, (_, i) => steps[i % steps.length]);
    const q = await load();
    for (const rows of [steps, long]) {
        const got = q.intervals(rows.map((s) => fromBits(s.x)), rows.map((s) => fromBits(s.y)));
        assert.deepEqual(Array.from(got, bitsOf), await aloneBits(rows), `${rows.length} samples`);
        assert.deepEqual(Array.from(q.intervals(rows.map((s) => fromBits(s.x)), rows.map((s) => fromBits(s.y)), null),
                                    bitsOf),
                         Array.from(got, bitsOf), `${rows.length} samples, series null`);
    }
    assert.deepEqual(q.intervals([], []), new Float64Array(0));
});

test('intervals(): lengths about the pieces handed to the module, keys at random', async () => {
    // The package hands the module 8,192 samples at a time and writes the
    // results of the ordered samples over the samples already handed over:
    // a piece one short, exact, one over, and two and one over, each with
    // three series at random, every result the bits of its series alone.
    const below = randomBelow(11);
    const level = (k) => 0.95 - (k % 23) * 0.04;
    for (const n of [8191, 8192, 8193, 16385]) {
        const ids = Array.from({ length: n }, () => below(3));
        const keys = ids.map((id) => `tank ${id}`);
        const seen = new Map();
        const x = [];
        const y = [];
        // Each series its own levels, so that a sample taken into the
        // window of another series changes results.
        ids.forEach((id, i) => {
            const k = seen.get(keys[i]) ?? 0;
            seen.set(keys[i], k + 1);
            x.push(30 * k + 7 * id);
            y.push(level(k + 5 * id));
        });
        const alone = new Map();
        for (const key of seen.keys()) {
            const q = await load();
            alone.set(key, keys.flatMap((other, i) => (other === key ? [bitsOf(q.add(x[i], y[i]))] : [])));
        }
        const expected = keys.map((key) => alone.get(key).shift());
        const q = await load();
        const got = q.intervals(x, y, keys);
        assert.equal(got.length, n, `${n} samples: length`);
        assert.equal(got.buffer.byteLength, 8 * n, `${n} samples: an array of its own`);
        assert.deepEqual(Array.from(got, bitsOf), expected, `${n} samples`);
    }
});

test('tens of thousands of series: the instance\'s memory grows under the calls', async () => {
    const n = 30000;
    const level = (i) => 0.95 - (i % 17) * 0.05;
    const x = [];
    const y = [];
    const series = [];
    for (const pass of [0, 1, 2]) {
        for (let i = 0; i < n; i++) {
            x.push(i + 100 * pass);
            y.push(level(i) - 0.02 * pass);
            series.push(`tank ${i}`);
        }
    }
    const q = await load();
    const expected = [];
    for (let i = 0; i < n; i++) {
        q.clear();
        expected.push([0, 1, 2].map((pass) => bitsOf(q.add(i + 100 * pass, level(i) - 0.02 * pass))));
    }
    const got = q.intervals(x, y, series);
    assert.deepEqual([0, 1, 2].map((pass) => Array.from(got.subarray(pass * n, (pass + 1) * n), bitsOf)),
                     [0, 1, 2].map((pass) => expected.map((e) => e[pass])));
    const wrong = [];
    for (const pass of [0, 1, 2]) {
        for (let i = 0; i < n; i++) {
            const bits = bitsOf(q.series(series[i]).add(x[pass * n + i], y[pass * n + i]));
            if (bits !== expected[i][pass]) {
                wrong.push(`pass ${pass}, series ${i}: ${bits}, expected ${expected[i][pass]}`);
            }
        }
    }
    assert.deepEqual(wrong.slice(0, 5), []);
});

test('intervals() empties the instance\'s own window and leaves the windows of series(key) alone', async () => {
    // Whichever window was used last before it, and whichever first after it.
    for (const ownLast of [false, true]) {
        const q = await load();
        const s = q.series('s');
        const windows = ownLast ? [s, q] : [q, s];
        for (const window of windows) {
            window.add(0, 0.9);
            window.add(100, 0.8);
        }
        q.intervals([0, 100, 200], [0.9, 0.8, 0.7], ['a', 's', 'a']);
        const after = windows.reverse().map((window) => window.add(200, 0.7));
        const expected = ownLast ? [7200, 599.9999999999986] : [599.9999999999986, 7200];
        assert.deepEqual(after, expected, `the own window used ${ownLast ? 'last' : 'first'}`);
        q.intervals([], []);
        assert.equal(q.add(300, 0.6), 7200, 'own window: a first sample after intervals() of nothing');
        // One series, then add(), then one series again: the add() is not in it.
        q.intervals([0], [0.5]);
        q.add(400, 0.9);
        assert.equal(q.intervals([500], [0.8])[0], 7200, 'intervals() after add(), after intervals() of one series');
    }
});

test('bad arguments are refused, naming the argument, before anything changes', async () => {
    const q = await load();
    q.add(0, 0.9);
    const cases = [
        [[5, [0.9]], TypeError, /^quillfen intervals\(x, y, series\): x must be an array or a typed array of numbers, not of type number$/],
        [[[0], 'ab'], TypeError, /: y must be an array or a typed array of numbers, not of type string$/],
        [[[0], { length: 1, 0: 0.9 }], TypeError, /: y must be an array .*, not an object \(Object\)$/],
        [[new BigInt64Array(1), [0.9]], TypeError, /: x must be an array .*, not an object \(BigInt64Array\)$/],
        [[[0, '100'], [0.9, 0.8]], TypeError, /: x\[1\] must be a number, not of type string$/],
        [[[0, 100, 200], [0.9, , 0.7]], TypeError, /: y\[1\] must be a number, not of type undefined$/],
        [[[0, 100], [0.9, 0.8, 0.7]], RangeError, /: x has 2 values and y 3$/],
        [[[0, 100], [0.9, 0.8], ['a']], RangeError, /: series has 1 keys and x and y 2 values$/],
        [[[0, 100], [0.9, 0.8], 'ab'], TypeError, /: series must be an array of keys, not of type string$/],
        [[[0, 100], [0.9, 0.8], new DataView(new ArrayBuffer(2))], TypeError, /: series must be an array of keys/],
        [[[0, 100], [0.9, 0.8], ['a', undefined]], TypeError, /: series\[1\] is undefined, which is not a series key$/],
        [[[0, 100], [0.9, 0.8], [undefined, 'a']], TypeError, /: series\[0\] is undefined, which is not a series key$/],
        [[[0, 100], [0.9, 0.8], [1, '1']], TypeError, /: series\[1\] is "1" \(string\), and 1 \(number\) is already a series/],
        [[[0, 100], [0.9, 0.8], [1n, 1]], TypeError, /: series\[1\] is 1 \(number\), and 1n \(bigint\) is already/],
    ];
    for (const [args, type, message] of cases) {
        assert.throws(() => q.intervals(...args), (error) => error instanceof type && message.test(error.message),
                      `intervals(${args.map(String).join(', ')})`);
    }
    q.series(7);
    for (const [call, message] of [
        [() => q.series(undefined), /^quillfen series\(key\): the key is undefined, which is not a series key$/],
        [() => q.series('7'), /^quillfen series\(key\): the key is "7" \(string\), and 7 \(number\) is already a series/],
        [() => q.series(7).add('0', 0.9), /^quillfen add\(x, y\): x must be a number, not of type string$/],
        [() => q.series(7).add(0), /^quillfen add\(x, y\): y must be a number, not of type undefined$/],
    ]) {
        assert.throws(call, (error) => error instanceof TypeError && message.test(error.message), String(call));
    }
    assert.equal(q.add(100, 0.8), 699.9999999999977, 'the own window kept its sample');
});

test('keys: the same rules in series(key) and intervals()', async () => {
    const tank = { id: 1 };
    const symbol = Symbol('tank');
    // [a, b, what they are]: one series, two, or refused.
    const pairs = [
        ['tank', 'tank', 'one'], [1, 1, 'one'], [0, -0, 'one'], [NaN, NaN, 'one'], [tank, tank, 'one'],
        [symbol, symbol, 'one'], [null, null, 'one'], [5n, 5n, 'one'],
        [{ id: 1 }, { id: 1 }, 'two'], [Symbol('tank'), Symbol('tank'), 'two'], [1, 2, 'two'], ['a', 'A', 'two'],
        [1, '1.0', 'two'], [null, 'none', 'two'], [true, 'True', 'two'],
        [2n ** 53n, 2n ** 53n + 1n, 'two'], [2 ** 53, 2 ** 53 + 2, 'two'], [2 ** 64, 2n ** 64n + 1n, 'two'],
        [{ id: 1 }, { id: 2 }, 'two'], [[1], [1], 'two'], [Object.create(null), Object.create(null), 'two'],
        [1, '1', 'refused'], ['1', 1, 'refused'], [1, 1n, 'refused'], [1n, '1', 'refused'], [NaN, 'NaN', 'refused'],
        [-0, '0', 'refused'], [1e21, '1e+21', 'refused'], [null, 'null', 'refused'],
        [null, { toString: () => 'null' }, 'refused'], [true, 'true', 'refused'],
        [2 ** 53, 2n ** 53n, 'refused'], [{ id: 1 }, '[object Object]', 'refused'], [[1], '1', 'refused'],
        [Symbol('tank'), 'Symbol(tank)', 'refused'], [Object.create(null), 'x', 'two'],
    ];
    for (const [a, b, expected] of pairs) {
        const shown = (key) => (typeof key === 'object' && key !== null && Object.getPrototypeOf(key) === null
                                ? 'an object without a prototype' : String(key));
        const what = `${shown(a)} (${typeof a}) and ${shown(b)} (${typeof b})`;
        const q = await load();
        let byIntervals;
        try {
            const second = q.intervals([0, 100], [0.9, 0.8], [a, b])[1];
            byIntervals = second === 7200 ? 'two' : second === 699.9999999999977 ? 'one' : `gave ${second}`;
        } catch (error) {
            byIntervals = error instanceof TypeError ? 'refused' : String(error);
        }
        let bySeries;
        try {
            const [first, second] = [q.series(a), q.series(b)];
            first.add(0, 0.9);
            bySeries = first === second ? 'one' : second.add(100, 0.8) === 7200 ? 'two' : 'two, not apart';
        } catch (error) {
            bySeries = error instanceof TypeError ? 'refused' : String(error);
        }
        assert.deepEqual({ byIntervals, bySeries }, { byIntervals: expected, bySeries: expected }, what);
    }
    // An object's series is the object, whatever it holds later.
    const q = await load();
    q.series(tank).add(0, 0.9);
    tank.id = 2;
    assert.equal(q.series(tank).add(100, 0.8), 699.9999999999977);
});

test('intervals(): keys in integer typed arrays are their values, near together or far apart', async () => {
    const q = await load();
    const x = [0, 0, 100, 100];
    const y = [0.9, 0.5, 0.8, 0.45];
    // Each key's two samples alone: (0, 0.9) then (100, 0.8); (0, 0.5) then (100, 0.45).
    const alone = await Promise.all([[0.9, 0.8], [0.5, 0.45]].map(async ([a, b]) => {
        const own = await load();
        return [own.add(0, a), own.add(100, b)];
    }));
    const two = [alone[0][0], alone[1][0], alone[0][1], alone[1][1]];
    for (const keys of [Int8Array.of(-128, 127, -128, 127), Int16Array.of(0, 256, 0, 256), Uint8Array.of(255, 0, 255, 0),
                        Int32Array.of(-5, 1000, -5, 1000), Uint32Array.of(0, 2 ** 32 - 1, 0, 2 ** 32 - 1),
                        Int32Array.of(-(2 ** 31), 2 ** 31 - 1, -(2 ** 31), 2 ** 31 - 1),
                        BigInt64Array.of(2n ** 53n, 2n ** 53n + 1n, 2n ** 53n, 2n ** 53n + 1n),
                        BigUint64Array.of(2n ** 64n - 1n, 2n ** 64n - 2n, 2n ** 64n - 1n, 2n ** 64n - 2n)]) {
        assert.deepEqual(Array.from(q.intervals(x, y, keys), bitsOf), two.map(bitsOf), `${keys.constructor.name} ${keys}`);
    }
    // One key value: one series.
    const one = await load();
    assert.deepEqual(Array.from(q.intervals(x, y, Int16Array.of(7, 7, 7, 7)), bitsOf),
                     x.map((xi, i) => bitsOf(one.add(xi, y[i]))));
});
