// The playground in a real browser: Debian's chromium, headless, driven by
// playwright-core. The page is opened with the shared vector table as a
// series in its link, and its table must show every interval of the
// reference, bit for bit and in order; a bad line must show the replay
// program's message after the results before it; a broken link a message;
// what is typed and the options must survive a reload; the picture's labels
// must lie inside it. A generated recording of many tanks, interleaved,
// chosen through the file input with options in the link, must give a
// download byte for byte the native quillfen-replay's output, with the
// page's elements bounded. Screenshots of a small and a large recording are
// saved.
//
// usage: QUILLFEN_CHROMIUM=/usr/bin/chromium node test_playground_browser.mjs WEB_DIR VECTORS_TEXT OUT_DIR [NATIVE_REPLAY]
// (OUT_DIR gets playground.png, playground-large.png and the generated
// recording; without NATIVE_REPLAY the download is not compared)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { servePage } from './page_server.mjs';
import { generateTanks } from './tank_recording.mjs';
import { bitsOf, fromBits, readTable } from './vector_table.mjs';

const [web, vectors, out, native] = process.argv.slice(2);
const examples = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples');

const server = await servePage(web);
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
    executablePath: process.env.QUILLFEN_CHROMIUM || 'chromium',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
const problems = [];
page.on('pageerror', (error) => problems.push(error.message));
// Nothing but the page's own files is fetched.
const requests = [];
page.on('request', (request) => requests.push(request.url()));
test.after(async () => {
    await browser.close();
    server.close();
});

const link = (text, options = '') => `${base}#${options}${options ? '&' : ''}csv=${encodeURIComponent(text)}`;

const ready = () => page.waitForSelector('body[data-state="ready"]');

async function shown() {
    return page.evaluate(() => ({
        text: document.getElementById('series').value,
        message: document.getElementById('message').textContent,
        badLines: [...document.querySelectorAll('#bad-lines li')].map((li) => li.textContent),
        intervals: [...document.querySelectorAll('#results td.interval')].map((td) => td.textContent),
        lines: [...document.querySelectorAll('#results td.line')].map((td) => Number(td.textContent)),
    }));
}

async function open(url) {
    await page.goto('about:blank');
    await page.goto(url);
    await ready();
    return shown();
}

// Shortest text that reads back to the double; the sign of zero must stay.
const decimal = (value) => (Object.is(value, -0) ? '-0' : String(value));

test('a link with the shared table shows every interval of the reference, in order', async () => {
    const lines = [];
    const expected = [];
    for (const { title, steps } of readTable(vectors)) {
        lines.push(`# series ${title}`, 'clear');
        for (const { op, x, y, expected: bits } of steps) {
            if (op === 'clear') {
                lines.push('clear');
            } else {
                lines.push(`${decimal(fromBits(x))},${decimal(fromBits(y))}`);
                // A null step records the sample; the page shows a result for
                // it as for any sample, which the table has no reference for.
                expected.push({ line: lines.length, bits: op === 'add' ? bits : null });
            }
        }
    }
    const got = await open(link(lines.join('\n') + '\n'));
    assert.equal(got.message, '');
    assert.deepEqual(got.lines, expected.map((e) => e.line));
    const wrong = [];
    got.intervals.forEach((text, i) => {
        const { line, bits } = expected[i];
        if (bits !== null && bitsOf(Number(text)) !== bits) {
            wrong.push(`line ${line} (${lines[line - 1]}): shown ${text}, expected ${fromBits(bits)} (${bits})`);
        }
    });
    assert.deepEqual(wrong, []);
    assert.deepEqual(problems, []);
});

test('a bad line: the message with its line number, the results before it, the text kept', async () => {
    const text = 'time,level\n0,0.9\n100,0.8\nwater,0.7\n200,0.7\n';
    const got = await open(link(text));
    assert.deepEqual(got.badLines, ["-:4: x 'water' is not a number"]);
    assert.deepEqual(got.intervals, ['7200', '699.9999999999977']);
    assert.equal(got.text, text);
    // With --keep-going the replay goes on past it, as the program does.
    const going = await open(link(text, 'keep-going'));
    assert.deepEqual(going.badLines, ["-:4: x 'water' is not a number"]);
    assert.deepEqual(going.intervals, ['7200', '699.9999999999977', '599.9999999999986']);
    assert.match(going.message, /^quillfen-replay: 1 bad line/);
});

