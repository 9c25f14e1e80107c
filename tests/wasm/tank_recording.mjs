// A generated recording of many tanks in long format, as a historian
// exports it: time,tank,level,status rows of all tanks interleaved by time,
// with CR LF line ends. Each tank drains at its own pace from its own level;
// some names need quotes, a few levels are nan, times repeat across tanks,
// and there is a comment and a bad line on the way.
// Returns { text, lineOfRow }: the file's text, and the line of each row
// that is a sample, in order.
export function generateTanks({ tanks, rows, seed = 1 }) {
    let state = seed >>> 0;
    const random = () => {
        // xorshift32: the same recording on every run.
        state ^= state << 13;
        state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5;
        state >>>= 0;
        return state / 2 ** 32;
    };
    const names = Array.from({ length: tanks }, (_, i) =>
        i % 17 === 3 ? `"north, ${i}"` : i % 11 === 5 ? `"tank ""${i}"""` : `tank-${i}`);
    const level = names.map(() => 0.5 + 0.5 * random());
    const rate = names.map(() => 0.0002 + 0.002 * random());
    const lines = ['# exported readings', 'time,tank,level,status'];
    const lineOfRow = [];
    let time = 1700000000;
    while (lineOfRow.length < rows) {
        time += 30 + Math.floor(10 * random());
        for (let k = 0; k < 8 && lineOfRow.length < rows; k++) {
            const t = Math.floor(random() * tanks);
            level[t] = Math.max(0.02, level[t] - rate[t] * (1 + random()));
            const y = random() < 0.001 ? 'nan' : String(Math.round(level[t] * 1e6) / 1e6);
            lines.push(`${time},${names[t]},${y},ok`);
            lineOfRow.push(lines.length);
            if (lineOfRow.length === Math.floor(rows / 2)) lines.push(`${time},${names[t]},0.5x,ok`);
        }
    }
    return { text: lines.join('\r\n') + '\r\n', lineOfRow };
}
