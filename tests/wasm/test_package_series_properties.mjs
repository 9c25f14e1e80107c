// The rule of what is one series (docs/hosts.md) as a property of the npm
// package's intervals(): for keys drawn at random from every kind it takes
// (numbers with NaN and -0, integers beyond 2**53, strings, bigints, null,
// booleans, objects and symbols, mixed, and integer typed arrays), its
// results are those of a plain loop that groups the samples by a Map (a
// clash where two keys of different types print alike refuses the call) and
// feeds each group alone to add(); and interleaving the samples otherwise
// never changes a series' results. Seeded: the same cases on every run.
//
// usage: node test_package_series_properties.mjs PACKAGE/quillfen.js
import assert from 'node:assert/strict';
import test from 'node:test';
import { pathToFileURL } from 'node:url';
import { bitsOf } from './vector_table.mjs';

const [packageFile] = process.argv.slice(2);
const { load } = await import(pathToFileURL(packageFile));
const CASES = 400;

// xorshift32, seeded.
function generator(seed) {
    let s = seed;
    const below = (n) => {
        s ^= s << 13;
        s ^= s >>> 17;
        s ^= s << 5;
        return (s >>> 0) % n;
    };
    return { below, pick: (values) => values[below(values.length)] };
}

const shared = [{ tank: 1 }, { tank: 1 }, Symbol('tank'), [1], Object.create(null)];
const pools = {
    numbers: () => [0, -0, NaN, 1, 1.5, -2, 2 ** 53, 2 ** 53 + 2, Infinity, 1e21],
    strings: () => ['1', 'a', 'NaN', '0', 'null', 'true', '1.5', '', '[object Object]', 'Symbol(tank)'],
    bigints: () => [0n, 1n, 2n ** 53n, 2n ** 53n + 1n, -(2n ** 63n), 2n ** 64n],
    others: () => [null, true, false, ...shared],
};
pools.mixed = () => [...pools.numbers(), ...pools.strings(), ...pools.bigints(), ...pools.others()];
const typed = [Int8Array, Uint8Array, Int16Array, Uint16Array, Int32Array, Uint32Array, Float64Array, BigInt64Array];

function drawKeys(g) {
    const kind = g.pick([...Object.keys(pools), 'typed']);
    const n = 1 + g.below(30);
    if (kind === 'typed') {
        const Type = g.pick(typed);
        const big = Type === BigInt64Array;
        const edges = big ? [-(2n ** 63n), 2n ** 63n - 1n, 0n, 5n] : [-200000, 200000, -128, 127, 0, 5, 255, 256, 1000, 65535, NaN];
        const pool = Array.from({ length: 1 + g.below(5) }, () => g.pick(edges));
        return { kind: Type.name, series: Type.from({ length: n }, () => g.pick(pool)) };
    }
    const all = pools[kind]();
    const pool = Array.from({ length: 1 + g.below(6) }, () => g.pick(all));
    return { kind, series: Array.from({ length: n }, () => g.pick(pool)) };
}

const textOf = (key) => {
    try {
        return String(key);
    } catch {
        return undefined;
    }
};
const kindOf = (key) => (key === null ? 'null' : typeof key);

// The rule by hand, and each group alone on an instance of its own window.
async function expected(x, y, series) {
    const groups = new Map();
    const texts = new Map();
    for (let i = 0; i < series.length; i++) {
        const key = series[i];
        if (!groups.has(key)) {
            groups.set(key, []);
        }
        const text = textOf(key);
        for (const other of texts.get(text) ?? []) {
            if (kindOf(other) !== kindOf(key) && !Object.is(other, key) && groups.get(other) !== groups.get(key)) {
                return `refused at series[${i}]`;
            }
        }
        if (text !== undefined) {
            texts.set(text, [...(texts.get(text) ?? []), key]);
        }
        groups.get(key).push(i);
    }
    const q = await load();
    const out = new Array(series.length);
    for (const rows of groups.values()) {
        q.clear();
        for (const i of rows) {
            out[i] = bitsOf(q.add(x[i], y[i]));
        }
    }
    return out;
}

function outcome(q, x, y, series) {
    try {
        return Array.from(q.intervals(x, y, series), bitsOf);
    } catch (error) {
        const found = /: series\[(\d+)\] is .* is already a series: keys of one series must be of one type$/.exec(error.message);
        assert.ok(error instanceof TypeError && found, error.message);
        return `refused at series[${found[1]}]`;
    }
}

function drawLevels(g, n) {
    let t = 0;
    const x = [];
    const y = [];
    for (let i = 0; i < n; i++) {
        t += g.pick([0, 10, 35.5, 100, 250, -20]);
        x.push(t);
        y.push(g.pick([0.9, 0.75, 0.5, 0.3, 0.16, 0.12, 0.05, NaN]));
    }
    return { x, y };
}

test('intervals() equals each group of a Map of the rule fed alone', async () => {
    const g = generator(20261226);
    const q = await load();
    const kinds = new Set();
    for (let c = 0; c < CASES; c++) {
        const { kind, series } = drawKeys(g);
        const { x, y } = drawLevels(g, series.length);
        kinds.add(kind);
        assert.deepEqual(outcome(q, x, y, series), await expected(x, y, series), `case ${c}: ${kind}`);
    }
    assert.ok(kinds.size === Object.keys(pools).length + typed.length, [...kinds].join(', '));
});

test('interleaving never changes a series\' results', async () => {
    const g = generator(7);
    const q = await load();
    for (let c = 0; c < CASES; c++) {
        const { kind, series } = drawKeys(g);
        const { x, y } = drawLevels(g, series.length);
        const first = outcome(q, x, y, series);
        // A new interleaving: each sample's slot shuffled, each series'
        // samples kept in their order among themselves.
        const rows = new Map();
        Array.from(series).forEach((key, i) => rows.set(key, [...(rows.get(key) ?? []), i]));
        const slots = Array.from(series, (_, i) => i);
        for (let i = slots.length - 1; i > 0; i--) {
            const j = g.below(i + 1);
            [slots[i], slots[j]] = [slots[j], slots[i]];
        }
        const taken = new Map();
        const order = slots.map((i) => {
            const key = series[i];
            const at = taken.get(key) ?? 0;
            taken.set(key, at + 1);
            return rows.get(key)[at];
        });
        const again = outcome(q, order.map((i) => x[i]), order.map((i) => y[i]),
                              series.constructor.from(order, (i) => series[i]));
        if (typeof first === 'string') {
            assert.equal(typeof again, 'string', `case ${c}: ${kind}, refused in one order only`);
        } else {
            assert.deepEqual(again, order.map((i) => first[i]), `case ${c}: ${kind}`);
        }
    }
});
