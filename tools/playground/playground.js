// The playground: a recording opened, dropped, typed or pasted, replayed by
// quillfen-replay's own engine in WebAssembly (replay_worker.js), with the
// program's options, shown as a table of every result and a picture, and
// offered as the program's output to download. A link carries the options
// and a typed series in its fragment: #series=tank&columns=time,level and
// #csv= with the percent-encoded text.
//
// In a browser the page starts itself; Node.js imports the functions below
// for its tests.

// ---- the link --------------------------------------------------------------

// The options, named and written as on the command line, as the replay
// engine's table declares them (engine/option_table.h, exported by
// quillfen-replay.wasm): [{ name, kind, value, default, choices, help }].
// A flag's value is true or false, any other a text.
let OPTIONS = [];

// The table of the module (a WebAssembly.Module of quillfen-replay.wasm),
// taken for the page's controls and link; returns it.
export async function loadOptions(module) {
    const { exports } = await WebAssembly.instantiate(module, {});
    exports._initialize();
    const address = exports.replayOptionTable();
    const size = exports.replayOptionTableSize();
    const text = new TextDecoder().decode(new Uint8Array(exports.memory.buffer, address, size));
    OPTIONS = text.split('\n').filter((line) => line !== '').map((line) => {
        const [name, kind, value, byDefault, choices, help] = line.split('\t');
        return { name, kind, value, default: byDefault, choices: choices.split(' ').filter((c) => c !== ''), help };
    });
    return OPTIONS;
}

const isFlag = (name) => OPTIONS.some((option) => option.name === name && option.kind === 'flag');

export function noOptions() {
    return Object.fromEntries(OPTIONS.map(({ name, kind }) => [name, kind === 'flag' ? false : '']));
}

// What a fragment carries: { text, options } (text null where it has no
// csv=), or { error }.
export function readFragment(hash) {
    const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
    const options = noOptions();
    let text = null;
    if (fragment === '') return { text, options };
    for (const part of fragment.split('&')) {
        const equals = part.indexOf('=');
        const name = equals < 0 ? part : part.slice(0, equals);
        let value;
        try {
            value = equals < 0 ? null : decodeURIComponent(part.slice(equals + 1));
        } catch {
            return { error: `the link cannot be read: the percent-encoding of ${name} is broken (a % not followed by a character's code)` };
        }
        if (name === 'csv') {
            text = value ?? '';
        } else if (isFlag(name)) {
            options[name] = value === null || value === '' || value === 'true';
        } else if (name in options) {
            options[name] = value ?? '';
        } else {
            return { error: `the link cannot be read: it has no option ${JSON.stringify(name.slice(0, 20))}; it may hold csv=, ${OPTIONS.map((o) => o.name).join(', ')}` };
        }
    }
    return { text, options };
}

// Commas stay as they are, as in columns=time,level.
const encode = (value) => encodeURIComponent(value).replace(/%2C/g, ',');

export function writeFragment(text, options) {
    const parts = [];
    for (const { name } of OPTIONS) {
        if (isFlag(name)) {
            if (options[name]) parts.push(name);
        } else if (options[name] !== '') {
            parts.push(`${name}=${encode(options[name])}`);
        }
    }
    if (text !== null) parts.push(`csv=${encodeURIComponent(text)}`);
    return '#' + parts.join('&');
}

// ---- axes ------------------------------------------------------------------

// About six ticks at round values (1, 2 or 5 times a power of ten) between
// lo and hi: [{ value, label }].
export function ticks(lo, hi) {
    if (!(hi > lo)) return [{ value: lo, label: numberLabel(lo, 1) }];
    const span = hi - lo;
    let best = null;
    for (let power = Math.floor(Math.log10(span)) - 2; power <= Math.floor(Math.log10(span)) + 1; power++) {
        for (const m of [1, 2, 5]) {
            const step = m * 10 ** power;
            const count = Math.floor(hi / step) - Math.ceil(lo / step) + 1;
            if (count >= 4 && count <= 8 && (best === null || Math.abs(count - 6) < Math.abs(best.count - 6))) {
                best = { step, count };
            }
        }
    }
    const { step } = best ?? { step: span / 5 };
    const out = [];
    for (let i = Math.ceil(lo / step); i * step <= hi && out.length < 9; i++) {
        // lo / step may round to a tick just below lo.
        if (i * step >= lo) out.push({ value: i * step, label: numberLabel(i * step, step) });
    }
    return out;
}

