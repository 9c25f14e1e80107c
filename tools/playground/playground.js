// The playground: a series typed or pasted in the replay program's format,
// replayed through quillfen.wasm as it is typed, shown as a table of every
// sample and its interval and as a picture. A link carries the series in
// its fragment, #csv= and the percent-encoded text.
//
// Reading and printing follow quillfen-replay (tools/replay) for the plain
// two-column format: the same lines are accepted (quoted fields and a
// repeated header included), the same messages given, except that a line of
// more fields is not told of --columns, which the page has not, and every
// number printed in the same shortest form. In a browser the page
// starts itself; Node.js imports the functions below for its tests.

// ---- reading a line --------------------------------------------------------

const MAX_LINE_BYTES = 1 << 20;
const SHOWN_BYTES = 40;
const utf8 = new TextEncoder();

// What std::from_chars reads of a double in the C locale: the longest
// prefix in decimal or exponent form, or nan, inf, infinity in any case,
// with an optional minus.
const NUMBER_PREFIX = /^-?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|[iI][nN][fF](?:[iI][nN][iI][tT][yY])?|[nN][aA][nN](?:\([0-9A-Za-z_]*\))?)/;

function isBlank(c) {
    return c === ' ' || c === '\t' || c === '\r';
}

function trim(text) {
    let start = 0;
    let end = text.length;
    while (start < end && isBlank(text[start])) start++;
    while (end > start && isBlank(text[end - 1])) end--;
    return text.slice(start, end);
}

// Any character beyond ASCII starts a letter, as in время or Füllstand.
function startsLikeAName(text) {
    return /^[A-Za-z_\u0080-\uffff]/.test(text);
}

// A number read from the text: its value, and for a NaN the sign it was
// written with, which a JavaScript NaN does not keep.
function parseNumber(text) {
    if (text === '') return { status: 'empty' };
    let digits = text;
    if (digits[0] === '+') {
        digits = digits.slice(1);
        if (digits === '' || digits[0] === '-' || digits[0] === '+') return { status: 'not a number' };
    }
    const match = NUMBER_PREFIX.exec(digits);
    if (match === null) {
        return { status: startsLikeAName(text) ? 'name' : 'not a number' };
    }
    const prefix = match[0];
    const negative = prefix[0] === '-';
    const body = (negative ? prefix.slice(1) : prefix).toLowerCase();
    let value;
    if (body.startsWith('nan')) {
        value = NaN;
    } else if (body.startsWith('inf')) {
        value = negative ? -Infinity : Infinity;
    } else {
        value = Number(prefix);
        // Beyond the double range either way: from_chars refuses it.
        const mantissa = body.split(/[eE]/)[0];
        if (!Number.isFinite(value) || (value === 0 && /[1-9]/.test(mantissa))) {
            return { status: 'out of range' };
        }
    }
    if (prefix.length !== digits.length) {
        // A title such as nanoseconds or information starts like nan or inf.
        if (startsLikeAName(text)) return { status: 'name' };
        // 0,5 as locales with a decimal comma write it, quoted in the file.
        const rest = digits.slice(prefix.length);
        return { status: /^,[0-9]/.test(rest) ? 'decimal comma' : 'junk' };
    }
    return { status: 'number', value, negativeNaN: Number.isNaN(value) && negative };
}

// What was read, between quotes, with every byte that is not printable
// ASCII written as \xNN, cut after 40 bytes with the length given.
function quoted(text) {
    const bytes = utf8.encode(text);
    let out = "'";
    for (const byte of bytes.subarray(0, SHOWN_BYTES)) {
        out += byte < 0x20 || byte >= 0x7f ? '\\x' + byte.toString(16).padStart(2, '0') : String.fromCharCode(byte);
    }
    out += "'";
    if (bytes.length > SHOWN_BYTES) out += `... (${bytes.length} bytes)`;
    return out;
}

