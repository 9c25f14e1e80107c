// The generated series of tools/conformance/call_series.cpp through
// quillfen.wasm, written line for line as quillfen-conformance writes it, so
// that tests/cross/conformance.sh can compare it byte for byte with every
// other target's. The generator is rebuilt here in JavaScript, whose numbers
// are the same doubles; a slip in it shows as a difference from the native
// output on the first line it touches.
//
// usage: node conformance.mjs quillfen.wasm OUTPUT [CALLS [SEED]]
import { readFileSync, writeFileSync } from 'node:fs';

const [wasm, output, callsText = '20000', seedText = '20261222'] = process.argv.slice(2);
if (!output) {
    process.stderr.write('usage: node conformance.mjs quillfen.wasm OUTPUT [CALLS [SEED]]\n');
    process.exit(2);
}

const MASK = (1n << 64n) - 1n;

class SplitMix64 {
    constructor(seed) {
        this.state = BigInt.asUintN(64, seed);
    }
    next() {
        this.state = (this.state + 0x9e3779b97f4a7c15n) & MASK;
        let z = this.state;
        z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & MASK;
        z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & MASK;
        return z ^ (z >> 31n);
    }
    unit() {
        return Number(this.next() >> 11n) * 2 ** -53;
    }
    below(n) {
        return Number(this.next() % BigInt(n));
    }
}

const scratch = new DataView(new ArrayBuffer(8));
function bitsOf(value) {
    scratch.setFloat64(0, value);
    return scratch.getBigUint64(0);
}
function fromBits(bits) {
    scratch.setBigUint64(0, bits);
    return scratch.getFloat64(0);
}

// Each value with its bits: a NaN's payload need not survive a JavaScript
// number, and the output shows the bits the series holds.
const exact = (bits) => ({ value: fromBits(bits), bits });
const plain = (value) => ({ value, bits: bitsOf(value) });
const NAN = exact(0x7ff8000000000000n);
const INFINITY = exact(0x7ff0000000000000n);
const AWKWARD_X = [NAN, exact(0x7ff4000000000000n), INFINITY, exact(0xfff0000000000000n), plain(0),
                   exact(0x8000000000000000n), plain(1e300), plain(-1e300), exact(1n), plain(1e153)];
const AWKWARD_Y = [NAN, exact(0xfff8000000000000n), exact(0x7ff4000000000000n), INFINITY,
                   exact(0xfff0000000000000n), plain(0.1), plain(0.15), exact(0x3fc3333333333332n), plain(0.2),
                   exact(0x3fc9999999999999n), plain(0.5), exact(0x3fdfffffffffffffn), plain(0),
                   exact(0x8000000000000000n), plain(1e300), exact(1n), plain(-1)];

function generateSeries(seed, count) {
    const random = new SplitMix64(seed);
    const calls = [];
    let x = 1000.0;
    let level = 0.9;
    while (calls.length < count) {
        if (random.below(1000) < 3) {
            calls.push({ kind: 'clear' });
            level = 0.05 + 0.95 * random.unit();
            if (random.below(3) === 0 && calls.length + 2 < count) {
                calls.push({ kind: 'add', x: plain(x), y: plain(3e-310) });
                calls.push({ kind: 'add', x: plain(x + 10.0), y: plain(2e-310) });
            }
            continue;
        }
        const steps = [0.0, 0.0, -1.0, -25.5, 1.0, 7.0, 30.0, 60.0, 100.0, 1e-9, 3e-8, -100.0 + 600.0 * random.unit()];
        x = x + steps[random.below(steps.length)];
        level = level - (-0.004 + 0.024 * random.unit());
        if (level < 0.02) {
            level = 0.1 + 0.9 * random.unit();
        }
        const sx = random.below(100) === 0 ? AWKWARD_X[random.below(AWKWARD_X.length)] : plain(x);
        const sy = random.below(50) === 0 ? AWKWARD_Y[random.below(AWKWARD_Y.length)] : plain(level);
        const kind = random.below(100) === 0 ? 'null' : 'add';
        calls.push({ kind, x: sx, y: sy });
    }
    return calls;
}

const { add, clear, malloc, memory } = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(wasm)), {}).exports;
const out = malloc(8);
const hex = (bits) => bits.toString(16).padStart(16, '0');
const lines = [];
clear();
for (const call of generateSeries(BigInt(seedText), Number(callsText))) {
    if (call.kind === 'clear') {
        clear();
        lines.push('clear\n');
    } else if (call.kind === 'null') {
        add(call.x.value, call.y.value, 0);  // address 0 is the null pointer
        lines.push(`add ${hex(call.x.bits)} ${hex(call.y.bits)} null\n`);
    } else {
        add(call.x.value, call.y.value, out);
        const result = new DataView(memory.buffer).getBigUint64(out, true);
        lines.push(`add ${hex(call.x.bits)} ${hex(call.y.bits)} ${hex(result)}\n`);
    }
}
writeFileSync(output, lines.join(''));
