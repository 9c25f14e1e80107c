// The playground on a large recording against the native quillfen-replay:
// 1,000,000 rows of 1,000 tanks interleaved at random (time,tank,level),
// replayed by the program into /dev/null and by the page in headless
// chromium, from choosing the file in its file input to the page's
// data-state="ready" (the replay in the worker, the table, the picture and
// the download link). Each is timed ROUNDS times, in turn; the medians and
// their ratio are printed, and the page's download is checked against the
// program's output.
//
// usage: node bench/playground_replay.mjs build/wasm32/web build/default/bin/quillfen-replay [ROUNDS] [ROWS]
// (playwright-core from `npm ci` in tests/wasm; Debian's chromium, or
// QUILLFEN_CHROMIUM)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [web, native, roundsText = '5', rowsText = '1000000'] = process.argv.slice(2);
if (!native) {
    process.stderr.write('usage: node bench/playground_replay.mjs WEB_DIR NATIVE_REPLAY [ROUNDS] [ROWS]\n');
    process.exit(2);
}
const tests = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'tests', 'wasm');
const { chromium } = createRequire(path.join(tests, 'package.json'))('playwright-core');
const rounds = Number(roundsText);
const rowCount = Number(rowsText);
const TANKS = 1000;

// Each tank drains at its own pace; each row is a tank chosen at random.
function recording() {
    let state = 0x9e3779b9;
    const random = () => {
        state ^= state << 13;
        state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5;
        state >>>= 0;
        return state / 2 ** 32;
    };
    const level = Array.from({ length: TANKS }, () => 0.5 + 0.5 * random());
    const parts = ['time,tank,level\n'];
    let time = 1700000000;
    for (let i = 0; i < rowCount; i++) {
        time += Math.floor(3 * random());
        const t = Math.floor(random() * TANKS);
        level[t] = Math.max(0.02, level[t] - 0.0005 * random());
        parts.push(`${time},tank-${t},${Math.round(level[t] * 1e6) / 1e6}\n`);
    }
    return parts.join('');
}

const scratch = mkdtempSync(path.join(os.tmpdir(), 'quillfen-bench-'));
const file = path.join(scratch, 'tanks.csv');
writeFileSync(file, recording());
const args = ['--series', 'tank', '--columns', 'time,level', file];

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
    try {
        const body = readFileSync(path.join(web, path.normalize(name)));
        response.writeHead(200, { 'content-type': TYPES[path.extname(name)] ?? 'application/octet-stream' });
        response.end(body);
    } catch {
        response.writeHead(404).end();
    }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;
// Debian's chromium, found on PATH as the tests find it; playwright-core
// would take a bare name for a path.
const chromiumPath = process.env.QUILLFEN_CHROMIUM ||
    (process.env.PATH ?? '').split(path.delimiter).map((dir) => path.join(dir, 'chromium')).find(existsSync);
if (!chromiumPath) {
    console.error('playground_replay.mjs: chromium is not on PATH (Debian: apt-get install chromium); or set QUILLFEN_CHROMIUM');
    process.exit(2);
}
const browser = await chromium.launch({ executablePath: chromiumPath,
                                        args: ['--disable-gpu', '--no-first-run', '--disable-background-networking'] });
const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });

function timeProgram() {
    const start = process.hrtime.bigint();
    execFileSync(native, args, { stdio: ['ignore', 'ignore', 'inherit'] });
    return Number(process.hrtime.bigint() - start) / 1e9;
}

async function timePage() {
    await page.goto('about:blank');
    await page.goto(`${base}#series=tank&columns=time,level`);
    await page.waitForSelector('body[data-state="ready"]');
    const start = process.hrtime.bigint();
    await page.setInputFiles('#file', file);
    await page.waitForSelector('body[data-state="working"]', { timeout: 0 }).catch(() => {});
    await page.waitForSelector('body[data-state="ready"]', { timeout: 0 });
    return Number(process.hrtime.bigint() - start) / 1e9;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const programTimes = [];
const pageTimes = [];
for (let i = 0; i < rounds; i++) {
    programTimes.push(timeProgram());
    pageTimes.push(await timePage());
}
const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
const same = readFileSync(await download.path()).equals(execFileSync(native, args, { maxBuffer: 1 << 30 }));
const elements = await page.evaluate(() => document.getElementsByTagName('*').length);
await browser.close();
server.close();
rmSync(scratch, { recursive: true });

const p = median(programTimes);
const q = median(pageTimes);
console.log(`${rowCount} rows of ${TANKS} tanks, interleaved at random; median of ${rounds}`);
console.log(`quillfen-replay         ${p.toFixed(3)} s   (${programTimes.map((t) => t.toFixed(3)).join(' ')})`);
console.log(`the playground, ready   ${q.toFixed(3)} s   (${pageTimes.map((t) => t.toFixed(3)).join(' ')})`);
console.log(`ratio                   ${(q / p).toFixed(2)}`);
console.log(`download identical to the program's output: ${same ? 'yes' : 'NO'}; elements in the page: ${elements}`);
process.exitCode = same ? 0 : 1;
