// The playground reads a series and prints its numbers as quillfen-replay
// does (tests/replay/test_replay.py holds the program to the same cases),
// and its links carry any text there and back.
//
// usage: QUILLFEN_PLAYGROUND=.../web/playground.js node --test test_playground_reading.mjs
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { pathToFileURL } from 'node:url';

const script = process.env.QUILLFEN_PLAYGROUND;
// As .mjs: the page loads it as a module, and Node.js before 22 takes a .js
// file outside a "type": "module" package for CommonJS.
const copy = path.join(mkdtempSync(path.join(os.tmpdir(), 'quillfen-playground-')), 'playground.mjs');
copyFileSync(script, copy);
const { loadWindow, readFragment, replay, shortest, writeFragment } = await import(pathToFileURL(copy));
const window = await loadWindow(readFileSync(path.join(path.dirname(script), 'quillfen.wasm')));

const table = (rows) => rows.map((r) => `${r.xText},${r.yText},${r.intervalText}`);

test('a bad line: its message, after the results of the lines before it', () => {
    const cases = [
        ['one field', '0.5', "expected two fields x,y, found one: '0.5'"],
        ['three fields', '1,2,3', "expected two fields x,y, found 3: '1,2,3'"],
        ['clear in capitals', 'CLEAR', "expected two fields x,y, found one: 'CLEAR'"],
        ['a lone NUL', '\x00', "expected two fields x,y, found one: '\\x00'"],
        ['bytes above ASCII are escaped', '1,\x7fé', "y '\\x7f\\xc3\\xa9' is not a number"],
        ['a long field is cut', '1,' + '9'.repeat(100) + 'z', "y '" + '9'.repeat(40) + "'... (101 bytes) has characters after the number"],
        ['a long line is cut', 'x'.repeat(5000), "expected two fields x,y, found one: '" + 'x'.repeat(40) + "'... (5000 bytes)"],
        ['a sign with no number', '+,0.5', "x '+' is not a number"],
        ['a minus with no number', '1, -', "y '-' is not a number"],
        ['a sign before a name', '+abc,0.5', "x '+abc' is not a number"],
        ['empty x', ',0.5', 'x is empty'],
        ['empty y', '1,  ', 'y is empty'],
        ['not a number', '1,water', "y 'water' is not a number"],
        ['header after the first line', 'time,level', "x 'time' is not a number"],
        ['title starting like nan, after the first line', 'nanoseconds,1', "x 'nanoseconds' is not a number"],
        ['punctuation is no title', '-,-', "x '-' is not a number"],
        ['control bytes are shown', '1,2\x00junk', "y '2\\x00junk' has characters after the number"],
        ['underflow', '1e-400,0.5', "x '1e-400' is out of the double range"],
        ['underflow below half the least subnormal', '2e-324,0.5', "x '2e-324' is out of the double range"],
        ['overflow before junk', '1e400x,1', "x '1e400x' is out of the double range"],
        ['trailing junk', '1.5x,0.2', "x '1.5x' has characters after the number"],
        ['an exponent without digits', '1e+,0.2', "x '1e+' has characters after the number"],
        ['space inside a number', '1 5,0.2', "x '1 5' has characters after the number"],
        ['two signs', '+-1,0.2', "x '+-1' is not a number"],
        ['overflow', '1,1e400', "y '1e400' is out of the double range"],
        ['hexadecimal', '0x10,0.2', "x '0x10' has characters after the number"],
        ['a line too long', '1,' + '0'.repeat(1 << 20), 'line longer than 1048576 bytes'],
        ['a decimal comma, quoted', '1,"0,5"', "y '0,5' has a decimal comma; numbers take a decimal point"],
        ['a quote not closed', '1,"0.5', `field 2 opens a quote that is not closed: '"0.5'`],
        ['a lone quote', '"', `field 1 opens a quote that is not closed: '"'`],
        ['characters after a closing quote', '"1"2,0.5', `field 1 has characters after its closing quote: '"1"2,0.5'`],
        ['a doubled quote is a quote', '"1""",0.5', `x '1"' has characters after the number`],
        ['a quoted comma is no delimiter', '"1,5"', `expected two fields x,y, found one: '"1,5"'`],
        ['a line of names after the samples, with no header at the start', 'time, level', "x 'time' is not a number"],
        ['a byte order mark anywhere but the start', '\ufeff1,0.4', "x '\\xef\\xbb\\xbf1' is not a number"],
    ];
    for (const [what, line, message] of cases) {
        const { rows, error } = replay(`# series\n0,0.9\n\n100,0.8\n${line}\n200,0.7\n`, window);
        assert.deepEqual([table(rows), error], [['0,0.9,7200', '100,0.8,699.9999999999977'], `line 5: ${message}`], what);
    }
});

test('numbers in every accepted form, printed in the shortest form', () => {
    const cases = [
        ['+1.5e2,-0.25', '150,-0.25'],
        ['1E-3,.5', '0.001,0.5'],
        ['nan,NaN', 'nan,nan'],
        ['-nan,nan(1)', '-nan,nan'],
        ['-inf,+Infinity', '-inf,inf'],
        ['INF,-INFINITY', 'inf,-inf'],
        ['0.1000000000000000055511151231257827,3', '0.1,3'],
        ['4.9e-324,1e308', '5e-324,1e+308'],
        ['1,-1', '1,-1'],
        ['99999,-99999', '99999,-99999'],
        ['10000,100000', '10000,1e+05'],
        ['0,-0', '0,-0'],
        ['123456,99999.5', '123456,99999.5'],
        ['1.,0012', '1,12'],
        ['1e21,1.5e-7', '1e+21,1.5e-07'],
        ['-2.2250738585072014e-308,1234567890123456789', '-2.2250738585072014e-308,1234567890123456768'],
        ['1e15,123456000', '1e+15,123456000'],
        ['0.000123,-0.0001234', '0.000123,-0.0001234'],
        ['0.0001,0.00001', '1e-04,1e-05'],
        ['"0.5","-1e3"', '0.5,-1000'],
        [' " 2 " ,\t"nan" ', '2,nan'],
    ];
    for (const [line, printed] of cases) {
        const { rows, error } = replay(line + '\n', window);
        assert.equal(error, null, line);
        assert.ok(table(rows)[0].startsWith(printed + ','), `${line}: ${table(rows)[0]}, expected ${printed},...`);
    }
});