test('a broken link shows a message and a page to type in', async () => {
    for (const broken of ['#csv=%E0%A4%A', '#frob=1&csv=0,0.9']) {
        const got = await open(base + broken);
        assert.match(got.message, /^the link cannot be read: /, broken);
        assert.deepEqual(got.intervals, []);
    }
    await page.fill('#series', '0,0.9\n100,0.8\n');
    await ready();
    await page.waitForFunction(() => document.querySelectorAll('#results td.interval').length === 2);
    assert.deepEqual((await shown()).intervals, ['7200', '699.9999999999977']);
});

test('what is typed and the options go into the link and survive a reload', async () => {
    await open(base);
    const text = '# 50% & more\ntime;level\n0;0,9\nclear\n10;0,4\n20;0,39\n';
    await page.fill('#options [name="delimiter"]', ';');
    await page.check('#options [name="decimal-comma"]');
    await page.fill('#series', text);
    await page.waitForFunction(() => document.querySelectorAll('#results td.interval').length === 3);
    assert.equal(await page.evaluate(() => location.hash),
                 `#delimiter=%3B&decimal-comma&csv=${encodeURIComponent(text)}`);
    await page.reload();
    await ready();
    assert.equal(await page.inputValue('#series'), text);
    assert.equal(await page.inputValue('#options [name="delimiter"]'), ';');
    assert.equal(await page.isChecked('#options [name="decimal-comma"]'), true);
    assert.deepEqual((await shown()).intervals, ['7200', '1800', '290.0000000000011']);
});

test('a pasted series of 100,000 lines: every result, the rows in view, the options alone in the link', async () => {
    await open(`${base}#keep-going`);
    const lines = Array.from({ length: 100000 }, (_, i) => `${i * 60},${(0.95 - i * 8e-6).toFixed(6)}`);
    // As a paste gives it (playwright's fill is too slow for this much).
    await page.$eval('#series', (box, text) => {
        box.value = text;
        box.dispatchEvent(new Event('input'));
    }, lines.join('\n') + '\n');
    await page.waitForFunction(() => /100,000 samples/.test(document.getElementById('summary').textContent));
    await ready();
    assert.equal(await page.evaluate(() => location.hash), '#keep-going');
    assert.match(await page.textContent('#message'), /too long for the link/);
    const elements = await page.evaluate(() => document.getElementsByTagName('*').length);
    assert.ok(elements < 1000, `${elements} elements`);
    assert.deepEqual((await shown()).lines.slice(0, 3), [1, 2, 3]);
});

test('a file dropped on the page is replayed as one chosen', async () => {
    await open(`${base}#delimiter=%3B&decimal-comma`);
    await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File(['"Zeit";"Füllstand"\r\n"0";"0,9"\r\n"100";"0,8"\r\n'], 'export.csv'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => /export\.csv/.test(document.getElementById('summary').textContent));
    await ready();
    assert.deepEqual((await shown()).intervals, ['7200', '699.9999999999977']);
    assert.equal(await page.getAttribute('#download', 'download'), 'export-replay.csv');
});

test('every label of the picture lies inside it, however long the numbers', async () => {
    const cases = [
        '0,0.9\n100,0.8\n',
        '0,0.8333333333333334\n100,0.7777777777777778\n200,0.03125\n',
        '-94.84996391113847,-0.30205807554420994\n1700082316.1213114,1.0527939945046312\n',
        '0,1e300\n1,-1.2345678901234567e-300\n',
        '1700000000,0.9\n1700003600,0.8\n1700090000,0.2\n',
    ];
    for (const text of cases) {
        await open(link(text));
        const { width, outside, xTicks } = await page.$eval('#picture', (svg) => {
            const width = svg.viewBox.baseVal.width;
            const outside = [...svg.querySelectorAll('text')].map((t) => [t.textContent, t.getBBox()])
                .filter(([, box]) => box.x < 0 || box.x + box.width > width).map(([label]) => label);
            return { width, outside, xTicks: svg.querySelectorAll('text.x-tick').length };
        });
        assert.ok(width > 0);
        assert.deepEqual(outside, [], JSON.stringify(text));
        assert.ok(xTicks >= 4 && xTicks <= 9, `${xTicks} ticks for ${JSON.stringify(text)}`);
    }
});

