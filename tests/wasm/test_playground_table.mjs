// The playground's table and series chooser in Debian's chromium, driven
// through its own debugging protocol (no package from npm): the table shows
// the series chosen only, a UTC time beside x where x is a time, the
// series chosen are kept when a recording with the same names is opened
// again, and the warning of percent is shown. The page is served from
// 127.0.0.1 on a free port; every wait is bounded.
//
// usage: QUILLFEN_CHROMIUM=chromium node --experimental-websocket test_playground_table.mjs WEB SCRATCH
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { servePage } from './page_server.mjs';

const [web, scratch] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let pages = 0;

async function withPage(run) {
    const server = await servePage(web);
    const profile = path.join(scratch, `chromium-profile-${++pages}`);
    rmSync(profile, { recursive: true, force: true });
    mkdirSync(profile, { recursive: true });
    const browser = spawn(process.env.QUILLFEN_CHROMIUM, ['--headless', '--no-sandbox', '--disable-gpu',
        '--remote-debugging-port=0', `--user-data-dir=${profile}`, 'about:blank'], { stdio: 'ignore' });
    try {
        // The port chromium chose, in its profile folder once it listens.
        let port = null;
        for (let i = 0; i < 100 && port === null; i++) {
            await sleep(100);
            try { port = readFileSync(path.join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0]; } catch {}
        }
        assert.ok(port, 'chromium did not open its debugging port');
        let target = null;
        for (let i = 0; i < 50 && !target; i++) {
            target = (await (await fetch(`http://127.0.0.1:${port}/json`)).json()).find((t) => t.type === 'page');
            if (!target) await sleep(100);
        }
        const socket = new WebSocket(target.webSocketDebuggerUrl);
        await new Promise((resolve, reject) => {
            socket.addEventListener('open', resolve);
            socket.addEventListener('error', reject);
        });
        let id = 0;
        const waiting = new Map();
        socket.addEventListener('message', (event) => {
            const message = JSON.parse(event.data);
            waiting.get(message.id)?.(message);
            waiting.delete(message.id);
        });
        const send = (method, params = {}) => new Promise((resolve) => {
            waiting.set(++id, resolve);
            socket.send(JSON.stringify({ id, method, params }));
        });
        const evaluate = async (expression) =>
            (await send('Runtime.evaluate', { expression, returnByValue: true })).result?.result?.value;
        const ready = async () => {
            for (let i = 0; i < 150; i++) {
                if (await evaluate("document.body?.dataset.state === 'ready'")) return;
                await sleep(100);
            }
            assert.fail('the page did not get ready in 15 s');
        };
        const page = `http://127.0.0.1:${server.address().port}/index.html`;
        await run({ send, evaluate, ready, page });
        socket.close();
    } finally {
        const exited = new Promise((resolve) => browser.once('exit', resolve));
        browser.kill();
        await Promise.race([exited, sleep(5000)]);
        server.closeAllConnections();
        server.close();
    }
}

const TABLE = `JSON.stringify({
    head: [...document.querySelectorAll('#head th')].map((th) => th.textContent),
    rows: [...document.querySelectorAll('#results tr')].map((tr) => [...tr.children].map((td) => td.textContent)),
    note: document.getElementById('chooser-note').textContent,
    message: document.getElementById('message').textContent })`;

function fragment(lines, options) {
    return `#csv=${encodeURIComponent(lines.join('\n') + '\n')}&${options}`;
}

test('the table of the series chosen, with UTC times, kept for a recording of the same names', async () => {
    // Ten tanks, more than the picture draws at first (eight).
    const unix = ['time,tank,level'];
    const iso = ['time,tank,level'];
    for (let i = 0; i < 5; i++) {
        for (let k = 0; k < 10; k++) {
            unix.push(`${1709510400 + 60 * i},T${k},${(0.9 - 0.01 * i).toFixed(2)}`);
            iso.push(`2024-03-04T01:0${i}:00+01:00,T${k},${90 - i}`);
        }
    }
    await withPage(async ({ send, evaluate, ready, page }) => {
        await send('Page.navigate', { url: page + fragment(unix, 'series=tank&columns=time,level') });
        await ready();
        let shown = JSON.parse(await evaluate(TABLE));
        assert.deepEqual(shown.head, ['line', 'tank', 'x', 'time (UTC)', 'y', 'interval']);
        assert.equal(shown.note, '8 of 10 series shown');
        assert.equal(shown.rows.length, 40);
        assert.deepEqual(shown.rows[0], ['2', 'T0', '1709510400', '2024-03-04 00:00:00.000', '0.9', '7200']);
        assert.ok(shown.rows.every((row) => !['T8', 'T9'].includes(row[1])));

        // Only T9 chosen: its rows alone.
        await evaluate(`(() => { const list = document.getElementById('shown');
            for (const option of list.options) option.selected = option.textContent === 'T9';
            list.dispatchEvent(new Event('change')); })()`);
        shown = JSON.parse(await evaluate(TABLE));
        assert.equal(shown.rows.length, 5);
        assert.ok(shown.rows.every((row) => row[1] === 'T9'));

        // The same names again, in percent and with dates: T9 stays chosen,
        // its dates beside their UTC time, and the warning of percent shown.
        await evaluate(`document.body.dataset.state = 'asked'; location.hash = ${JSON.stringify(
            fragment(iso, 'series=tank&columns=time,level'))}`);
        await ready();
        shown = JSON.parse(await evaluate(TABLE));
        assert.equal(shown.note, '1 of 10 series shown');
        assert.deepEqual(shown.rows[0], ['11', 'T9', '2024-03-04T01:00:00+01:00', '2024-03-04 00:00:00.000', '90',
                                         '7200']);
        assert.match(shown.message, /^-:2: level 90 is above 1\.5; levels are fractions of full .*choose --percent$/);
    });
});

test('no chooser and every row for a few series, and no UTC column for plain numbers', async () => {
    await withPage(async ({ send, evaluate, ready, page }) => {
        await send('Page.navigate', { url: page + fragment(['time,tank,level', '0,a,0.9', '100,b,0.8', '200,a,0.7'],
                                                           'series=tank&columns=time,level') });
        await ready();
        const shown = JSON.parse(await evaluate(TABLE));
        assert.equal(await evaluate("document.getElementById('chooser').hidden"), true);
        assert.deepEqual(shown.head, ['line', 'tank', 'x', 'y', 'interval']);
        assert.equal(shown.rows.length, 3);
    });
});