// A tick's value with as many decimals as its step needs: 0.3, not
// 0.30000000000000004.
function numberLabel(value, step) {
    const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    if (value === 0) return '0';
    if (Math.abs(value) >= 1e21 || decimals > 20) {
        const digits = Math.floor(Math.log10(Math.abs(value))) - Math.floor(Math.log10(step) + 1e-9) + 1;
        return String(Number(value.toPrecision(Math.min(21, Math.max(1, digits)))));
    }
    const text = String(Number(value.toFixed(decimals)));
    return text === '-0' ? '0' : text;
}

// Whether x looks like Unix times: seconds from 2001 to 2100.
export function looksLikeUnixTimes(lo, hi) {
    return lo >= 1e9 && hi <= 4.1e9 && hi > lo;
}

// The steps of seconds up to two weeks are replay.gp's (plot-replay), so
// that the page and the picture tick alike; tests/wasm holds the two lists to
// each other. Beyond, where replay.gp counts calendar months, about as many
// days.
export const TIME_STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200,
                           86400, 172800, 345600, 604800, 1209600, 30 * 86400, 91 * 86400, 182 * 86400, 365 * 86400];

// Ticks of UTC dates and times, at round steps of seconds, minutes, hours
// or days: the date where it changes, the time of day between.
export function timeTicks(lo, hi) {
    const span = hi - lo;
    const step = TIME_STEPS.find((s) => span / s <= 7) ?? Math.ceil(span / 6 / 86400) * 86400;
    const out = [];
    let lastDate = null;
    for (let t = Math.ceil(lo / step) * step; t <= hi; t += step) {
        const iso = new Date(t * 1000).toISOString();  // 2024-03-01T06:45:00.000Z
        const date = iso.slice(0, 10);
        const time = step < 60 ? iso.slice(11, 19) : iso.slice(11, 16);
        const label = step >= 86400 ? date : date !== lastDate ? `${date} ${time}` : time;
        lastDate = date;
        out.push({ value: t, label });
    }
    return out;
}

// ---- the picture -----------------------------------------------------------

const SVG = 'http://www.w3.org/2000/svg';
const TARGET = 0.1;
const CIRCLED_SAMPLES = 400;
// Eight colours that colour-blind readers tell apart, none near the target
// line's teal (#2a9d8f): Paul Tol's muted scheme without its teal.
export const COLOURS = ['#332288', '#cc6677', '#117733', '#88ccee', '#882255', '#999933', '#aa4499', '#ddcc77'];

// The library's bands of the level and their ceilings, and its floor
// (README.md); tests/wasm holds them to what the library itself gives.
export const BAND_CEILINGS = [300, 600, 1800, 7200];
export const FLOOR = 60;

// The level band a sample is in (BAND_CEILINGS[band] is its ceiling), for
// where the picture keeps a sample: below 0.15 or NaN, below 0.2, below
// 0.5, and above.
export function bandOf(y) {
    return !(y >= 0.15) ? 0 : y < 0.2 ? 1 : y < 0.5 ? 2 : 3;
}

// What kind of interval a result is: the floor, a band's ceiling or the
// level not falling, or a prediction between them.
export function kindOf(interval) {
    return interval === FLOOR ? 0 : BAND_CEILINGS.includes(interval) ? 1 : 2;
}

// A time of Unix seconds as UTC, to the millisecond: 2024-03-04 00:00:00.000.
export function utcText(seconds) {
    if (!Number.isFinite(seconds) || Math.abs(seconds) > 8.64e12) return '';
    return new Date(seconds * 1000).toISOString().replace('T', ' ').replace('Z', '');
}

