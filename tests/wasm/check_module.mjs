// quillfen.wasm imports nothing, so any JavaScript runtime can instantiate
// it with an empty import object, and exports what the package uses: the
// library's add and clear, and the entries for many series beside them.
//
// usage: node check_module.mjs quillfen.wasm
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const file = process.argv[2];
const module = new WebAssembly.Module(readFileSync(file));
assert.deepEqual(WebAssembly.Module.imports(module), [], `${file}: imports`);
const exports = WebAssembly.Module.exports(module).map(({ name, kind }) => `${kind} ${name}`).sort();
assert.deepEqual(exports, ['function add', 'function clear', 'function intervals', 'function intervals_end',
                          'function malloc', 'function series_add', 'function series_clear', 'memory memory'],
                 `${file}: exports`);

const { add, clear, malloc, memory, ...series } = new WebAssembly.Instance(module, {}).exports;
assert.deepEqual([add.length, clear.length, malloc.length], [3, 0, 1], `${file}: parameters of add, clear, malloc`);
assert.deepEqual(Object.fromEntries(Object.entries(series).map(([name, f]) => [name, f.length])),
                 { series_add: 4, series_clear: 1, intervals: 6, intervals_end: 0 },
                 `${file}: parameters of the entries for many series`);
// A null result pointer is address 0, which add() must leave alone as it
// does any null pointer.
const bytes = new Uint8Array(memory.buffer);
const before = bytes.slice(0, 8);
add(0, 0.9, 0);
assert.deepEqual(new Uint8Array(memory.buffer).slice(0, 8), before, `${file}: add(x, y, 0) wrote to address 0`);
const out = malloc(8);
assert.notEqual(out, 0, `${file}: malloc(8) failed`);
add(100, 0.8, out);
// The second sample of the worked example in the README.
assert.equal(new DataView(memory.buffer).getFloat64(out, true), 699.9999999999977, `${file}: add(100, 0.8)`);
clear();
add(0, 0.9, out);
assert.equal(new DataView(memory.buffer).getFloat64(out, true), 7200, `${file}: add(0, 0.9) after clear()`);

// The module keeps small blocks in an arena of its own: once a host has
// taken all of it, small blocks, the library's scratch of every add()
// among them, come from the C library's malloc. Each block apart from the
// others, and the results the same.
const blocks = Array.from({ length: 100 }, () => malloc(8));
assert.ok(blocks.every((block) => block !== 0), `${file}: malloc(8) failed`);
const starts = [...blocks, out].sort((a, b) => a - b);
assert.ok(starts.every((block, i) => i === 0 || block >= starts[i - 1] + 8), `${file}: blocks of malloc(8) overlap`);
add(100, 0.8, out);
assert.equal(new DataView(memory.buffer).getFloat64(out, true), 699.9999999999977,
             `${file}: add(100, 0.8) with the arena taken`);
