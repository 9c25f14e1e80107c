// quillfen: the library as a WebAssembly module with no imports, embedded
// below so that the same file runs in Node.js, in browsers and in bundlers
// without a file read or a fetch.
const MODULE_BASE64 = '@QUILLFEN_WASM_BASE64@';

// Samples handed to the module at a time by intervals(): its scratch memory
// stays this small whatever the length of the arrays, since an instance's
// memory never shrinks.
const CHUNK = 8192;

let compiled;

function compile() {
    if (compiled === undefined) {
        const text = atob(MODULE_BASE64);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; i++) {
            bytes[i] = text.charCodeAt(i);
        }
        compiled = WebAssembly.compile(bytes);
    }
    return compiled;
}

function checkNumber(name, value) {
    // WebAssembly would turn a string or undefined into a number quietly.
    if (typeof value !== 'number') {
        throw new TypeError(`quillfen add(x, y): ${name} must be a number, not of type ${typeof value}`);
    }
}

const INTERVALS = 'quillfen intervals(x, y, series)';
// What a refused key was, for its message.
const theKey = () => 'quillfen series(key): the key';
const seriesAt = (i) => `${INTERVALS}: series[${i}]`;

function isNumberArray(value) {
    return ArrayBuffer.isView(value) && !(value instanceof DataView) && !(value instanceof BigInt64Array) &&
           !(value instanceof BigUint64Array);
}

// The values of x or y as a Float64Array, checked: a typed array's convert
// exactly; a plain array's must each be a number.
function numbers(name, value) {
    if (value instanceof Float64Array) {
        return value;
    }
    if (isNumberArray(value)) {
        return Float64Array.from(value);
    }
    if (!Array.isArray(value)) {
        throw new TypeError(`${INTERVALS}: ${name} must be an array or a typed array of numbers, not ${describe(value)}`);
    }
    const copy = new Float64Array(value.length);
    for (let i = 0; i < value.length; i++) {
        const v = value[i];
        if (typeof v !== 'number') {
            throw new TypeError(`${INTERVALS}: ${name}[${i}] must be a number, not of type ${typeof v}`);
        }
        copy[i] = v;
    }
    return copy;
}

function describe(value) {
    return value === null ? 'null' : typeof value === 'object' ? `an object (${value.constructor?.name ?? 'no class'})`
                                                               : `of type ${typeof value}`;
}

function showKey(key) {
    return typeof key === 'string' ? JSON.stringify(key) : typeof key === 'bigint' ? `${key}n` : String(key);
}

// Dense numbers for series keys, by the rule of what is one series
// (docs/hosts.md): keys are compared as a Map compares them (an object or a
// symbol by identity; a string, number or bigint by value; every NaN one,
// 0 and -0 one), and a key that prints as another of a different type (1,
// "1" and 1n; null and "null") is refused rather than made a second series:
// it is nearly always one tank's name read in two ways, and two windows for
// it would give wrong intervals quietly. undefined is refused: it is what a
// missing field or a hole gives.
class SeriesCodes {
    constructor(first) {
        this.codes = new Map();
        this.byText = new Map();
        this.next = first;
    }

    // where(index): the argument, for a message.
    code(key, where, index) {
        const code = this.codes.get(key);
        return code === undefined ? this.number(key, where, index) : code;
    }

    number(key, where, index) {
        if (key === undefined) {
            throw new TypeError(`${where(index)} is undefined, which is not a series key`);
        }
        const type = kindOf(key);
        const text = textOf(key);
        if (text !== undefined) {
            const other = this.byText.get(text);
            if (other !== undefined && kindOf(other) !== type) {
                throw new TypeError(`${where(index)} is ${showKey(key)} (${type}), and ${showKey(other)} (${kindOf(other)}) ` +
                                    'is already a series: keys of one series must be of one type');
            }
            if (other === undefined) {
                this.byText.set(text, key);
            }
        }
        const code = this.next++;
        this.codes.set(key, code);
        return code;
    }
}

function kindOf(key) {
    return key === null ? 'null' : typeof key;
}

// String(key), or undefined for an object that cannot be printed (one
// without a prototype, a toString that throws): it prints like nothing.
function textOf(key) {
    try {
        return String(key);
    } catch {
        return undefined;
    }
}

