// Installs the npm tarball into a new scratch project, as a user would:
// offline and with a cache of its own (the package has no dependencies),
// npm being $QUILLFEN_NPM or npm on the PATH. Returns the installed folder.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export function run(command, args, cwd) {
    const result = spawnSync(command, args, { cwd, encoding: 'utf8' });
    assert.equal(result.status, 0, `${command} ${args.join(' ')} in ${cwd}:\n${result.stdout}${result.stderr}${result.error ?? ''}`);
    return result.stdout;
}

export function installTarball(tarball, scratch) {
    rmSync(scratch, { recursive: true, force: true });
    mkdirSync(scratch, { recursive: true });
    writeFileSync(path.join(scratch, 'package.json'),
                  JSON.stringify({ name: 'package-user', private: true, type: 'module' }));
    run(process.env.QUILLFEN_NPM || 'npm', ['install', '--offline', '--no-audit', '--no-fund', '--ignore-scripts',
                                            '--cache', path.join(scratch, 'npm-cache'), path.resolve(tarball)], scratch);
    return path.join(scratch, 'node_modules', 'quillfen');
}