// The rows the picture draws of the shown series: for each series and each
// pixel column its first and last sample, those of its lowest and highest
// level, and each sample where the level band or the kind of interval
// changes (the first of each band and kind in that column), in the order
// of the input. So a million rows draw as a thousand do.
export function reduceRows(rows, shown, x0, x1, columns) {
    const kept = new Uint8Array(rows.count);
    const last = new Map();  // series -> the samples of its current column
    const flush = (b) => {
        for (const i of [b.first, b.low, b.high, b.end]) kept[i] = 1;
    };
    const scale = columns / (x1 - x0);
    for (let i = 0; i < rows.count; i++) {
        const s = rows.series[i];
        if (!shown(s)) continue;
        const x = rows.x[i];
        const y = rows.y[i];
        if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
        const column = Math.floor((x - x0) * scale);
        const epoch = rows.epoch[i];
        // Bits 0-3: the band; 4-6: the kind of interval.
        const what = (1 << bandOf(y)) | (16 << kindOf(rows.interval[i]));
        let b = last.get(s);
        if (b === undefined || b.column !== column || b.epoch !== epoch) {
            if (b !== undefined) flush(b);
            if (b !== undefined && b.what !== what) kept[i] = 1;
            b = { column, epoch, first: i, low: i, high: i, end: i, what, seen: what };
            last.set(s, b);
        } else {
            if (what !== b.what && (what & ~b.seen) !== 0) kept[i] = 1;
            b.seen |= what;
            b.what = what;
            if (y < rows.y[b.low]) b.low = i;
            if (y > rows.y[b.high]) b.high = i;
            b.end = i;
        }
    }
    for (const b of last.values()) flush(b);
    const out = [];
    for (let i = 0; i < rows.count; i++) if (kept[i]) out.push(i);
    return out;
}

function element(document, name, attributes, text) {
    const node = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
    if (text !== undefined) node.textContent = text;
    return node;
}

