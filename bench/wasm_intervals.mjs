// The npm package's q.intervals(x, y, series) over 1,000,000 samples, with
// one key value, 1,000 keys in turn (sample i in series i % 1000) and 1,000
// keys interleaved at random (in a Uint32Array, as numbers in an array and as
// strings), against the floor of any front end: the
// native library's add() and clear() called from C over the same samples
// laid out series after series (quillfen_add_loop of the bench preset). It
// checks that both give the same bits, and reports the fastest of REPEAT
// passes of each, taken in turn, and their ratio, whose goal is at most 2.
//
// usage: node bench/wasm_intervals.mjs build/wasm32 build/bench/bin/quillfen_add_loop [SAMPLES [REPEAT]]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [build, addLoop, samplesText = '1000000', repeatText = '5'] = process.argv.slice(2);
if (!addLoop) {
    process.stderr.write('usage: node bench/wasm_intervals.mjs WASM32_BUILD_TREE QUILLFEN_ADD_LOOP [SAMPLES [REPEAT]]\n');
    process.exit(2);
}
const { load } = await import(pathToFileURL(path.resolve(build, 'npm', 'quillfen.js')));
const n = Number(samplesText);
const repeat = Number(repeatText);

// xorshift32, seeded: the same samples on every run.
let state = 29;
const uniform = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 2 ** 32;
};

// Falling levels with noise, 0.95 down to 0.05 over 200 samples of a tank,
// then refilled; time coordinates near 1.7e9, about 32 apart within a tank.
function samples(tanks, atRandom) {
    const tank = new Uint32Array(n);
    const x = new Float64Array(n);
    const y = new Float64Array(n);
    const seen = new Uint32Array(tanks);
    for (let i = 0; i < n; i++) {
        const t = atRandom ? Math.floor(uniform() * tanks) : i % tanks;
        const step = seen[t]++;
        tank[i] = t;
        x[i] = 1.7e9 + 32 * step + t * 0.25 + 4 * uniform();
        y[i] = 0.95 - (0.9 * (step % 200)) / 199 + 0.008 * (uniform() - 0.5);
    }
    return { tank, x, y };
}

// The samples series after series, each series' in its order.
function bySeries(tank) {
    return Uint32Array.from(tank.keys()).sort((a, b) => tank[a] - tank[b] || a - b);
}

const scratch = mkdtempSync(path.join(tmpdir(), 'wasm-intervals-'));
const names = ['x.f64', 'y.f64', 'series.i64', 'out.f64'].map((name) => path.join(scratch, name));

// The samples written series after series for the C loop; then, a pass at a
// time, its seconds and its results in the samples' own order.
function writeFloor({ tank, x, y }, oneSeries) {
    const order = bySeries(tank);
    writeFileSync(names[0], Float64Array.from(order, (i) => x[i]));
    writeFileSync(names[1], Float64Array.from(order, (i) => y[i]));
    writeFileSync(names[2], oneSeries ? new BigInt64Array(0) : BigInt64Array.from(order, (i) => BigInt(tank[i])));
    return order;
}
function floor(order) {
    const run = spawnSync(addLoop, [...names, '1'], { encoding: 'utf8' });
    if (run.status !== 0) {
        process.stderr.write(`${addLoop}: failed\n${run.stdout}${run.stderr}${run.error ?? ''}\n`);
        process.exit(1);
    }
    const sorted = new Float64Array(readFileSync(names[3]).buffer.slice(0));
    const results = new Float64Array(n);
    order.forEach((i, k) => {
        results[i] = sorted[k];
    });
    return { seconds: Number(run.stdout), results };
}

const q = await load();
const cases = [
    ['one key value', 1, false, (s) => Array.from(s.tank, () => 'tank')],
    ['1,000 in turn', 1000, false, (s) => s.tank],
    ['1,000 at random', 1000, true, (s) => s.tank],
    ['1,000 at random, numbers in an array', 1000, true, (s) => Array.from(s.tank)],
    ['1,000 at random, string keys', 1000, true, (s) => Array.from(s.tank, (t) => `tank ${t}`)],
];
console.log(`node ${process.version}, ${n} samples, fastest of ${repeat} passes, seconds`);
console.log('| series | q.intervals | C loop | q.intervals / C loop |');
console.log('|---|---:|---:|---:|');
let failed = false;
for (const [name, tanks, atRandom, keysOf] of cases) {
    const s = samples(tanks, atRandom);
    const keys = keysOf(s);
    // A pass of each a round, so that both meet the same load on a shared machine.
    const order = writeFloor(s, tanks === 1);
    let best = Infinity;
    let bestC = Infinity;
    let got;
    let c;
    for (let pass = 0; pass < repeat; pass++) {
        const start = process.hrtime.bigint();
        got = q.intervals(s.x, s.y, keys);
        best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
        c = floor(order);
        bestC = Math.min(bestC, c.seconds);
    }
    const a = new BigUint64Array(got.buffer);
    const b = new BigUint64Array(c.results.buffer);
    if (a.some((bits, i) => bits !== b[i])) {
        process.stderr.write(`${name}: q.intervals and the C loop differ\n`);
        failed = true;
    }
    const ratio = best / bestC;
    // One pass is a check that both agree: it times code not yet compiled
    // fully, so it has no verdict.
    const verdict = repeat > 1 ? `goal at most 2: ${ratio <= 2 ? 'met' : 'NOT met'}` : 'one pass: no measurement';
    console.log(`| ${name} | ${best.toFixed(3)} | ${bestC.toFixed(3)} | ${ratio.toFixed(2)} (${verdict}) |`);
}
rmSync(scratch, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
