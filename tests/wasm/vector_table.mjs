// The shared vector table as text (tests/vectors/export_vectors.c writes
// it): each double as the 16 hex digits of its bits, most significant
// first. Read into its series, each with its steps and their line numbers.
import { readFileSync } from 'node:fs';

const scratch = new DataView(new ArrayBuffer(8));

export function fromBits(hex) {
    scratch.setBigUint64(0, BigInt('0x' + hex));
    return scratch.getFloat64(0);
}

export function bitsOf(value) {
    scratch.setFloat64(0, value);
    return scratch.getBigUint64(0).toString(16).padStart(16, '0');
}

export function readTable(file) {
    const series = [];
    readFileSync(file, 'utf8').split('\n').forEach((text, index) => {
        const line = index + 1;
        const [op, x, y, expected] = text.split(' ');
        if (op === 'series') {
            series.push({ title: text.slice('series '.length), steps: [] });
        } else if (op === 'add' || op === 'null') {
            series.at(-1).steps.push({ op, line, x, y, expected });
        } else if (op === 'clear') {
            series.at(-1).steps.push({ op, line });
        } else if (text !== '') {
            throw new Error(`${file}:${line}: not a step of the table: ${JSON.stringify(text)}`);
        }
    });
    return series;
}