const PROBLEMS = {
    name: ' is not a number',
    'not a number': ' is not a number',
    junk: ' has characters after the number',
    'decimal comma': ' has a decimal comma; numbers take a decimal point',
    'out of range': ' is out of the double range',
};

function describe(status, index, text) {
    const axis = index === 0 ? 'x' : 'y';
    if (status === 'empty') return `${axis} is empty`;
    return `${axis} ${quoted(text)}${PROBLEMS[status]}`;
}

// The fields of a line between commas, as RFC 4180 quotes them ("0.5",
// with "" for a quote inside; only blanks may follow the closing quote):
// { fields } unquoted and, outside quotes, without blanks around them, or
// { error }.
function splitFields(line) {
    const fields = [];
    let pos = 0;
    for (;;) {
        while (pos < line.length && (line[pos] === ' ' || line[pos] === '\t')) pos++;
        if (line[pos] === '"') {
            const open = pos++;
            let value = '';
            let closed = -1;
            for (let i = pos; i < line.length; i++) {
                if (line[i] !== '"') {
                    value += line[i];
                } else if (line[i + 1] === '"') {
                    value += '"';
                    i++;
                } else {
                    closed = i;
                    break;
                }
            }
            if (closed < 0) {
                return { error: `field ${fields.length + 1} opens a quote that is not closed: ${quoted(line.slice(open))}` };
            }
            pos = closed + 1;
            while (pos < line.length && (line[pos] === ' ' || line[pos] === '\t')) pos++;
            if (pos < line.length && line[pos] !== ',') {
                return {
                    error: `field ${fields.length + 1} has characters after its closing quote: ${quoted(line.slice(open))}`,
                };
            }
            fields.push(value);
        } else {
            const next = line.indexOf(',', pos);
            const stop = next < 0 ? line.length : next;
            fields.push(trim(line.slice(pos, stop)));
            pos = stop;
        }
        if (pos >= line.length) return { fields };
        pos++;  // past the comma
    }
}

function sameFields(a, b) {
    return a !== undefined && a.length === b.length && a.every((field, i) => field === b[i]);
}

// One line without its line break: { kind: 'skip' | 'clear' | 'sample' |
// 'names' | 'error', x, y, message }.
export function parseLine(line) {
    if (line.endsWith('\r')) line = line.slice(0, -1);
    const content = trim(line);
    if (content === '' || content[0] === '#') return { kind: 'skip' };
    if (content === 'clear') return { kind: 'clear' };
    const { fields, error } = splitFields(content);
    if (error !== undefined) return { kind: 'error', message: error };
    if (fields.length !== 2) {
        const count = fields.length === 1 ? 'one' : String(fields.length);
        return { kind: 'error', message: `expected two fields x,y, found ${count}: ${quoted(content)}` };
    }
    // Blanks inside quotes, as in " 0.5 ", do not matter to a number.
    const texts = fields.map(trim);
    const numbers = texts.map(parseNumber);
    if (numbers[0].status === 'name' && numbers[1].status === 'name') {
        return { kind: 'names', message: describe('name', 0, texts[0]) };
    }
    for (let i = 0; i < 2; i++) {
        if (numbers[i].status !== 'number') {
            return { kind: 'error', message: describe(numbers[i].status, i, texts[i]) };
        }
    }
    return { kind: 'sample', x: numbers[0], y: numbers[1] };
}

// ---- printing a number -----------------------------------------------------