// The level of each shown series over time in its colour, a faint bar from
// each drawn sample to its next check (x + interval) ending in a circle,
// the target level, and a dotted mark where every series was cleared.
// Returns what the key should list.
export function drawPicture(document, svg, rows, shown) {
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    const width = 900;
    const height = 380;
    const margin = { left: 56, right: 16, top: 12, bottom: 44 };
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    let [x0, x1, y0, y1] = [Infinity, -Infinity, 0, TARGET];
    let drawn = 0;
    let undrawn = 0;
    for (let i = 0; i < rows.count; i++) {
        const [x, y] = [rows.x[i], rows.y[i]];
        if (!shown(rows.series[i])) continue;
        if (!Number.isFinite(x) || !Number.isFinite(y)) {
            undrawn++;
            continue;
        }
        drawn++;
        // The next check too, so that its circle is in the picture.
        const next = x + rows.interval[i];
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (next > x1 && Number.isFinite(next)) x1 = next;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
    }
    if (drawn === 0) {
        svg.appendChild(element(document, 'text', { x: width / 2, y: height / 2, 'text-anchor': 'middle' },
                                'no sample with a finite time and level to draw'));
        return { drawn, undrawn, breaks: false, circled: false };
    }
    if (x0 === x1) [x0, x1] = [x0 - 1, x1 + 1];
    const unix = looksLikeUnixTimes(x0, x1);
    const xTicks = unix ? timeTicks(x0, x1) : ticks(x0, x1);
    const yTicks = ticks(y0, y1);
    margin.left = Math.max(margin.left, 14 + Math.ceil(7 * Math.max(...yTicks.map((t) => t.label.length))));
    const plotWidth = width - margin.left - margin.right;
    const sx = (x) => margin.left + ((x - x0) / (x1 - x0)) * plotWidth;
    const sy = (y) => height - margin.bottom - ((y - y0) / (y1 - y0)) * (height - margin.top - margin.bottom);
    const f = (v) => v.toFixed(1);
    const bottom = height - margin.bottom;

    const defs = element(document, 'defs', {});
    const clip = element(document, 'clipPath', { id: 'plot-area' });
    clip.appendChild(element(document, 'rect', { x: margin.left, y: margin.top, width: plotWidth, height: bottom - margin.top }));
    defs.appendChild(clip);
    svg.appendChild(defs);
    svg.appendChild(element(document, 'rect', { x: margin.left, y: margin.top, width: plotWidth, height: bottom - margin.top,
                                                class: 'frame' }));
    xTicks.forEach(({ value, label }, i) => {
        const px = sx(value);
        svg.appendChild(element(document, 'line', { x1: f(px), x2: f(px), y1: margin.top, y2: bottom, class: 'grid' }));
        // The end labels are kept inside the picture.
        const anchor = i === 0 && px - margin.left < 40 ? 'start' : i === xTicks.length - 1 && width - px < 60 ? 'end' : 'middle';
        svg.appendChild(element(document, 'text', { x: f(px), y: bottom + 16, 'text-anchor': anchor, class: 'x-tick' }, label));
    });
    for (const { value, label } of yTicks) {
        const py = sy(value);
        svg.appendChild(element(document, 'line', { x1: margin.left, x2: width - margin.right, y1: f(py), y2: f(py), class: 'grid' }));
        svg.appendChild(element(document, 'text', { x: margin.left - 6, y: f(py + 4), 'text-anchor': 'end', class: 'y-tick' }, label));
    }
    svg.appendChild(element(document, 'text', { x: width / 2, y: height - 6, 'text-anchor': 'middle' },
                            unix ? 'time (UTC, x read as Unix seconds)' : 'time coordinate'));
    svg.appendChild(element(document, 'line', { x1: margin.left, x2: width - margin.right, y1: f(sy(TARGET)), y2: f(sy(TARGET)),
                                                class: 'target' }));
    svg.appendChild(element(document, 'text', { x: margin.left + 4, y: f(sy(TARGET) - 4), 'text-anchor': 'start',
                                                class: 'target-label' }, 'target level 0.1'));

    const kept = reduceRows(rows, shown, x0, x1, Math.ceil(plotWidth));
    // One path each for a series' level, bars and circles: the page holds a
    // few elements a series, not a few a sample.
    const paths = new Map();
    let breaks = false;
    let previousEpoch = null;
    for (const i of kept) {
        const s = rows.series[i];
        let p = paths.get(s);
        if (p === undefined) {
            p = { level: [], wait: [], next: [], epoch: null };
            paths.set(s, p);
        }
        const [px, py] = [sx(rows.x[i]), sy(rows.y[i])];
        const epoch = rows.epoch[i];
        p.level.push(`${p.epoch === epoch ? 'L' : 'M'}${f(px)},${f(py)}`);
        p.epoch = epoch;
        if (previousEpoch !== null && epoch !== previousEpoch) {
            breaks = true;
            svg.appendChild(element(document, 'line', { x1: f(px), x2: f(px), y1: margin.top, y2: bottom, class: 'clear' }));
        }
        previousEpoch = epoch;
        const next = rows.x[i] + rows.interval[i];
        if (Number.isFinite(next)) {
            const nx = Math.min(sx(next), width - margin.right + 4);
            p.wait.push(`M${f(px)},${f(py)}H${f(nx)}`);
            p.next.push(`M${f(nx - 3)},${f(py)}a3,3 0 1,0 6,0a3,3 0 1,0 -6,0`);
        }
    }
    const group = element(document, 'g', { 'clip-path': 'url(#plot-area)' });
    // Circles only where they can be told apart.
    const circled = kept.length <= CIRCLED_SAMPLES;
    for (const [s, p] of paths) {
        const colour = COLOURS[s % COLOURS.length];
        group.appendChild(element(document, 'path', { d: p.wait.join(''), class: 'wait', stroke: colour }));
        group.appendChild(element(document, 'path', { d: p.level.join(''), class: 'level', stroke: colour }));
        if (circled) group.appendChild(element(document, 'path', { d: p.next.join(''), class: 'next', stroke: colour }));
    }
    svg.appendChild(group);
    return { drawn, undrawn, breaks, circled };
}

// ---- the table -------------------------------------------------------------

// Up to this many rows the table holds every one; beyond, only those in
// view, each with its line of the file.
export const FULL_TABLE_ROWS = 10000;
const ROW_HEIGHT = 22;
// Browsers cap an element's height near 33 million pixels.
const MAX_SCROLL_HEIGHT = 30e6;

