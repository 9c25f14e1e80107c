// add() through the npm package in Node.js against the native library
// through koffi (examples/host.js), in one run, on the falling series of
// bench/falling_series.h. Also the module's own export without the
// package's wrapper, to show what the wrapper costs.
//
// usage: node bench/wasm_add.mjs build/wasm32 build/default/bin/libquillfen.so.1 [ROUNDS]
// (the wasm32 build tree, whose npm/ and bin/quillfen.wasm are used; koffi
// from `npm ci` in examples/)
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [build, library, roundsText = '7'] = process.argv.slice(2);
if (!library) {
    process.stderr.write('usage: node bench/wasm_add.mjs WASM32_BUILD_TREE NATIVE_LIBRARY [ROUNDS]\n');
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

// Each case replays the whole series and returns the sum of its results,
// which must agree between the cases (the same bits, so the same sum).
const q = await load();
const packageCase = () => {
    let sum = 0;
    for (let i = 0; i < series.count; i++) {
        if (series.starts[i]) q.clear();
        sum += q.add(series.xs[i], series.ys[i]);
    }
    return sum;
};

const { instance } = await WebAssembly.instantiate(readFileSync(path.join(build, 'bin', 'quillfen.wasm')), {});
const raw = instance.exports;
const slot = raw.malloc(8);
const rawCase = () => {
    let sum = 0;
    const view = new Float64Array(raw.memory.buffer, slot, 1);
    for (let i = 0; i < series.count; i++) {
        if (series.starts[i]) raw.clear();
        raw.add(series.xs[i], series.ys[i], slot);
        sum += view[0];
    }
    return sum;
};

const native = host.load(library);
const out = [0];
const nativeCase = () => {
    let sum = 0;
    for (let i = 0; i < series.count; i++) {
        if (series.starts[i]) native.clear();
        native.add(series.xs[i], series.ys[i], out);
        sum += out[0];
    }
    return sum;
};

const cases = [
    ['package: add() of load()', packageCase],
    ['module export, no wrapper', rawCase],
    ['native library through koffi', nativeCase],
];
const sums = cases.map(([, run]) => run());
if (new Set(sums).size !== 1) {
    process.stderr.write(`the cases disagree: sums ${sums.join(', ')}\n`);
    process.exit(1);
}

// Rounds of about 0.2 s each; the median of the rounds is reported.
const rounds = Number(roundsText);
const nsPerCall = new Map(cases.map(([name]) => [name, []]));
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
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = new Map([...nsPerCall].map(([name, values]) => [name, median(values)]));
console.log(`node ${process.version}, ${series.count} samples a pass, median of ${rounds} rounds`);
for (const [name, figure] of figures) {
    console.log(`${name.padEnd(32)} ${figure.toFixed(1).padStart(7)} ns/call`);
}
const ratio = figures.get('package: add() of load()') / figures.get('native library through koffi');
console.log(`ratio package/native          ${ratio.toFixed(2).padStart(7)}`);
