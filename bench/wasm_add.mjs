// The npm package in Node.js on the falling series of
// bench/falling_series.h, in one run: add() of load(), intervals() over the
// whole series, and series(key) and intervals() with its drains interleaved
// as series of their own; against the module's own export without the
// package's wrapper, the native library through koffi (examples/host.js),
// and, given the bench preset's program, the native library called from C
// (its BM_Add, on the same series, run once a round).
//
// usage: node bench/wasm_add.mjs build/wasm32 build/default/bin/libquillfen.so.1 [ROUNDS [build/bench/bin/quillfen_bench]]
// (the wasm32 build tree, whose npm/ and bin/quillfen.wasm are used; koffi
// from `npm ci` in examples/)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [build, library, roundsText = '7', nativeBench] = process.argv.slice(2);
if (!library) {
    process.stderr.write('usage: node bench/wasm_add.mjs WASM32_BUILD_TREE NATIVE_LIBRARY [ROUNDS [QUILLFEN_BENCH]]\n');
    process.exit(2);
}
const examples = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'examples');
const host = createRequire(path.join(examples, 'host.js'))('./host.js');
const { load } = await import(pathToFileURL(path.resolve(build, 'npm', 'quillfen.js')));

// bench/falling_series.h: a level drained from about 0.95 over 200 samples
// about 32 time units apart near 1.7e9, with noise, then refilled.
const SAMPLES_PER_DRAIN = 200;
function fallingSeries(count) {
    const mask = (1n << 64n) - 1n;
    let state = 0x5eed5eed5eed5eedn;
    const uniform = () => {
        state = (state + 0x9e3779b97f4a7c15n) & mask;
        let z = state;
        z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & mask;
        z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & mask;
        z ^= z >> 31n;
        return Number(z >> 11n) * 2 ** -53;
    };
    const xs = new Float64Array(count);
    const ys = new Float64Array(count);
    const starts = new Uint8Array(count);
    let x = 1.7e9;
    for (let i = 0; i < count; i++) {
        const step = i % SAMPLES_PER_DRAIN;
        x += 30.0 + 5.0 * uniform();
        const drained = (0.9 * step) / SAMPLES_PER_DRAIN;
        const noise = 0.006 * (uniform() - 0.5);
        xs[i] = x;
        ys[i] = 0.95 - drained + noise;
        starts[i] = step === 0 ? 1 : 0;
    }
    return { xs, ys, starts, count };
}

const series = fallingSeries(8000);
const drains = series.count / SAMPLES_PER_DRAIN;
// The drain of each sample, as a series key; and the samples in the order of
// many tanks reporting in turn: the first sample of every drain, then the
// second of every drain, and so on. Each drain is then a series of its own,
// taken up again after all the others: every sample is a change of series.
const drainOf = Array.from({ length: series.count }, (_, i) => Math.floor(i / SAMPLES_PER_DRAIN));
const turns = Uint32Array.from({ length: series.count },
                               (_, i) => (i % drains) * SAMPLES_PER_DRAIN + Math.floor(i / drains));
const turnX = Float64Array.from(turns, (i) => series.xs[i]);
const turnY = Float64Array.from(turns, (i) => series.ys[i]);
const turnDrain = Array.from(turns, (i) => drainOf[i]);

// Each case replays the whole series and returns the results in the order
// of the series, which must be the same bits in every case.
const q = await load();
const packageCase = () => {
    const results = new Float64Array(series.count);
    for (let i = 0; i < series.count; i++) {
        if (series.starts[i]) q.clear();
        results[i] = q.add(series.xs[i], series.ys[i]);
    }
    return results;
};
const intervalsCase = () => q.intervals(series.xs, series.ys, drainOf);
const seriesTurnsCase = () => {
    const results = new Float64Array(series.count);
    for (let i = 0; i < series.count; i++) {
        if (series.starts[turns[i]]) q.series(turnDrain[i]).clear();
        results[turns[i]] = q.series(turnDrain[i]).add(turnX[i], turnY[i]);
    }
    return results;
};
const intervalsTurnsCase = () => {
    const results = new Float64Array(series.count);
    const interleaved = q.intervals(turnX, turnY, turnDrain);
    for (let i = 0; i < series.count; i++) {
        results[turns[i]] = interleaved[i];
    }
    return results;
};

