// A replay of a recording through quillfen-replay.wasm, the replay engine
// of quillfen-replay with the library: the recording (a Blob, such as a
// File) is read in pieces and each piece goes straight into the engine, so
// that no more than a piece of it is held at once. The page's worker runs
// it, and so do the tests and the benchmark under Node.js.

const MESSAGES_KEPT = 100;

// The module imports nothing: an instance needs no host functions.
const imports = {};

// Columns of rows, grown by doubling.
class Rows {
    constructor() {
        this.count = 0;
        this.capacity = 0;
        this.grow(1024);
    }

    grow(capacity) {
        const next = (Type, old) => {
            const array = new Type(capacity);
            if (old) array.set(old.subarray(0, this.count));
            return array;
        };
        this.x = next(Float64Array, this.x);
        this.y = next(Float64Array, this.y);
        this.interval = next(Float64Array, this.interval);
        this.offset = next(Float64Array, this.offset);
        this.line = next(Uint32Array, this.line);
        this.series = next(Uint32Array, this.series);
        this.epoch = next(Uint32Array, this.epoch);
        this.capacity = capacity;
    }

    // Appends count rows laid out as replay_module.cpp's Row, at byte
    // address in memory, their offsets counted from base.
    take(memory, address, count, base) {
        if (this.count + count > this.capacity) this.grow(Math.max(this.count + count, 2 * this.capacity));
        const doubles = new Float64Array(memory.buffer, address, count * 5);
        const words = new Uint32Array(memory.buffer, address, count * 10);
        for (let i = 0, n = this.count; i < count; i++, n++) {
            this.x[n] = doubles[5 * i];
            this.y[n] = doubles[5 * i + 1];
            this.interval[n] = doubles[5 * i + 2];
            this.line[n] = words[10 * i + 6];
            this.series[n] = words[10 * i + 7];
            this.offset[n] = base + words[10 * i + 8];
            this.epoch[n] = words[10 * i + 9];
        }
        this.count += count;
    }

    // The filled part of each column, as buffers of their own to transfer.
    result() {
        const out = { count: this.count };
        for (const name of ['x', 'y', 'interval', 'offset', 'line', 'series', 'epoch']) {
            out[name] = this[name].slice(0, this.count);
        }
        return out;
    }
}

const utf8 = new TextDecoder();

// Messages that are no bad line: the warning of a level above 1.5, given
// once, and the count of lines with an empty field skipped, at the end.
const PERCENT_WARNING = /^.*:\d+: level \S+ is above 1\.5; levels are fractions of full/;
const MISSING_SKIPPED = /^.*: \d+ lines? with an empty field skipped \(--missing skip\)$/;
export const isNote = (message) => PERCENT_WARNING.test(message) || MISSING_SKIPPED.test(message);

// Replays source with settings (the options of the engine's table by name,
// such as { columns, series, 'keep-going' }, each as on the command line: a
// text, or true for a flag) in a new instance of module (a
// WebAssembly.Module), so in a window of its own; name is the input's name
// in messages. onProgress
// gets the share of the source read so far, now and then.
export async function runReplay(module, source, settings, name, onProgress = () => {}) {
    const exports = (await WebAssembly.instantiate(module, imports)).exports;
    exports._initialize();  // the C++ globals' constructors
    const memory = exports.memory;
    const bytes = (address, size) => new Uint8Array(memory.buffer, address, size);
    const text = (address, size) => utf8.decode(bytes(address, size));

    const settingsText = new TextEncoder().encode(
        Object.entries({ ...settings, name }).filter(([, value]) => value !== '' && value !== false)
            .map(([key, value]) => (value === true ? key : `${key}=${value}`)).join('\n'));
    bytes(exports.replayInput(settingsText.length), settingsText.length).set(settingsText);
    let status = exports.replayStart(settingsText.length);

    const output = [];
    let outputSize = 0;
    const rows = new Rows();
    const messages = [];
    let badLines = 0;
    let summary = null;
    const notes = [];
    const seriesNames = [];
    // What came out of the last call: the output, the rows, the new series
    // and the messages; then the module forgets them.
    const collect = () => {
        const size = exports.replayOutputSize();
        rows.take(memory, exports.replayRows(), exports.replayRowCount(), outputSize);
        if (size > 0) {
            output.push(bytes(exports.replayOutput(), size).slice());
            outputSize += size;
        }
        const names = text(exports.replaySeriesNames(), exports.replaySeriesNamesSize());
        if (names !== '') seriesNames.push(...names.slice(0, -1).split('\n'));
        const reported = text(exports.replayMessages(), exports.replayMessagesSize());
        if (reported !== '') {
            for (const message of reported.slice(0, -1).split('\n')) {
                // The program's own closing line, not a bad line.
                if (message.startsWith('quillfen-replay: ')) {
                    summary = message;
                } else if (isNote(message)) {
                    notes.push(message);
                } else {
                    badLines++;
                    if (messages.length < MESSAGES_KEPT) messages.push(message);
                }
            }
        }
        exports.replayDrain();
    };

    if (status === 0) {
        const reader = source.stream().getReader();
        let read = 0;
        let shown = 0;
        for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            bytes(exports.replayInput(value.length), value.length).set(value);
            const going = exports.replayFeed(value.length);
            collect();
            read += value.length;
            if (read - shown >= 1 << 20) {
                onProgress(read / source.size);
                shown = read;
            }
            if (!going) {
                await reader.cancel();
                break;
            }
        }
        status = exports.replayFinish();
    }
    collect();
    return { status, output, rows: rows.result(), seriesNames, messages, badLines, summary, notes };
}

// The buffers of a result, to transfer rather than copy.
export function buffersOf(result) {
    return [...result.output.map((part) => part.buffer),
            ...['x', 'y', 'interval', 'offset', 'line', 'series', 'epoch'].map((key) => result.rows[key].buffer)];
}