// The shortest text that reads back to the same double, laid out as
// std::to_chars lays it out: plain digits or the exponent form (two digits
// at least, with its sign), whichever is shorter, plain digits on a tie.
// Both have the same length whatever digits a whole number shows.
export function shortest(value, negativeNaN = false) {
    if (Number.isNaN(value)) return negativeNaN ? '-nan' : 'nan';
    if (value === Infinity) return 'inf';
    if (value === -Infinity) return '-inf';
    if (value === 0) return Object.is(value, -0) ? '-0' : '0';
    const sign = value < 0 ? '-' : '';
    // toExponential() without digits gives the shortest digits that round trip.
    const [mantissa, exponentText] = Math.abs(value).toExponential().split('e');
    const digits = mantissa.replace('.', '');
    const exponent = Number(exponentText);
    const scientific =
        (digits.length > 1 ? `${digits[0]}.${digits.slice(1)}` : digits) +
        `e${exponent < 0 ? '-' : '+'}${String(Math.abs(exponent)).padStart(2, '0')}`;
    let fixed;
    if (exponent < 0) {
        fixed = `0.${'0'.repeat(-exponent - 1)}${digits}`;
    } else if (exponent + 1 >= digits.length) {
        // A whole number: plain digits are its exact value, as printf's %f
        // gives it (1234567890123456768, not ...800).
        fixed = BigInt(Math.abs(value)).toString();
    } else {
        fixed = `${digits.slice(0, exponent + 1)}.${digits.slice(exponent + 1)}`;
    }
    return sign + (fixed.length <= scientific.length ? fixed : scientific);
}

// ---- replaying a text ------------------------------------------------------

// The lines of a text as the replay program splits them: LF, CR LF or a
// lone CR ends a line.
function splitLines(text) {
    const lines = text.split(/\r\n|\n|\r/);
    if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
    return lines;
}

// Replays text through a window ({ add(x, y), clear() }, cleared first):
// { rows: [{ line, x, y, interval, xText, yText, intervalText, series }],
// error: 'line N: ...' or null }. Rows up to a bad line are kept; series
// counts the clear lines before a row.
export function replay(text, window) {
    window.clear();
    const rows = [];
    let series = 0;
    let seenContent = false;
    // The first line's fields if it was a header: a line of the same fields,
    // quoted or not, is one again.
    let header = null;
    const lines = splitLines(text);
    for (let i = 0; i < lines.length; i++) {
        const number = i + 1;
        let line = lines[i];
        if (utf8.encode(line).length > MAX_LINE_BYTES) {
            return { rows, error: `line ${number}: line longer than ${MAX_LINE_BYTES} bytes` };
        }
        // Files saved by spreadsheet programs often begin with a byte order mark.
        if (number === 1 && line.startsWith('\ufeff')) line = line.slice(1);
        // Recordings joined with cat: the next one's header, maybe with its mark.
        if (header !== null && sameFields(splitFields(trim(line.startsWith('\ufeff') ? line.slice(1) : line)).fields, header)) {
            window.clear();
            if (rows.length > 0 && rows[rows.length - 1].series === series) series++;
            continue;
        }
        const parsed = parseLine(line);
        if (parsed.kind === 'skip') continue;
        const first = !seenContent;
        seenContent = true;
        if (parsed.kind === 'clear') {
            window.clear();
            if (rows.length > 0 && rows[rows.length - 1].series === series) series++;
        } else if (parsed.kind === 'sample') {
            const interval = window.add(parsed.x.value, parsed.y.value);
            rows.push({
                line: number,
                x: parsed.x.value,
                y: parsed.y.value,
                interval,
                xText: shortest(parsed.x.value, parsed.x.negativeNaN),
                yText: shortest(parsed.y.value, parsed.y.negativeNaN),
                intervalText: shortest(interval),
                series,
            });
        } else if (parsed.kind === 'names' && first) {
            header = splitFields(trim(line)).fields;  // a header such as time,level
            continue;
        } else {
            return { rows, error: `line ${number}: ${parsed.message}` };
        }
    }
    return { rows, error: null };
}

// ---- the link --------------------------------------------------------------