// The fields of an output line: the series value (if any), x, y and the
// interval, as the program printed them.
function fieldsOf(line, withSeries) {
    const third = line.lastIndexOf(',', line.lastIndexOf(',', line.lastIndexOf(',') - 1) - 1);
    const numbers = line.slice(third + 1).split(',');
    return withSeries ? [line.slice(0, third), ...numbers] : numbers;
}

// ---- the page --------------------------------------------------------------

const EXAMPLE = `# a level falling by 0.1 every 100 time units
time,level
0,0.9
100,0.8
200,0.7
300,0.6
400,0.5
500,0.4
clear
# refilled
1000,0.95
1060,0.9
1120,0.86
`;
// A text box as wide as its text, and no narrower than its hint.
function fitToText(input) {
    input.size = Math.max(Number(input.dataset.size), input.value.length + 2);
}

// The controls of the options, in fieldset, one for each option of the
// table: a checkbox for a flag, a text box for any other, with the values
// offered to choose from; returns them by name.
function makeControls(document, fieldset) {
    const controls = {};
    for (const option of OPTIONS) {
        const label = document.createElement('label');
        label.title = option.help;
        const code = document.createElement('code');
        code.className = 'option';
        code.textContent = `--${option.name}`;
        const input = document.createElement('input');
        input.name = option.name;
        if (option.kind === 'flag') {
            input.type = 'checkbox';
            label.append(input, ' ', code);
        } else {
            input.type = 'text';
            input.placeholder = option.default !== '' ? option.default : option.value;
            // Room for a column's name or two: "Zeit,Füllstand" fits.
            input.dataset.size = String(Math.max(option.kind === 'columns' ? 24 : 16, input.placeholder.length + 2));
            fitToText(input);
            input.addEventListener('input', () => fitToText(input));
            if (option.choices.length > 0) {
                const list = document.createElement('datalist');
                list.id = `${option.name}-choices`;
                for (const choice of option.choices) {
                    const item = document.createElement('option');
                    item.value = choice;
                    list.append(item);
                }
                input.setAttribute('list', list.id);
                label.append(list);
            }
            label.prepend(code, ' ', input);
        }
        fieldset.append(label);
        controls[option.name] = input;
    }
    return controls;
}

const BAD_LINES_SHOWN = 20;
const SERIES_LISTED = 100;
const SERIES_DRAWN_AT_FIRST = 8;

