// quillfen-replay.wasm, as the playground's worker runs it (replay_run.js),
// against the native quillfen-replay on the same inputs and options: the
// same output bytes, the same messages and the same exit status; and each
// row known by the line of the file it came from, whatever the line ends
// and wherever the pieces of the input are cut.
//
// usage: QUILLFEN_WEB=.../web QUILLFEN_NATIVE_REPLAY=.../quillfen-replay QUILLFEN_SCRATCH=DIR \
//        node --test test_replay_module.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { generateTanks } from './tank_recording.mjs';

const web = process.env.QUILLFEN_WEB;
const native = process.env.QUILLFEN_NATIVE_REPLAY;
const scratch = process.env.QUILLFEN_SCRATCH;
const examples = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples');
mkdirSync(scratch, { recursive: true });
// As .mjs: Node.js before 22 takes a .js file outside a "type": "module"
// package for CommonJS.
copyFileSync(path.join(web, 'replay_run.js'), path.join(scratch, 'replay_run.mjs'));
const { isNote, runReplay } = await import(pathToFileURL(path.join(scratch, 'replay_run.mjs')));
const module = await WebAssembly.compile(readFileSync(path.join(web, 'quillfen-replay.wasm')));

const argumentsOf = (settings) => Object.entries(settings).flatMap(([name, value]) =>
    (value === true ? [`--${name}`] : value === false || value === '' ? [] : [`--${name}`, value]));

// The input in pieces of 1 to 13 bytes, so that every line end, CR LF and
// character is cut somewhere.
function inPieces(bytes) {
    let state = 12345;
    return {
        size: bytes.length,
        stream() {
            let at = 0;
            return new ReadableStream({
                pull(controller) {
                    if (at >= bytes.length) return controller.close();
                    state = (state * 1103515245 + 12345) % 2147483648;
                    const size = 1 + (state % 13);
                    controller.enqueue(bytes.slice(at, at + size));
                    at += size;
                },
            });
        },
    };
}

// The program's run and the module's on one file, in every way the
// worker may get it.
async function bothOn(name, bytes, settings) {
    writeFileSync(path.join(scratch, name), bytes);
    const program = spawnSync(native, [...argumentsOf(settings), name], { cwd: scratch, maxBuffer: 1 << 30 });
    const stderr = program.stderr.toString('utf8').split('\n').filter((line) => line !== '');
    const whole = await runReplay(module, new Blob([bytes]), settings, name);
    const pieces = await runReplay(module, inPieces(bytes), settings, name);
    for (const [how, got] of [['whole', whole], ['in pieces', pieces]]) {
        const what = `${name} ${argumentsOf(settings).join(' ')} (${how})`;
        assert.equal(got.status, program.status, what);
        assert.ok(Buffer.concat(got.output).equals(program.stdout), `${what}: the output differs`);
        // The program's own lines (a usage error, followed by its hint of
        // --help, or the count of lines skipped) and those of bad lines, of
        // which the module keeps the first hundred.
        const own = stderr.filter((line) => line.startsWith('quillfen-replay: '));
        const notes = stderr.filter((line) => isNote(line));
        const bad = stderr.filter((line) => !line.startsWith('quillfen-replay: ') && !line.startsWith('try ') &&
            !isNote(line));
        assert.equal(got.summary, own[0] ?? null, what);
        assert.deepEqual(got.notes, notes, what);
        assert.equal(got.badLines, bad.length, what);
        assert.deepEqual(got.messages, bad.slice(0, 100), what);
    }
    assert.deepEqual([...pieces.rows.line], [...whole.rows.line], name);
    return whole;
}

test('the examples, as the program replays them', async () => {
    for (const file of readdirSync(examples).filter((f) => f.endsWith('.csv'))) {
        await bothOn(file, readFileSync(path.join(examples, file)), {});
    }
});

test('a recording of many tanks, interleaved, with and without --keep-going', async () => {
    const { text, lineOfRow } = generateTanks({ tanks: 40, rows: 4000, seed: 3 });
    const bytes = Buffer.from(text);
    const going = await bothOn('tanks.csv', bytes, { series: 'tank', columns: 'time,level', 'keep-going': true });
    assert.deepEqual([...going.rows.line], lineOfRow);
    assert.equal(going.badLines, 1);
    const stopped = await bothOn('tanks.csv', bytes, { series: 'tank', columns: 'time,level' });
    assert.deepEqual([...stopped.rows.line], lineOfRow.slice(0, stopped.rows.count));
    assert.ok(stopped.rows.count < going.rows.count);
    // By number, and by the series alone (x and y the first two others).
    await bothOn('tanks.csv', bytes, { series: '2', columns: '1,3', 'keep-going': true });
    await bothOn('tanks.csv', bytes, { series: 'tank', 'keep-going': true });
});

