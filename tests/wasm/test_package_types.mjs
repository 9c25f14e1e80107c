// The npm package's TypeScript declarations as a TypeScript user meets
// them: a program importing quillfen from the installed tarball compiles
// under strict checking, resolved as Node.js resolves it and as bundlers
// do, and misuses of the calls are refused.
//
// usage: node test_package_types.mjs TARBALL SCRATCH_FOLDER TSC
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { installTarball, run } from './install_tarball.mjs';

const [tarball, scratch, tsc] = process.argv.slice(2);
installTarball(tarball, scratch);

const PROGRAM = `import { load, type Numbers, type Quillfen, type Series, type SeriesKey } from 'quillfen';

const q: Quillfen = await load();
const interval: number = q.add(0, 0.9);
q.clear();
const windows: Quillfen[] = await Promise.all([load(), load()]);
console.log(interval, windows.length);

// Many series on one instance.
const tank: Series = q.series('tank 7');
const next: number = tank.add(0, 0.9) + q.series(7).add(0, 0.9) + q.series({ id: 7 }).add(0, 0.9);
tank.clear();
const keys: SeriesKey[] = ['a', 1, 2n, null, Symbol('b')];
const x: Numbers = new Float64Array([0, 100, 200, 300, 400]);
const all: Float64Array = q.intervals(x, [0.9, 0.8, 0.7, 0.6, 0.5], keys);
const one: Float64Array = q.intervals([0, 100], new Float32Array([0.9, 0.8]));
q.intervals([0], [0.9], null);
q.intervals([0], [0.9], new Int32Array([3]));
console.log(next, all.length, one[0]);

// @ts-expect-error: add takes numbers
q.add('0', 0.9);
// @ts-expect-error: add takes two arguments
q.add(0);
// @ts-expect-error: clear returns nothing
const cleared: number = q.clear();
// @ts-expect-error: load gives a promise, not a window
load().add(0, 0.9);
console.log(cleared);
// @ts-expect-error: undefined is not a series key
q.series(undefined);
// @ts-expect-error: a series has no series of its own
tank.series('a');
// @ts-expect-error: x and y are arrays of numbers
q.intervals(['0'], [0.9]);
// @ts-expect-error: x and y are arrays, not single numbers
q.intervals(0, 0.9);
// @ts-expect-error: series is an array of keys, not a string
q.intervals([0], [0.9], 'a');
// @ts-expect-error: intervals gives a Float64Array
const listed: number[] = q.intervals([0], [0.9]);
console.log(listed);
`;

test('a strict TypeScript program compiles against the declarations', () => {
    writeFileSync(path.join(scratch, 'program.ts'), PROGRAM);
    const common = ['--noEmit', '--strict', '--target', 'es2022', '--skipLibCheck', 'false', 'program.ts'];
    // Node.js's own resolution, through the package's exports; then a bundler's.
    run(process.execPath, [tsc, '--module', 'nodenext', '--moduleResolution', 'nodenext', ...common], scratch);
    run(process.execPath, [tsc, '--module', 'esnext', '--moduleResolution', 'bundler', ...common], scratch);
});
