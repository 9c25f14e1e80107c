// quillfen: the library as a WebAssembly module with no imports, embedded
// below so that the same file runs in Node.js, in browsers and in bundlers
// without a file read or a fetch.
const MODULE_BASE64 = '@QUILLFEN_WASM_BASE64@';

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

export async function load() {
    // One instance per window: its own memory, so its own samples.
    const instance = await WebAssembly.instantiate(await compile(), {});
    const { add, clear, malloc, memory } = instance.exports;
    // The 8 bytes add() writes the interval to, for the life of the instance.
    const result = malloc(8);
    if (result === 0) {
        throw new Error('quillfen: no memory for the result in a new instance');
    }
    // Replaced whenever the memory grows, which detaches the old buffer.
    let view = new DataView(memory.buffer);
    return Object.freeze({
        add(x, y) {
            checkNumber('x', x);
            checkNumber('y', y);
            add(x, y, result);
            if (view.buffer !== memory.buffer) {
                view = new DataView(memory.buffer);
            }
            return view.getFloat64(result, true);  // WebAssembly memory is little-endian
        },
        clear() {
            clear();
        },
    });
}