test('each row is known by its line, whatever ends the lines', async () => {
    const cases = [
        ['LF', 'time,level\n0,0.9\n\n100,0.8\nclear\n200,0.7\n', [2, 4, 6]],
        ['CR LF', 'time,level\r\n0,0.9\r\n\r\n100,0.8\r\nclear\r\n200,0.7\r\n', [2, 4, 6]],
        ['CR', 'time,level\r0,0.9\r\r100,0.8\rclear\r200,0.7\r', [2, 4, 6]],
        ['mixed, and no end at the last', '\ufefftime,level\r\n0,0.9\r\r\n100,0.8\nbad\r200,0.7', [2, 4, 6]],
        ['a repeated header', 'time,level\n0,0.9\ntime,level\n0,0.5\n', [2, 4]],
        // A line over the limit is read to its end and dropped.
        ['a line too long', `0,0.9\r\n${'1'.repeat(1100000)}\r\n100,0.8\r\nx\r\n200,0.7\r\n`, [1, 3, 5]],
    ];
    for (const [name, text, lines] of cases) {
        const got = await bothOn(`ends-${name.replace(/\W+/g, '-')}.csv`, Buffer.from(text), { 'keep-going': true });
        assert.deepEqual([...got.rows.line], lines, name);
    }
});

// A double's bits, to compare numbers exactly (the sign of zero too).
const bitsOf = (value) => new BigUint64Array(new Float64Array([value]).buffer)[0];

test("each row holds its output line's numbers, its series and the clears before it", async () => {
    // Series that need quotes, a negative zero, a clear and a repeated
    // header, after which the engine numbers its series anew.
    const text = 'time,tank,level\n0,"a,b",0.9\n0,c,-0\n1,"say ""hi""",1e-300\n100,"a,b",0.8\nclear\n' +
        '200,c,0.7\n200,"a,b",0.6\ntime,tank,level\n300,d,0.5\n300,c,0.4\n';
    const settings = { series: 'tank' };
    const got = await bothOn('rows.csv', Buffer.from(text), settings);
    const rows = got.rows;
    assert.deepEqual(got.seriesNames, ['"a,b"', 'c', '"say ""hi"""', 'd']);
    assert.deepEqual([...rows.series], [0, 1, 2, 0, 1, 0, 3, 1]);
    assert.deepEqual([...rows.epoch], [0, 0, 0, 0, 1, 1, 2, 2]);
    assert.deepEqual([...rows.line], [2, 3, 4, 5, 7, 8, 10, 11]);
    const output = Buffer.concat(got.output).toString('utf8');
    for (let i = 0; i < rows.count; i++) {
        const line = output.slice(rows.offset[i], output.indexOf('\n', rows.offset[i]));
        const fields = line.split(',');
        const [x, y, interval] = fields.slice(-3).map(Number);
        assert.equal(bitsOf(rows.x[i]), bitsOf(x), line);
        assert.equal(bitsOf(rows.y[i]), bitsOf(y), line);
        assert.equal(bitsOf(rows.interval[i]), bitsOf(interval), line);
        assert.equal(got.seriesNames[rows.series[i]], fields.slice(0, -3).join(','), line);
        // The empty lines before the row.
        assert.equal(rows.epoch[i], (output.slice(0, rows.offset[i]).match(/\n\n/g) ?? []).length, line);
    }
    // The same rows, number for number, from the input in small pieces.
    const pieces = (await runReplay(module, inPieces(Buffer.from(text)), settings, 'rows.csv')).rows;
    for (const column of ['x', 'y', 'interval']) {
        assert.deepEqual([...pieces[column]].map(bitsOf), [...rows[column]].map(bitsOf), column);
    }
    for (const column of ['offset', 'line', 'series', 'epoch']) {
        assert.deepEqual([...pieces[column]], [...rows[column]], column);
    }
});