// The codes of integer keys (an integer typed array, or a plain array of
// numbers that are all integers) within a span not much wider than their
// number, as offsets from the smallest, without a Map: the same series as
// the Map would make (0 and -0 one), and numbers are all of one kind. Null
// otherwise.
function offsetCodes(series) {
    const plain = Array.isArray(series);
    if (!plain && !(series instanceof Int8Array || series instanceof Uint8Array || series instanceof Uint8ClampedArray ||
                    series instanceof Int16Array || series instanceof Uint16Array || series instanceof Int32Array ||
                    series instanceof Uint32Array)) {
        return null;
    }
    const n = series.length;
    let low = Infinity;
    let high = -Infinity;
    for (let i = 0; i < n; i++) {
        const v = series[i];
        if (plain && !Number.isInteger(v)) {
            return null;
        }
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    if (n === 0 || high - low > 4 * n + 1024) {
        return null;
    }
    const codes = new Uint32Array(n);
    for (let i = 0; i < n; i++) {
        codes[i] = series[i] - low;
    }
    return { codes, count: high - low + 1, counts: null };
}

// The codes of any other keys, numbered by SeriesCodes in order of first
// appearance, and the number of samples of each code, counted on the way so
// that bySeries need not read the codes once more. A key is looked up in the
// Map once a sample (the cost of such keys: 30 to 50 ns for strings, the
// cheapest keyed lookup JavaScript has; a hash of the characters in
// JavaScript was no faster), except within a run of one series: once two
// samples in a row had one code, the next key is first compared with the one
// before. Comparing it always would cost as much again where keys do not
// come in runs (two strings of one length are compared by their characters).
function keyCodes(series) {
    const n = series.length;
    const codes = new Uint32Array(n);
    const numbering = new SeriesCodes(0);
    const known = numbering.codes;
    let counts = new Uint32Array(256);
    let lastKey;
    let lastCode = -1;
    let inRun = false;
    for (let i = 0; i < n; i++) {
        const key = series[i];
        let code = lastCode;
        if (!inRun || key !== lastKey) {
            // SeriesCodes.code() written out: a call less a sample, measured
            // faster (docs/benchmarks.md).
            code = known.get(key) ?? numbering.number(key, seriesAt, i);
            if (code === counts.length) {
                const more = new Uint32Array(2 * counts.length);
                more.set(counts);
                counts = more;
            }
            inRun = code === lastCode;
            lastKey = key;
            lastCode = code;
        }
        codes[i] = code;
        counts[code]++;
    }
    return { codes, count: numbering.next, counts };
}

// The samples series after series, each series' in its order (a counting
// sort of codes below count, counts[c] the samples of code c when known):
// xy, the pairs x, y so ordered, where each series' run ends in them
// (ends[c], the last n) and, written over codes, each sample's place. The
// module then never takes a series up again, and a change of series costs
// it one clear(). Each sample is read in turn and written to the run of its
// series, and its result read back from there: runs that each go forward,
// where reading the samples in the order of their series would jump all
// over the arrays. x and y side by side make half as many runs to write to
// as two arrays would, which the processor's caches and page tables hold
// better (a third less time for 1,000 series at random).
function bySeries(xs, ys, codes, count, counts) {
    const n = codes.length;
    const ends = new Uint32Array(count + 1);
    if (counts === null) {
        for (let i = 0; i < n; i++) {
            ends[codes[i] + 1]++;
        }
    } else {
        ends.set(counts.subarray(0, count), 1);
    }
    for (let c = 1; c <= count; c++) {
        ends[c] += ends[c - 1];
    }
    const xy = new Float64Array(2 * n);
    for (let i = 0; i < n; i++) {
        const p = ends[codes[i]]++;
        codes[i] = p;
        xy[2 * p] = xs[i];
        xy[2 * p + 1] = ys[i];
    }
    return { xy, ends, place: codes };
}

export async function load() {
    // One instance per load(): its own memory, so its own series.
    const instance = await WebAssembly.instantiate(await compile(), {});
    const { series_add, series_clear, intervals, intervals_end, malloc, memory } = instance.exports;
    // The 8 bytes add() writes the interval to, for the life of the instance.
    const result = malloc(8);
    if (result === 0) {
        throw new Error('quillfen: no memory for the result in a new instance');
    }
    // Replaced whenever the memory grows, which detaches the old buffer.
    let view = new DataView(memory.buffer);
    const read = () => {
        if (view.buffer !== memory.buffer) {
            view = new DataView(memory.buffer);
        }
        return view.getFloat64(result, true);  // WebAssembly memory is little-endian
    };

    // Series 0 of the module is the window of add() and clear(); series()
    // numbers its keys from 1.
    const seriesCodes = new SeriesCodes(1);
    const handles = new Map();
    const handle = (code) => Object.freeze({
        add(x, y) {
            checkNumber('x', x);
            checkNumber('y', y);
            series_add(code, x, y, result);
            return read();
        },
        clear() {
            series_clear(code);
        },
    });
    const own = handle(0);

    // intervals()'s scratch: x, y, the intervals and the series of CHUNK
    // samples, taken at its first call.
    let scratch = 0;

    return Object.freeze({
        add: own.add,
        clear: own.clear,
        series(key) {
            let found = handles.get(key);
            if (found === undefined) {
                found = handle(seriesCodes.code(key, theKey));
                handles.set(key, found);
            }
            return found;
        },
        intervals(x, y, series) {
            const xs = numbers('x', x);
            const ys = numbers('y', y);
            const n = xs.length;
            if (ys.length !== n) {
                throw new RangeError(`${INTERVALS}: x has ${n} values and y ${ys.length}`);
            }
            let codes = null;
            let count = 1;
            let counts = null;
            if (series !== undefined && series !== null) {
                if (!Array.isArray(series) && !ArrayBuffer.isView(series) || series instanceof DataView) {
                    throw new TypeError(`${INTERVALS}: series must be an array of keys, not ${describe(series)}`);
                }
                if (series.length !== n) {
                    throw new RangeError(`${INTERVALS}: series has ${series.length} keys and x and y ${n} values`);
                }
                ({ codes, count, counts } = offsetCodes(series) ?? keyCodes(series));
            }
            if (scratch === 0) {
                scratch = malloc(CHUNK * 28);
                if (scratch === 0) {
                    throw new Error('quillfen intervals: no memory for its scratch in the instance');
                }
            }
            // x and y, or the ordered pairs, then the intervals and the series.
            const [px, py, pout, pcodes] = [scratch, scratch + CHUNK * 8, scratch + CHUNK * 16, scratch + CHUNK * 24];
            // The samples series after series; as they are for one series.
            const ordered = codes === null || count === 1 ? null : bySeries(xs, ys, codes, count, counts);
            // The results in that order. Those of the ordered samples go over
            // the first half of their pairs: the results of samples up to k
            // take the room of the pairs up to k / 2, handed to the module by
            // then.
            const results = ordered === null ? new Float64Array(n) : ordered.xy.subarray(0, n);
            try {
                let run = 0;  // the series of the sample at start, and where its run ends
                for (let start = 0; start < n; start += CHUNK) {
                    const end = Math.min(start + CHUNK, n);
                    const m = end - start;
                    if (ordered === null) {
                        new Float64Array(memory.buffer, px, m).set(xs.subarray(start, end));
                        new Float64Array(memory.buffer, py, m).set(ys.subarray(start, end));
                        intervals(px, py, 1, 0, m, pout);
                    } else {
                        new Float64Array(memory.buffer, px, 2 * m).set(ordered.xy.subarray(2 * start, 2 * end));
                        const mc = new Uint32Array(memory.buffer, pcodes, m);
                        const { ends } = ordered;
                        // A run of the series at a time.
                        for (let k = 0; k < m;) {
                            while (ends[run] <= start + k) {
                                run++;
                            }
                            const to = Math.min(ends[run] - start, m);
                            mc.fill(run, k, to);
                            k = to;
                        }
                        intervals(px, px + 8, 2, pcodes, m, pout);
                    }
                    // After the call: the memory may have grown.
                    results.set(new Float64Array(memory.buffer, pout, m), start);
                }
            } finally {
                intervals_end();
            }
            if (ordered === null) {
                return results;
            }
            // Each result to its sample's place.
            const out = new Float64Array(n);
            const { place } = ordered;
            for (let i = 0; i < n; i++) {
                out[i] = results[place[i]];
            }
            return out;
        },
    });
}
