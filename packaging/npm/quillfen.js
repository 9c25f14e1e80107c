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

// Dense numbers for series keys, compared as a Map compares them: an object
// or a symbol by identity, a string, number or bigint by value. A key that
// reads as another of a different type (1, "1" and 1n) is refused rather
// than made a second series: it is nearly always one tank's name read in
// two ways, and two windows for it would give wrong intervals quietly.
// undefined is refused: it is what a missing field or a hole gives.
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
        const type = typeof key;
        if (type === 'string' || type === 'number' || type === 'bigint') {
            const text = String(key);
            const other = this.byText.get(text);
            if (other !== undefined) {
                throw new TypeError(`${where(index)} is ${showKey(key)} (${type}), and ${showKey(other)} (${typeof other}) ` +
                                    'is already a series: keys of one series must be of one type');
            }
            this.byText.set(text, key);
        }
        const code = this.next++;
        this.codes.set(key, code);
        return code;
    }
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
            if (series !== undefined && series !== null) {
                if (!Array.isArray(series) && !ArrayBuffer.isView(series) || series instanceof DataView) {
                    throw new TypeError(`${INTERVALS}: series must be an array of keys, not ${describe(series)}`);
                }
                if (series.length !== n) {
                    throw new RangeError(`${INTERVALS}: series has ${series.length} keys and x and y ${n} values`);
                }
                codes = new Uint32Array(n);
                const numbering = new SeriesCodes(0);
                // Rows of one series often come in runs.
                let lastKey;
                let lastCode = -1;
                for (let i = 0; i < n; i++) {
                    const key = series[i];
                    if (key !== lastKey || lastCode < 0) {
                        lastKey = key;
                        lastCode = numbering.code(key, seriesAt, i);
                    }
                    codes[i] = lastCode;
                }
            }
            if (scratch === 0) {
                scratch = malloc(CHUNK * 28);
                if (scratch === 0) {
                    throw new Error('quillfen intervals: no memory for its scratch in the instance');
                }
            }
            const [px, py, pout, pcodes] = [scratch, scratch + CHUNK * 8, scratch + CHUNK * 16, scratch + CHUNK * 24];
            const out = new Float64Array(n);
            try {
                for (let start = 0; start < n; start += CHUNK) {
                    const end = Math.min(start + CHUNK, n);
                    const m = end - start;
                    new Float64Array(memory.buffer, px, m).set(xs.subarray(start, end));
                    new Float64Array(memory.buffer, py, m).set(ys.subarray(start, end));
                    if (codes !== null) {
                        new Uint32Array(memory.buffer, pcodes, m).set(codes.subarray(start, end));
                    }
                    intervals(px, py, codes === null ? 0 : pcodes, m, pout);
                    // After the call: the memory may have grown.
                    out.set(new Float64Array(memory.buffer, pout, m), start);
                }
            } finally {
                intervals_end();
            }
            return out;
        },
    });
}