test('numbers of every length and form read as the program reads them', async () => {
    // Plain decimals of 1 to 18 digits (the module reads those of up to 15
    // without strtod), leading zeros, signs, points anywhere, exponents, and
    // what is not quite a number.
    let state = 99;
    const random = (n) => {
        state = (state * 1103515245 + 12345) % 2147483648;
        return state % n;
    };
    const digits = (n) => Array.from({ length: n }, () => String(random(10))).join('');
    const lines = [];
    for (let i = 0; i < 20000; i++) {
        const whole = digits(random(10));
        const fraction = random(3) === 0 ? '' : '.' + digits(random(10));
        const sign = ['', '', '-', '+'][random(4)];
        const exponent = random(8) === 0 ? `e${['', '-', '+'][random(3)]}${digits(1 + random(3))}` : '';
        lines.push(`${sign}${whole}${fraction}${exponent},0.${digits(1 + random(17))}`);
    }
    lines.push('-0,0', '0.,.5', '.,1', '-,1', '1..2,1', '0000000000000000001,1', '123456789012345.6,1',
               '9007199254740993,1', '0.1000000000000000055511151231257827,1', '1e-400,1', '4.9e-324,1');
    await bothOn('numbers.csv', Buffer.from(lines.join('\n') + '\n'), { 'keep-going': true });
});

test('the other delimiters and decimal commas, and usage errors', async () => {
    const cases = [
        ['semicolons.csv', '"Zeit";"Füllstand"\n"0";"0,9"\n"100";"0,8"\n', { delimiter: ';', 'decimal-comma': true }],
        ['semicolons.csv', '"Zeit";"Füllstand"\n"0";"0,9"\n"100";"0,8"\n', { delimiter: ';' }],
        ['tabs.tsv', 'time\tlevel\n0\t0.9\n100\t0.8\n', { delimiter: 'tab' }],
        ['aligned.txt', '  time   level\n     0    0.9\n   100    0.8\n', { delimiter: 'space' }],
        ['bars.txt', 'time|level\n0|0.9\n100|0.8\n', { delimiter: '|' }],
        ['comma.csv', '0,0.9\n', { 'decimal-comma': true }],
        ['comma.csv', '0,0.9\n', { columns: '0,1' }],
        ['named.csv', 'time,level\n0,0.9\n', { series: 'tank' }],
        ['named.csv', 'time,level\n0,0.9\n', { delimiter: 'x' }],
        ['named.csv', 'time,level\n0,0.9\n', { delimiter: ';;' }],
        ['named.csv', 'time\tlevel\n0\t0.9\n', { delimiter: '\\t' }],
        ['named.csv', 'time,level\n0,0.9\n', { columns: 'time' }],
        ['named.csv', 'time,level\n0,0.9\n', { columns: 'time,level,x' }],
        ['named.csv', 'time,level\n0,0.9\n', { columns: '"time,level' }],
        ['named.csv', 'time,level\n0,0.9\n', { columns: ',level' }],
        ['quoted.csv', '"a,b",c\n0,0.9\n', { columns: '"a,b",c' }],
        ['named.csv', 'time,level\n0,0.9\n', { series: '0' }],
        ['named.csv', 'time,level\n0,0.9\n', { series: '1234567890' }],
        ['named.csv', 'time,level\n0,0.9\n', { series: 'time', columns: 'time,level' }],
    ];
    for (const [name, text, settings] of cases) {
        await bothOn(name, Buffer.from(text), settings);
    }
});

test("a logger's export: ISO times, percent, empty cells and refills, as the program replays it", async () => {
    const file = path.resolve(examples, '..', 'tests', 'recordings', 'tanks_export.csv');
    const bytes = readFileSync(file);
    const chosen = { columns: 'timestamp,level_pct', series: 'tank_id' };
    const done = await bothOn('tanks_export.csv', bytes,
        { ...chosen, percent: true, missing: 'skip', 'clear-on-rise': '0.2' });
    assert.equal(done.status, 0);
    assert.deepEqual(done.notes, ['tanks_export.csv: 82 lines with an empty field skipped (--missing skip)']);
    assert.equal(done.seriesNames.length, 200);
    // Without --percent: the warning once, and the empty cells as NaN.
    const warned = await bothOn('tanks_export.csv', bytes, { ...chosen, missing: 'nan' });
    assert.equal(warned.notes.length, 1);
    assert.match(warned.notes[0], /^tanks_export\.csv:2: level 56\.1 is above 1\.5; .*choose --percent$/);
    // Without --missing: the first empty cell is a bad line naming it.
    const stopped = await bothOn('tanks_export.csv', bytes, chosen);
    assert.equal(stopped.status, 1);
    assert.match(stopped.messages[0], /y is empty; to skip lines with an empty field, choose --missing skip/);
});