// The series a fragment carries: { text } or { error }; an empty fragment
// carries none ({ text: null }).
export function readFragment(hash) {
    const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
    if (fragment === '') return { text: null };
    if (!fragment.startsWith('csv=')) {
        return { error: `the link's series cannot be read: it should start with #csv=, not #${fragment.slice(0, 20)}` };
    }
    try {
        return { text: decodeURIComponent(fragment.slice(4)) };
    } catch {
        return { error: "the link's series cannot be read: its percent-encoding is broken (a % not followed by a character's code)" };
    }
}

export function writeFragment(text) {
    return '#csv=' + encodeURIComponent(text);
}

// ---- the window ------------------------------------------------------------

export async function loadWindow(bytes) {
    const { instance } = await WebAssembly.instantiate(bytes, {});
    const { add, clear, malloc, memory } = instance.exports;
    const result = malloc(8);
    return {
        add(x, y) {
            add(x, y, result);
            return new DataView(memory.buffer).getFloat64(result, true);
        },
        clear() {
            clear();
        },
    };
}

// ---- the picture -----------------------------------------------------------

const SVG = 'http://www.w3.org/2000/svg';
const TARGET = 0.1;

function element(document, name, attributes, text) {
    const node = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
    if (text !== undefined) node.textContent = text;
    return node;
}