test('the shortest form reads back to the same double', () => {
    // Random bit patterns cover every exponent; no form may lose a digit.
    const view = new DataView(new ArrayBuffer(8));
    let state = 0x2545f4914f6cdd1dn;
    for (let i = 0; i < 20000; i++) {
        state = (state * 6364136223846793005n + 1442695040888963407n) & ((1n << 64n) - 1n);
        view.setBigUint64(0, state);
        const value = view.getFloat64(0);
        if (!Number.isFinite(value)) continue;
        const text = shortest(value);
        assert.ok(Object.is(Number(text), value), `${text} reads back as ${Number(text)}, not ${value}`);
    }
});

test('headers, comments, clear and every line end', () => {
    for (const header of ['time,level', 'nanoseconds,information', 'infusion,nan_count', '"time","level"',
                          '\ufefftime,level', 'Time,Level', '_t,_level', '  TIME , level_2 ', 'время,уровень',
                          '"t ""a""",Füllstand']) {
        const { rows, error } = replay(header + '\n0,0.5\n', window);
        assert.deepEqual([table(rows), error], [['0,0.5,7200'], null], header);
    }
    for (const [name, text] of [['LF', 'time,level\n0,0.9\n\n100,0.8\nbad\n'],
                                ['CR LF', 'time,level\r\n0,0.9\r\n\r\n100,0.8\r\nbad\r\n'],
                                ['CR', 'time,level\r0,0.9\r\r100,0.8\rbad\r'],
                                ['mixed', 'time,level\r\n0,0.9\r\r100,0.8\nbad\r']]) {
        const { rows, error } = replay(text, window);
        assert.deepEqual([table(rows), error],
                         [['0,0.9,7200', '100,0.8,699.9999999999977'], "line 5: expected two fields x,y, found one: 'bad'"], name);
    }
    // A clear starts a new series in the library and in the rows; clears
    // with no sample between them make one break, not several.
    const { rows } = replay('0,0.5\nclear\n# refill\nclear\n\nclear\n10,0.4\n20,0.39\nclear\n', window);
    assert.deepEqual(rows.map((r) => [r.line, r.series, r.intervalText]), [[1, 0, '7200'], [7, 1, '1800'], [8, 1, '290.0000000000011']]);
    // Recordings joined with cat: a line equal to the header, maybe after a
    // byte order mark or with blanks around it, is a header again and starts
    // a new series.
    const joined = replay('\ufefftime,level\r\n0,0.9\r\n100,0.8\r\n\ufefftime,level\r\n0,0.5\n time,level\t\n1,0.4\n', window);
    assert.deepEqual([joined.rows.map((r) => [r.line, r.series, r.intervalText]), joined.error],
                     [[[2, 0, '7200'], [3, 0, '699.9999999999977'], [5, 1, '7200'], [7, 2, '1800']], null]);
    // The header's fields are compared, without their quotes and the blanks
    // around them; quotes keep what is inside them.
    for (const [repeated, error] of [['"time","level"', null], ['time, level', null], ['\ufeff "time" ,level', null],
                                     ['Time,Level', "line 3: x 'Time' is not a number"],
                                     ['time,"level "', "line 3: x 'time' is not a number"],
                                     ['"time,level"', `line 3: expected two fields x,y, found one: '"time,level"'`]]) {
        for (const first of ['time,level', '"time","level"']) {
            const { rows, error: got } = replay(`${first}\n0,0.9\n${repeated}\n0,0.5\n`, window);
            assert.deepEqual([rows.map((r) => [r.line, r.series]), got],
                             error === null ? [[[2, 0], [4, 1]], null] : [[[2, 0]], error], `${first} then ${repeated}`);
        }
    }
    // No samples before a clear: no break either.
    assert.deepEqual(replay('clear\n0,0.5\n', window).rows.map((r) => r.series), [0]);
    assert.deepEqual(replay('0,0.9', window).rows.map((r) => r.intervalText), ['7200']);
});

test('a link carries any text there and back, and a broken one is reported', () => {
    for (const text of ['', '0,0.9\n100,0.8\n', '# 50% full & rising?\n1,2\r\n', 'é,ü #\t+ =', '%41%', 'x'.repeat(3000)]) {
        const fragment = writeFragment(text);
        assert.match(fragment, /^#csv=[A-Za-z0-9%\-_.!~*'()]*$/, text);
        assert.deepEqual(readFragment(fragment), { text }, text);
    }
    assert.deepEqual(readFragment(''), { text: null });
    assert.deepEqual(readFragment('#'), { text: null });
    for (const broken of ['#csv=%E0%A4%A', '#csv=100%', '#csv=%ZZ', '#series=1,2']) {
        const { text, error } = readFragment(broken);
        assert.equal(text, undefined, broken);
        assert.match(error, /^the link's series cannot be read: /, broken);
    }
});
