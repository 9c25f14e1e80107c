// The npm tarball as a user meets it: installed with npm into a scratch
// project (no network: the package has no dependencies), imported by name
// from a program of that project, replaying the shared vector table bit
// for bit, in windows that stay apart.
//
// usage: node test_package.mjs TARBALL VECTORS_TEXT VERSION SCRATCH_FOLDER
// (npm is $QUILLFEN_NPM, or npm on the PATH)
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { installTarball, run } from './install_tarball.mjs';
import { readTable } from './vector_table.mjs';

const [tarball, vectors, version, scratch] = process.argv.slice(2);
const installed = installTarball(tarball, scratch);

// The user's program: the table's steps as JSON in, what it saw as JSON out.
// Window "a" replays the series in order; window "b", loaded beside it,
// replays them in reverse order, one step of each in turn; window "c",
// loaded last and never cleared, must start empty.
const USER_PROGRAM = `
import { load } from 'quillfen';
import { readFileSync } from 'node:fs';
const series = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const scratch = new DataView(new ArrayBuffer(8));
const fromBits = (hex) => { scratch.setBigUint64(0, BigInt('0x' + hex)); return scratch.getFloat64(0); };
const bitsOf = (v) => { scratch.setFloat64(0, v); return scratch.getBigUint64(0).toString(16).padStart(16, '0'); };
function* replay(window, name, list) {
    for (const { title, steps } of list) {
        window.clear();
        for (const step of steps) {
            if (step.op === 'clear') {
                window.clear();
            } else {
                const got = bitsOf(window.add(fromBits(step.x), fromBits(step.y)));
                if (step.op === 'add' && got !== step.expected) {
                    yield name + ': ' + title + ': line ' + step.line + ': add(' + step.x + ', ' + step.y + ') gave ' +
                          got + ', expected ' + step.expected;
                    continue;
                }
            }
            yield null;  // the other window's turn
        }
    }
}
const [a, b] = await Promise.all([load(), load()]);
const wrong = [];
const first = replay(a, 'a', series);
const second = replay(b, 'b', [...series].reverse());
for (let done = 0; done < 2;) {
    done = 0;
    for (const walk of [first, second]) {
        const next = walk.next();
        if (next.done) done += 1; else if (next.value !== null) wrong.push(next.value);
    }
}
const c = await load();
const { title, steps } = series[0];
for (const step of steps.filter((s) => s.op === 'add')) {
    const got = bitsOf(c.add(fromBits(step.x), fromBits(step.y)));
    if (got !== step.expected) wrong.push('c, never cleared: ' + title + ': line ' + step.line + ': gave ' + got);
    break;
}
const refused = [];
for (const args of [['1', 0.5], [1], [1n, 0.5], [null, 0.5]]) {
    try { c.add(...args); } catch (error) { if (error instanceof TypeError) refused.push(args.length); }
}
process.stdout.write(JSON.stringify({ wrong, refused: refused.length }));
`;

test('the installed package is this version, with nothing to install beside it', () => {
    const manifest = JSON.parse(readFileSync(path.join(installed, 'package.json'), 'utf8'));
    assert.equal(manifest.name, 'quillfen');
    assert.equal(manifest.version, version);
    assert.equal(manifest.type, 'module');
    assert.equal(manifest.license, 'MIT');
    assert.deepEqual([manifest.dependencies, manifest.peerDependencies, manifest.scripts], [undefined, undefined, undefined]);
    for (const file of [manifest.main, manifest.types, manifest.exports['.'].default, manifest.exports['.'].types,
                        'README.md', 'LICENSE']) {
        assert.ok(existsSync(path.join(installed, file)), `${installed}: no ${file}`);
    }
    const readme = readFileSync(path.join(installed, 'README.md'), 'utf8');
    for (const word of ['npm install quillfen', 'load()', '.add(', '.clear()', '.series(', '.intervals(', 'MIT']) {
        assert.ok(readme.includes(word), `${installed}/README.md does not mention ${word}`);
    }
});

test('a program importing quillfen replays the shared table in windows of their own', () => {
    const series = readTable(vectors);
    assert.ok(series.length > 1 && series.every((s) => s.steps.some((step) => step.op === 'add')), `${vectors}: too few series`);
    const table = path.join(scratch, 'steps.json');
    writeFileSync(table, JSON.stringify(series));
    writeFileSync(path.join(scratch, 'user.mjs'), USER_PROGRAM);
    const { wrong, refused } = JSON.parse(run(process.execPath, ['user.mjs', table], scratch));
    assert.deepEqual(wrong, []);
    assert.equal(refused, 4, 'add() with an argument that is not a number must throw a TypeError');
});