test('the picture of the draining example', async () => {
    const text = readFileSync(path.join(examples, 'draining.csv'), 'utf8');
    const got = await open(link(text));
    assert.deepEqual(got.badLines, []);
    assert.ok(got.intervals.length > 5);
    const key = await page.$$eval('#key span', (spans) => spans.map((s) => s.textContent));
    // No clear in this series, so nothing in the key says what one looks like.
    assert.ok(!key.some((label) => label.startsWith('clear')), key.join(' | '));
    await page.screenshot({ path: path.join(out, 'playground.png'), fullPage: true });
    assert.deepEqual(problems, []);
});

test('a recording of many tanks through the file input, with options in the link: the download is the program\'s output', async () => {
    const file = path.join(out, 'playground-tanks.csv');
    const { text, lineOfRow } = generateTanks({ tanks: 20, rows: 60000, seed: 7 });
    writeFileSync(file, text);
    const options = ['--series', 'tank', '--columns', 'time,level', '--keep-going'];
    await page.goto('about:blank');
    await page.goto(`${base}#series=tank&columns=time,level&keep-going`);
    await ready();
    // The controls by their option's name: the link sets these, and leaves every other one as it was.
    const controls = Object.fromEntries(await page.$$eval('#options input', (inputs) =>
        inputs.map((i) => [i.name, i.type === 'checkbox' ? i.checked : i.value])));
    assert.deepEqual({ columns: controls.columns, series: controls.series, delimiter: controls.delimiter,
                       'decimal-comma': controls['decimal-comma'], 'keep-going': controls['keep-going'] },
                     { columns: 'time,level', series: 'tank', delimiter: '', 'decimal-comma': false, 'keep-going': true });
    for (const [name, value] of Object.entries(controls)) {
        if (!['columns', 'series', 'keep-going'].includes(name)) {
            assert.ok(value === '' || value === false, `${name} is ${value}, which the link did not set`);
        }
    }
    await page.setInputFiles('#file', file);
    await page.waitForSelector('body[data-state="working"]');
    await ready();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    const got = readFileSync(await download.path());
    if (native) {
        let expected;
        try {
            expected = execFileSync(native, [...options, file], { maxBuffer: 1 << 30 });
        } catch (error) {
            expected = error.stdout;  // exit 1: the bad lines, skipped
        }
        assert.ok(expected.length > 1000);
        assert.ok(got.equals(expected), `the download (${got.length} bytes) differs from the program's output (${expected.length} bytes)`);
    }
    // The table holds only the rows in view (eight of the 20 tanks are shown at first, 24,000 rows), with
    // the file's line numbers.
    const elements = await page.evaluate(() => document.getElementsByTagName('*').length);
    assert.ok(elements < 2500, `${elements} elements`);
    const first = await shown();
    assert.equal(first.lines[0], lineOfRow[0]);
    await page.$eval('#rows', (box) => { box.scrollTop = box.scrollHeight / 2; });
    await page.waitForTimeout(100);
    const middle = await page.evaluate(() => [...document.querySelectorAll('#results tr')].map((tr) =>
        [...tr.children].map((td) => td.textContent)));
    const outputLines = got.toString('utf8').split('\n').filter((line) => line !== '').slice(1);
    // x is Unix seconds here, so the table shows its UTC time beside it.
    const head = await page.$$eval('#head th', (ths) => ths.map((th) => th.textContent));
    const time = head.indexOf('time (UTC)');
    assert.equal(time, 3, head.join(','));
    for (const cells of middle.slice(0, 5)) {
        const line = Number(cells[0]);
        const row = lineOfRow.indexOf(line);
        assert.ok(row >= 0, `line ${line} is no row`);
        const [utc] = cells.splice(time, 1);
        assert.equal(utc, new Date(Number(cells[2]) * 1000).toISOString().replace('T', ' ').replace('Z', ''));
        assert.equal(cells.slice(1).join(','), outputLines[row]);
    }
    await page.$eval('#rows', (box) => { box.scrollTop = 0; });
    await page.screenshot({ path: path.join(out, 'playground-large.png'), fullPage: true });
    assert.deepEqual(problems, []);
    assert.deepEqual(requests.filter((url) => !url.startsWith(base) && !url.startsWith('blob:') && url !== 'about:blank'), []);
});