function start(document, location, history, module) {
    const $ = (id) => document.getElementById(id);
    const body = document.body;
    const input = $('series');
    const fileInput = $('file');
    const message = $('message');
    const controls = makeControls(document, $('options'));
    const utf8 = new TextDecoder();

    // What is replayed: the text typed, or a file (which the link cannot hold).
    let source = { text: EXAMPLE, file: null };
    let worker = null;
    let downloadUrl = null;
    let result = null;

    const options = () => Object.fromEntries(OPTIONS.map(({ name, kind }) =>
        [name, kind === 'flag' ? controls[name].checked : controls[name].value.trim()]));
    const setOptions = (values) => {
        for (const { name, kind } of OPTIONS) {
            if (kind === 'flag') controls[name].checked = values[name];
            else {
                controls[name].value = values[name];
                fitToText(controls[name]);
            }
        }
    };
    // A link holds a typed series up to this length; browsers refuse much
    // longer addresses (Chromium's limit is 2 MB).
    const LONGEST_LINK = 1 << 20;
    const writeLink = () => {
        let fragment = writeFragment(source.file ? null : source.text, options());
        linkNote = '';
        if (fragment.length > LONGEST_LINK) {
            fragment = writeFragment(null, options());
            linkNote = 'the series is too long for the link, which holds only the options';
        }
        history.replaceState(null, '', fragment);
    };
    let linkNote = '';

    // Compiled once, as the page opens (module): each replay has an
    // instance of its own, in a worker kept for the next one unless a
    // replay is cut short.
    let busy = false;
    const newWorker = () => {
        const w = new Worker(new URL('replay_worker.js', import.meta.url), { type: 'module' });
        w.addEventListener('message', ({ data }) => {
            if (w !== worker) return;
            if (data.progress !== undefined) {
                $('progress').value = data.progress;
                return;
            }
            busy = false;
            if (data.failed !== undefined) {
                $('progress').hidden = true;
                message.textContent = `the replay could not run: ${data.failed}`;
                body.dataset.state = 'ready';
            } else {
                show(data.done, w.replayName);
            }
        });
        return w;
    };

    function run() {
        if (busy || worker === null) {
            worker?.terminate();
            worker = newWorker();
        }
        busy = true;
        body.dataset.state = 'working';
        $('progress').hidden = false;
        $('progress').value = 0;
        const blob = source.file ?? new Blob([source.text]);
        // Messages name the file as the program would; typed text is its
        // standard input.
        const name = source.file ? source.file.name : '-';
        worker.replayName = name;
        worker.postMessage({ module, source: blob, settings: options(), name });
    }

    function show(done, name) {
        $('progress').hidden = true;
        const total = done.output.reduce((n, part) => n + part.length, 0);
        const output = new Uint8Array(total);
        let at = 0;
        for (const part of done.output) {
            output.set(part, at);
            at += part.length;
        }
        const headerEnd = output.indexOf(10);
        const header = headerEnd < 0 ? '' : utf8.decode(output.subarray(0, headerEnd));
        result = { ...done, output, header, withSeries: header !== '' && header.split(',').length > 3 };

        // The download: exactly the bytes quillfen-replay writes.
        if (downloadUrl) URL.revokeObjectURL(downloadUrl);
        downloadUrl = URL.createObjectURL(new Blob([output], { type: 'text/csv' }));
        const link = $('download');
        link.href = downloadUrl;
        link.download = (source.file ? source.file.name.replace(/\.[^.]*$/, '') : 'series') + '-replay.csv';
        link.hidden = total === 0;
        link.textContent = `Download the output (${total.toLocaleString('en')} bytes, as quillfen-replay writes it)`;

        const lines = [];
        if (linkNote && !source.file) lines.push(linkNote);
        // The warning of percent and the count of empty cells skipped, as the program prints them.
        lines.push(...done.notes);
        if (done.summary) lines.push(done.summary);
        if (done.badLines > 0 && !done.summary) lines.push(done.badLines === 1 ? '1 bad line' : `${done.badLines} bad lines`);
        message.textContent = lines.join('\n');
        const list = $('bad-lines');
        list.replaceChildren(...done.messages.slice(0, BAD_LINES_SHOWN).map((text) => {
            const li = document.createElement('li');
            li.textContent = text;
            return li;
        }));
        if (done.badLines > BAD_LINES_SHOWN) {
            const li = document.createElement('li');
            li.textContent = `… and ${done.badLines - BAD_LINES_SHOWN} more`;
            list.appendChild(li);
        }
        const count = done.rows.count;
        const seriesCount = done.seriesNames.length;
        $('summary').textContent = `${name === '-' ? 'typed series' : name}: ${count.toLocaleString('en')} sample${count === 1 ? '' : 's'}` +
            (seriesCount > 0 ? ` in ${seriesCount.toLocaleString('en')} series` : '') +
            (done.badLines > 0 ? `, ${done.badLines.toLocaleString('en')} bad line${done.badLines === 1 ? '' : 's'}` : '') +
            `, exit status ${done.status}`;

        chooseSeries();
        showTable();
        body.dataset.state = 'ready';
    }

    // The series chooser, when there are more than the picture can tell
    // apart: the series shown, and those whose names hold what is typed in
    // its search box, SERIES_LISTED at most.
    let shownSeries = null;
    // The names chosen, kept for a file opened again with the same series.
    let chosenNames = null;
    function chooseSeries() {
        const names = result.seriesNames;
        $('chooser').hidden = names.length <= SERIES_DRAWN_AT_FIRST;
        shownSeries = names.length <= SERIES_DRAWN_AT_FIRST ? null : new Set(names.slice(0, SERIES_DRAWN_AT_FIRST).keys());
        if (shownSeries !== null && chosenNames !== null) {
            const index = new Map(names.map((name, i) => [name, i]));
            if (chosenNames.every((name) => index.has(name))) shownSeries = new Set(chosenNames.map((n) => index.get(n)));
        }
        $('find-series').value = '';
        listSeries();
        draw();
    }

    function listSeries() {
        if (shownSeries === null) return;
        const names = result.seriesNames;
        const wanted = $('find-series').value;
        const listed = [...shownSeries];
        for (let i = 0; i < names.length && listed.length < SERIES_LISTED; i++) {
            if (!shownSeries.has(i) && names[i].includes(wanted)) listed.push(i);
        }
        $('shown').replaceChildren(...listed.map((i) => {
            const option = document.createElement('option');
            option.value = String(i);
            option.textContent = names[i];
            option.selected = shownSeries.has(i);
            return option;
        }));
        $('chooser-note').textContent = `${shownSeries.size} of ${names.length.toLocaleString('en')} series shown`;
    }

    function draw() {
        const shown = shownSeries === null ? () => true : (s) => shownSeries.has(s);
        const { drawn, undrawn, breaks, circled } = drawPicture(document, $('picture'), result.rows, shown);
        const key = [];
        if (result.withSeries) {
            const listed = [...(shownSeries ?? result.seriesNames.keys())].slice(0, SERIES_DRAWN_AT_FIRST);
            for (const s of listed) key.push([COLOURS[s % COLOURS.length], result.seriesNames[s]]);
            const more = (shownSeries?.size ?? result.seriesNames.length) - listed.length;
            if (more > 0) key.push(['transparent', `and ${more} more`]);
        } else if (drawn > 0) {
            key.push([COLOURS[0], 'level']);
        }
        if (drawn > 0) {
            key.push([COLOURS[0] + '73', `faint: until the next check (x + interval${circled ? ', circled' : ''})`]);
            key.push(['#2a9d8f', 'target level 0.1']);
        }
        // Only where the series has one.
        if (breaks) key.push(['#9aa5b1', 'clear: every series starts anew']);
        // A nan or infinite level or time has no place in the picture.
        if (undrawn > 0) {
            key.push(['transparent', `${undrawn.toLocaleString('en')} sample${undrawn === 1 ? '' : 's'} not drawn: a time or level that is not a finite number`]);
        }
        $('key').replaceChildren(...key.map(([colour, label]) => {
            const span = document.createElement('span');
            const mark = document.createElement('i');
            mark.style.background = colour;
            span.append(mark, label);
            return span;
        }));
    }

    // The rows of the table: those of the series shown, as indexes of rows.
    let tableRows = null;
    // Whether x is a time (Unix seconds, or dates the output repeats), which
    // the table shows in UTC beside x.
    let xIsTime = false;

    // The table: every row of the series shown up to FULL_TABLE_ROWS, beyond
    // that the rows in view.
    function showTable() {
        const { rows } = result;
        if (shownSeries === null) {
            tableRows = null;
        } else {
            const kept = [];
            for (let i = 0; i < rows.count; i++) if (shownSeries.has(rows.series[i])) kept.push(i);
            tableRows = Int32Array.from(kept);
        }
        let lo = Infinity;
        let hi = -Infinity;
        for (let i = 0; i < rows.count; i++) {
            if (rows.x[i] < lo) lo = rows.x[i];
            if (rows.x[i] > hi) hi = rows.x[i];
        }
        const firstX = rows.count > 0 ? fieldsOf(rowText(0), result.withSeries)[result.withSeries ? 1 : 0] : '';
        xIsTime = looksLikeUnixTimes(lo, hi) || /^\d{4}-\d\d-\d\d/.test(firstX ?? '');
        const head = $('head');
        const names = result.header === '' ? ['x', 'y', 'interval'] : fieldsOf(result.header, result.withSeries);
        const shownNames = [...names];
        if (xIsTime) shownNames.splice(result.withSeries ? 2 : 1, 0, 'time (UTC)');
        head.replaceChildren(...['line', ...shownNames].map((name) => {
            const th = document.createElement('th');
            th.textContent = name;
            return th;
        }));
        const count = tableRows === null ? rows.count : tableRows.length;
        const rowsBox = $('rows');
        rowsBox.classList.toggle('virtual', count > FULL_TABLE_ROWS);
        rowsBox.onscroll = null;
        if (count <= FULL_TABLE_ROWS) {
            $('spacer').style.height = '0';
            fillRows(0, count);
            return;
        }
        const scale = Math.min(1, MAX_SCROLL_HEIGHT / (count * ROW_HEIGHT));
        $('spacer').style.height = `${Math.ceil((count + 1) * ROW_HEIGHT * scale)}px`;
        const visible = Math.ceil(rowsBox.clientHeight / ROW_HEIGHT) + 2;
        const update = () => {
            const first = Math.min(count - 1, Math.floor(rowsBox.scrollTop / (ROW_HEIGHT * scale)));
            rowsBox.querySelector('table').style.top = `${rowsBox.scrollTop}px`;
            fillRows(first, Math.min(count, first + visible));
        };
        rowsBox.onscroll = update;
        rowsBox.scrollTop = 0;
        update();
    }

    function rowText(i) {
        const { rows, output } = result;
        const start = rows.offset[i];
        return utf8.decode(output.subarray(start, output.indexOf(10, start)));
    }

    function fillRows(from, to) {
        const { rows, withSeries } = result;
        const trs = [];
        for (let k = from; k < to; k++) {
            const i = tableRows === null ? k : tableRows[k];
            const previous = tableRows === null ? k - 1 : tableRows[k - 1];
            const tr = document.createElement('tr');
            if (k > 0 && rows.epoch[i] !== rows.epoch[previous]) tr.className = 'new-series';
            const fields = fieldsOf(rowText(i), withSeries);
            if (xIsTime) fields.splice(withSeries ? 2 : 1, 0, utcText(rows.x[i]));
            const cells = [String(rows.line[i]), ...fields];
            cells.forEach((text, c) => {
                const td = document.createElement('td');
                td.className = c === 0 ? 'line' : c === cells.length - 1 ? 'interval' : '';
                td.textContent = text;
                tr.appendChild(td);
            });
            trs.push(tr);
        }
        $('results').replaceChildren(...trs);
    }

    function fromFragment() {
        const { text, options: values, error } = readFragment(location.hash);
        if (error) {
            // The page keeps what it had and says what was wrong.
            message.textContent = error;
            body.dataset.state = 'ready';
            return;
        }
        setOptions(values);
        if (text === null && OPTIONS.some(({ name }) => values[name])) {
            // Options for a file yet to be opened.
            message.textContent = 'open or drop a recording to replay with these options';
            body.dataset.state = 'ready';
            return;
        }
        source = { text: text ?? EXAMPLE, file: null };
        input.value = source.text;
        run();
    }

    function openFile(file) {
        source = { text: null, file };
        input.value = '';
        writeLink();
        run();
    }

    input.addEventListener('input', () => {
        source = { text: input.value, file: null };
        fileInput.value = '';
        writeLink();
        run();
    });
    for (const control of Object.values(controls)) {
        control.addEventListener('change', () => {
            writeLink();
            run();
        });
    }
    fileInput.addEventListener('change', () => {
        if (fileInput.files.length > 0) openFile(fileInput.files[0]);
    });
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => body.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        body.classList.remove('dragging');
        if (event.dataTransfer.files.length > 0) openFile(event.dataTransfer.files[0]);
    });
    $('shown').addEventListener('change', () => {
        // Those listed are chosen or not; those not listed stay as they were.
        for (const option of $('shown').options) {
            if (option.selected) shownSeries.add(Number(option.value));
            else shownSeries.delete(Number(option.value));
        }
        $('chooser-note').textContent = `${shownSeries.size} of ${result.seriesNames.length.toLocaleString('en')} series shown`;
        chosenNames = [...shownSeries].map((i) => result.seriesNames[i]);
        draw();
        showTable();
    });
    $('find-series').addEventListener('input', listSeries);
    globalThis.addEventListener('hashchange', fromFragment);
    message.textContent = '';
    fromFragment();
}

if (typeof document !== 'undefined') {
    const shown = (text) => { document.getElementById('message').textContent = text; };
    WebAssembly.compileStreaming(fetch(new URL('quillfen-replay.wasm', import.meta.url))).then(async (module) => {
        await loadOptions(module);
        try {
            start(document, location, history, module);
        } catch (error) {
            shown(`the playground could not start: ${error.message}`);
        }
    }, (error) => shown(`quillfen-replay.wasm could not be loaded: ${error.message}`));
}