// The level over time, a bar from each sample to its next check
// (x + interval) ending in a circle, the target level and, where a clear
// starts a new series, a break in the line and a dotted mark.
export function drawPicture(document, svg, rows) {
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    const width = 900;
    const height = 360;
    const margin = { left: 56, right: 16, top: 12, bottom: 40 };
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    const drawn = rows.filter((r) => Number.isFinite(r.x) && Number.isFinite(r.y));
    if (drawn.length === 0) {
        svg.appendChild(element(document, 'text', { x: width / 2, y: height / 2, 'text-anchor': 'middle' },
                                'no sample with a finite time and level to draw'));
        return;
    }
    // Loops, not Math.min(...): a long series would overflow the call's arguments.
    let [x0, x1, y0, y1] = [Infinity, -Infinity, 0, TARGET];
    for (const r of drawn) {
        for (const t of [r.x, r.x + r.interval]) {
            if (Number.isFinite(t)) [x0, x1] = [Math.min(x0, t), Math.max(x1, t)];
        }
        [y0, y1] = [Math.min(y0, r.y), Math.max(y1, r.y)];
    }
    if (x0 === x1) [x0, x1] = [x0 - 1, x1 + 1];
    // The level labels are the extremes in full, up to 17 digits and more:
    // the margin grows with the longer one (about 7.5 units a character of
    // the 12px font), so none is cut at the left edge.
    const yLabels = [y0, y1].map(shortest);
    margin.left = Math.max(margin.left, 10 + Math.ceil(7.5 * Math.max(yLabels[0].length, yLabels[1].length)));
    const sx = (x) => margin.left + ((x - x0) / (x1 - x0)) * (width - margin.left - margin.right);
    const sy = (y) => height - margin.bottom - ((y - y0) / (y1 - y0)) * (height - margin.top - margin.bottom);
    const f = (v) => v.toFixed(1);

    svg.appendChild(element(document, 'rect', { x: margin.left, y: margin.top, width: width - margin.left - margin.right,
                                                height: height - margin.top - margin.bottom, class: 'frame' }));
    for (const [value, anchor, px, py] of [[x0, 'start', sx(x0), height - 18], [x1, 'end', sx(x1), height - 18]]) {
        svg.appendChild(element(document, 'text', { x: f(px), y: py, 'text-anchor': anchor }, shortest(value)));
    }
    [y0, y1].forEach((value, i) => {
        svg.appendChild(element(document, 'text', { x: margin.left - 6, y: f(sy(value) + 4), 'text-anchor': 'end' },
                                yLabels[i]));
    });
    svg.appendChild(element(document, 'text', { x: width / 2, y: height - 4, 'text-anchor': 'middle' }, 'time coordinate'));

    svg.appendChild(element(document, 'line', { x1: f(sx(x0)), x2: f(sx(x1)), y1: f(sy(TARGET)), y2: f(sy(TARGET)),
                                                class: 'target' }));
    svg.appendChild(element(document, 'text', { x: f(sx(x0) + 4), y: f(sy(TARGET) - 4), 'text-anchor': 'start',
                                                class: 'target-label' }, 'target level 0.1'));

    let previous = null;
    let path = '';
    for (const row of drawn) {
        const [px, py] = [sx(row.x), sy(row.y)];
        if (previous !== null && previous.series !== row.series) {
            // A new series: the line breaks, and a dotted mark shows where.
            const bx = (sx(previous.x) + px) / 2;
            svg.appendChild(element(document, 'line', { x1: f(bx), x2: f(bx), y1: margin.top, y2: height - margin.bottom,
                                                        class: 'clear' }));
        }
        path += `${previous === null || previous.series !== row.series ? 'M' : 'L'}${f(px)},${f(py)}`;
        if (Number.isFinite(row.x + row.interval)) {
            const nx = sx(row.x + row.interval);
            svg.appendChild(element(document, 'line', { x1: f(px), x2: f(nx), y1: f(py), y2: f(py), class: 'wait' }));
            svg.appendChild(element(document, 'circle', { cx: f(nx), cy: f(py), r: 3.5, class: 'next' },
                                    undefined));
        }
        previous = row;
    }
    svg.appendChild(element(document, 'path', { d: path, class: 'level' }));
    for (const row of drawn) {
        const dot = element(document, 'circle', { cx: f(sx(row.x)), cy: f(sy(row.y)), r: 3, class: 'sample' });
        dot.appendChild(element(document, 'title', {}, `line ${row.line}: ${row.xText},${row.yText} → ${row.intervalText}`));
        svg.appendChild(dot);
    }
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

async function start(document, location, history) {
    const input = document.getElementById('series');
    const body = document.getElementById('results');
    const message = document.getElementById('message');
    const summary = document.getElementById('summary');
    const picture = document.getElementById('picture');
    const response = await fetch(new URL('quillfen.wasm', import.meta.url));
    if (!response.ok) {
        message.textContent = `quillfen.wasm could not be loaded: ${response.status} ${response.statusText}`;
        return;
    }
    const window = await loadWindow(await response.arrayBuffer());

    function show(text) {
        const { rows, error } = replay(text, window);
        body.replaceChildren();
        let series = 0;
        for (const row of rows) {
            const tr = document.createElement('tr');
            if (row.series !== series) {
                tr.className = 'new-series';
                series = row.series;
            }
            for (const [name, cell] of [['line', String(row.line)], ['x', row.xText], ['y', row.yText],
                                        ['interval', row.intervalText]]) {
                const td = document.createElement('td');
                td.className = name;
                td.textContent = cell;
                tr.appendChild(td);
            }
            body.appendChild(tr);
        }
        message.textContent = error ?? '';
        summary.textContent = `${rows.length} sample${rows.length === 1 ? '' : 's'}` +
                              (error ? ', then a bad line' : '');
        drawPicture(document, picture, rows);
    }

    function fromFragment() {
        const { text, error } = readFragment(location.hash);
        if (error) {
            // The text box keeps what it had; the page says what was wrong.
            show(input.value);
            message.textContent = error;
            return;
        }
        input.value = text ?? EXAMPLE;
        show(input.value);
    }

    input.addEventListener('input', () => {
        // The link always holds what is typed, so a reload loses nothing.
        history.replaceState(null, '', writeFragment(input.value));
        show(input.value);
    });
    globalThis.addEventListener('hashchange', fromFragment);
    fromFragment();
    document.body.dataset.ready = 'true';
}

if (typeof document !== 'undefined') {
    start(document, location, history).catch((error) => {
        document.getElementById('message').textContent = `the playground could not start: ${error.message}`;
    });
}
