// Runs a WASI program under Node.js, as qemu-user runs a Linux target's:
// node run-wasi.mjs PROGRAM.wasm [ARGUMENTS...]. The program sees the whole
// file system at /, so the absolute paths that CTest passes work unchanged
// (a relative one is taken from /: WASI has no current folder of the host's);
// its exit status becomes this process's.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { WASI } from 'node:wasi';

const [program, ...args] = process.argv.slice(2);
if (!program) {
    process.stderr.write('usage: node run-wasi.mjs PROGRAM.wasm [ARGUMENTS...]\n');
    process.exit(2);
}
const wasi = new WASI({
    version: 'preview1',
    args: [path.basename(program), ...args],
    env: {},
    preopens: { '/': '/' },
    returnOnExit: true,
});
let module;
try {
    module = await WebAssembly.compile(await readFile(program));
} catch (error) {
    process.stderr.write(`${program}: ${error.message}\n`);
    process.exit(2);
}
// wasiImport rather than getImportObject(), which Node.js 18 lacks.
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