const { instance } = await WebAssembly.instantiate(readFileSync(path.join(build, 'bin', 'quillfen.wasm')), {});
const raw = instance.exports;
const slot = raw.malloc(8);
const rawCase = () => {
    const results = new Float64Array(series.count);
    const view = new Float64Array(raw.memory.buffer, slot, 1);
    for (let i = 0; i < series.count; i++) {
        if (series.starts[i]) raw.clear();
        raw.add(series.xs[i], series.ys[i], slot);
        results[i] = view[0];
    }
    return results;
};

const native = host.load(library);
const out = [0];
const nativeCase = () => {
    const results = new Float64Array(series.count);
    for (let i = 0; i < series.count; i++) {
        if (series.starts[i]) native.clear();
        native.add(series.xs[i], series.ys[i], out);
        results[i] = out[0];
    }
    return results;
};

const PACKAGE_ADD = 'package: add() of load()';
const INTERVALS = 'package: intervals(), drains in turn';
const cases = [
    [PACKAGE_ADD, packageCase],
    [INTERVALS, intervalsCase],
    ['package: series(key).add(), interleaved', seriesTurnsCase],
    ['package: intervals(), interleaved', intervalsTurnsCase],
    ['module export, no wrapper', rawCase],
    ['native library through koffi', nativeCase],
];
const reference = new Uint8Array(packageCase().buffer);
for (const [name, run] of cases) {
    const got = new Uint8Array(run().buffer);
    if (got.some((byte, i) => byte !== reference[i])) {
        process.stderr.write(`${name}: not the results of ${PACKAGE_ADD}\n`);
        process.exit(1);
    }
}

// BM_Add of the bench preset's program: add() from C, the library loaded as
// a host loads it, on the same series; its time per call in ns.
const scratch = nativeBench ? mkdtempSync(path.join(tmpdir(), 'wasm-add-')) : null;
function fromC() {
    const report = path.join(scratch, 'add.json');
    const run = spawnSync(nativeBench, ['--benchmark_filter=^BM_Add$', '--benchmark_min_time=0.2',
                                        `--benchmark_out=${report}`, '--benchmark_out_format=json'], { encoding: 'utf8' });
    if (run.status !== 0) {
        process.stderr.write(`${nativeBench}: failed\n${run.stdout}${run.stderr}${run.error ?? ''}\n`);
        process.exit(1);
    }
    const [{ real_time, time_unit }] = JSON.parse(readFileSync(report, 'utf8')).benchmarks;
    if (time_unit !== 'ns') {
        process.stderr.write(`${nativeBench}: BM_Add in ${time_unit}, not ns\n`);
        process.exit(1);
    }
    return real_time;
}
const FROM_C = 'native library from C (BM_Add)';

// Rounds of about 0.2 s each, the cases in turn; the median of the rounds is
// reported.
const rounds = Number(roundsText);
const nsPerCall = new Map(cases.map(([name]) => [name, []]));
if (nativeBench) {
    nsPerCall.set(FROM_C, []);
}
for (let round = 0; round < rounds; round++) {
    for (const [name, run] of cases) {
        let calls = 0;
        const start = process.hrtime.bigint();
        let elapsed = 0n;
        while (elapsed < 200_000_000n) {
            run();
            calls += series.count;
            elapsed = process.hrtime.bigint() - start;
        }
        nsPerCall.get(name).push(Number(elapsed) / calls);
    }
    if (nativeBench) {
        nsPerCall.get(FROM_C).push(fromC());
    }
}
if (scratch) {
    rmSync(scratch, { recursive: true, force: true });
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = new Map([...nsPerCall].map(([name, values]) => [name, median(values)]));
console.log(`node ${process.version}, ${series.count} samples a pass (${drains} drains), median of ${rounds} rounds`);
for (const [name, figure] of figures) {
    console.log(`${name.padEnd(42)} ${figure.toFixed(1).padStart(7)} ns/sample`);
}
const ratio = (a, b) => (figures.get(a) / figures.get(b)).toFixed(2).padStart(7);
console.log(`${'ratio package add()/native through koffi'.padEnd(42)} ${ratio(PACKAGE_ADD, 'native library through koffi')}`);
console.log(`${'ratio intervals()/package add()'.padEnd(42)} ${ratio(INTERVALS, PACKAGE_ADD)}`);
if (nativeBench) {
    const met = figures.get(INTERVALS) <= 2 * figures.get(FROM_C);
    console.log(`${'ratio intervals()/from C'.padEnd(42)} ${ratio(INTERVALS, FROM_C)}  (at most 2: ${met ? 'met' : 'NOT met'})`);
}
