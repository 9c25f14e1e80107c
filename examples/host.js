// A host in JavaScript: Node.js and the koffi package, installed by
// `npm ci` in this folder at the version package-lock.json pins.
//
// usage: node examples/host.js build/default/bin/libquillfen.so.1
'use strict';
const koffi = require('koffi');

// The library at path, with add and clear declared. __stdcall is the
// convention of the 32-bit Windows DLL, where koffi looks up the decorated
// names _add@20 and _clear@0 itself; on every other target it is ignored.
function load(path) {
    const lib = koffi.load(path);
    return {
        add: lib.func('void __stdcall add(double x, double y, _Out_ double *out)'),
        clear: lib.func('void __stdcall clear(void)'),
    };
}

// Many series, each with a window of its own, on the library's one: each
// series (a tank) keeps its last nine samples, and when the next sample is
// another series', the window is cleared and that series' nine are added
// again, so every result has the bits of the series alone. A key is a
// string, a number or a BigInt; two keys are one series when a Map finds
// them the same key (every NaN is one series, 0 and -0 one, 2n ** 53n and
// 2n ** 53n + 1n two), and keys of two kinds that print alike, such as 1
// and '1' or 1 and 1n, are refused with an Error at the first sample that
// brings the clash. An object is refused, as two equal objects would be
// two series. The process has one window, which koffi does not share
// between worker threads safely: call from one thread, and nothing else may
// call add or clear meanwhile. Every Tanks shares the record of what the
// window holds, so several may be used side by side.
let current = null; // the samples the library's window holds
class Tanks {
    constructor(quillfen) {
        this.quillfen = quillfen;
        this.tanks = new Map();
        this.printed = new Map(); // String(key) -> the first key that printed so
        this.samples = 0; // given so far, to name the one that brings a clash
    }

    // Adds the sample to the tank and returns the interval.
    add(tank, x, y) {
        let samples = this.tanks.get(tank);
        if (samples === undefined) {
            this.check(tank);
            samples = [];
            this.tanks.set(tank, samples);
        }
        if (samples !== current) {
            this.quillfen.clear();
            for (const [sx, sy] of samples) this.quillfen.add(sx, sy, null);
            current = samples;
        }
        const out = [0];
        this.quillfen.add(x, y, out);
        samples.push([x, y]);
        if (samples.length > 9) samples.shift();
        this.samples += 1;
        return out[0];
    }

    // Forgets the tank; its next sample starts a new series.
    clear(tank) {
        this.tanks.delete(tank);
    }

    // A key new to the map: of a kind it takes, and printing unlike any
    // other key's kind. Keys a Map finds the same print alike.
    check(tank) {
        const kind = typeof tank;
        if (kind !== 'string' && kind !== 'number' && kind !== 'bigint') {
            const what = tank === null ? 'null' : kind;
            throw new TypeError(`a series key must be a string, a number or a BigInt, not ${what}`);
        }
        const printed = String(tank);
        const other = this.printed.get(printed);
        if (other === undefined) {
            this.printed.set(printed, tank);
        } else if (typeof other !== kind) {
            const show = (key) => `${typeof key === 'string' ? `'${key}'` : printed}${typeof key === 'bigint' ? 'n' : ''}`;
            throw new Error(`series keys ${show(other)} (${typeof other}) and ${show(tank)} (${kind}) print alike; ` +
                            `at sample ${this.samples}`);
        }
    }
}

if (require.main === module) {
    if (process.argv.length !== 3) {
        console.error('usage: node host.js LIBRARY');
        process.exit(2);
    }
    const quillfen = load(process.argv[2]);
    const out = [0];
    quillfen.clear();
    quillfen.add(0, 0.9, out);
    console.log(out[0]); // 7200
    quillfen.add(100, 0.8, out);
    console.log(out[0]); // 699.9999999999977
    quillfen.add(200, 0.7, null); // recorded; nothing is written
    quillfen.add(300, 0.6, out);
    console.log(out[0]); // 499.9999999999993

    // Two tanks, their samples interleaved: each gets its own series' results.
    const tanks = new Tanks(quillfen);
    console.log(tanks.add('north', 0, 0.9)); // 7200
    console.log(tanks.add('south', 0, 0.3)); // 1800
    console.log(tanks.add('north', 100, 0.8)); // 699.9999999999977
    console.log(tanks.add('south', 10, 0.29)); // 190.00000000000068
}

module.exports = { load, Tanks };
