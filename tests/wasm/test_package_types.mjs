// The npm package's TypeScript declarations as a TypeScript user meets
// them: a program importing quillfen from the installed tarball compiles
// under strict checking, resolved as Node.js resolves it and as bundlers
// do, and misuses of the three calls are refused.
//
// usage: node test_package_types.mjs TARBALL SCRATCH_FOLDER TSC
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { installTarball, run } from './install_tarball.mjs';

const [tarball, scratch, tsc] = process.argv.slice(2);
installTarball(tarball, scratch);

const PROGRAM = `import { load, type Quillfen } from 'quillfen';

const q: Quillfen = await load();
const interval: number = q.add(0, 0.9);
q.clear();
const windows: Quillfen[] = await Promise.all([load(), load()]);
console.log(interval, windows.length);

// @ts-expect-error: add takes numbers
q.add('0', 0.9);
// @ts-expect-error: add takes two arguments
q.add(0);
// @ts-expect-error: clear returns nothing
const cleared: number = q.clear();
// @ts-expect-error: load gives a promise, not a window
load().add(0, 0.9);
console.log(cleared);
`;

test('a strict TypeScript program compiles against the declarations', () => {
    writeFileSync(path.join(scratch, 'program.ts'), PROGRAM);
    const common = ['--noEmit', '--strict', '--target', 'es2022', '--skipLibCheck', 'false', 'program.ts'];
    // Node.js's own resolution, through the package's exports; then a bundler's.
    run(process.execPath, [tsc, '--module', 'nodenext', '--moduleResolution', 'nodenext', ...common], scratch);
    run(process.execPath, [tsc, '--module', 'esnext', '--moduleResolution', 'bundler', ...common], scratch);
});
