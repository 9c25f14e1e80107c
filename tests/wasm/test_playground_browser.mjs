// The playground in a real browser: Debian's chromium, headless, driven by
// playwright-core. The page is opened with the shared vector table as a
// series in its link, and its table must show every interval of the
// reference, bit for bit and in order; a bad line must show the replay
// program's message after the results before it; a broken link a message;
// what is typed must survive a reload; the picture's labels must lie inside
// it, however many digits the levels have. A screenshot of the page with
// examples/draining.csv is saved.
//
// usage: QUILLFEN_CHROMIUM=/usr/bin/chromium node test_playground_browser.mjs WEB_DIR VECTORS_TEXT SCREENSHOT.png
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { bitsOf, fromBits, readTable } from './vector_table.mjs';

const [web, vectors, screenshot] = process.argv.slice(2);
const examples = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
    const file = path.join(web, path.normalize(name));
    try {
        const body = readFileSync(file);
        response.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
        response.end(body);
    } catch {
        response.writeHead(404).end();
    }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
    executablePath: process.env.QUILLFEN_CHROMIUM || 'chromium',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
const problems = [];
page.on('pageerror', (error) => problems.push(error.message));
test.after(async () => {
    await browser.close();
    server.close();
});

const link = (text) => `${base}#csv=${encodeURIComponent(text)}`;

async function open(url) {
    await page.goto('about:blank');
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    return page.evaluate(() => ({
        text: document.getElementById('series').value,
        message: document.getElementById('message').textContent,
        intervals: [...document.querySelectorAll('#results td.interval')].map((td) => td.textContent),
        lines: [...document.querySelectorAll('#results td.line')].map((td) => Number(td.textContent)),
        marks: document.querySelectorAll('#picture circle.next').length,
    }));
}

// Shortest text that reads back to the double; the page reads nan and inf
// in any case, and the sign of zero must stay.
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
    const shown = await open(link(lines.join('\n') + '\n'));
    assert.equal(shown.message, '');
    assert.deepEqual(shown.lines, expected.map((e) => e.line));
    const wrong = [];
    shown.intervals.forEach((text, i) => {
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
    const shown = await open(link(text));
    assert.equal(shown.message, "line 4: x 'water' is not a number");
    assert.deepEqual(shown.intervals, ['7200', '699.9999999999977']);
    assert.equal(shown.text, text);
});

test('a broken link shows a message and a page to type in', async () => {
    const shown = await open(`${base}#csv=%E0%A4%A`);
    assert.match(shown.message, /^the link's series cannot be read: /);
    assert.deepEqual(shown.intervals, []);
    await page.fill('#series', '0,0.9\n100,0.8\n');
    assert.deepEqual(await page.$$eval('#results td.interval', (cells) => cells.map((c) => c.textContent)),
                     ['7200', '699.9999999999977']);
    assert.equal(await page.textContent('#message'), '');
});

test('what is typed goes into the link and survives a reload', async () => {
    await open(base);
    const text = '# 50% & more\n0,0.9\nclear\n10,0.4\n20,0.39\n';
    await page.fill('#series', text);
    assert.equal(await page.evaluate(() => location.hash), `#csv=${encodeURIComponent(text)}`);
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    assert.equal(await page.inputValue('#series'), text);
    assert.deepEqual(await page.$$eval('#results td.interval', (cells) => cells.map((c) => c.textContent)),
                     ['7200', '1800', '290.0000000000011']);
});

test('every label of the picture lies inside it, however long the numbers', async () => {
    const cases = [
        '0,0.9\n100,0.8\n',
        '0,0.8333333333333334\n100,0.7777777777777778\n200,0.03125\n',
        '-94.84996391113847,-0.30205807554420994\n1700082316.1213114,1.0527939945046312\n',
        '0,1e300\n1,-1.2345678901234567e-300\n',
    ];
    for (const text of cases) {
        await open(link(text));
        const { width, outside } = await page.$eval('#picture', (svg) => {
            const width = svg.viewBox.baseVal.width;
            const outside = [...svg.querySelectorAll('text')].map((t) => [t.textContent, t.getBBox()])
                .filter(([, box]) => box.x < 0 || box.x + box.width > width).map(([label]) => label);
            return { width, outside };
        });
        assert.ok(width > 0);
        assert.deepEqual(outside, [], JSON.stringify(text));
    }
});

test('the picture of the draining example', async () => {
    const text = readFileSync(path.join(examples, 'draining.csv'), 'utf8');
    const shown = await open(link(text));
    assert.equal(shown.message, '');
    assert.ok(shown.intervals.length > 5 && shown.marks === shown.intervals.length, `${shown.marks} marks`);
    await page.screenshot({ path: screenshot, fullPage: true });
    assert.deepEqual(problems, []);
});
