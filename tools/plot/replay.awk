# PLOT_REPLAY_OUT=FOLDER PLOT_REPLAY_TITLE=TITLE [PLOT_REPLAY_INPUT=NAME] \
#     LC_ALL=C awk -f replay.awk REPLAYED
# PLOT_REPLAY_TEXT=TEXT LC_ALL=C awk -f replay.awk </dev/null
#
# The first form is run by plot-replay on what the replay program printed:
# it splits each line into its fields, gives each series its number and
# writes, into FOLDER, only numbers for replay.gp to read:
#   samples.dat   x, level (0 where it is not a finite number), interval
#                 (0 where it is not one), series, kind of the level (0 a
#                 number, 2 not a number, 1 infinite, -1 minus infinite),
#                 1 if the interval is a number
#   lines.dat     x, level, series: the level lines, each run of a series'
#                 samples between other series' rows a block of its own
#                 that starts at that series' sample before, so that a
#                 series' line joins its samples across the others' rows;
#                 never empty, as gnuplot reads it even to draw nothing
#   texts.dat     text number, byte: the title (1), the first sample's x
#                 (2), the legend's names (3...), one byte a line
#   counts.dat    series, named, x not a number, lines skipped, levels,
#                 not a number, infinite, minus infinite
# With PLOT_REPLAY_INPUT (plot-replay's --keep-going) REPLAYED holds the
# replay program's messages too, each after the results of the lines
# before it: they go to standard error, and a bad line's message breaks
# every series' line there.
# Exit status 4: no samples; 5: none with an x that is a number; 3: output
# that is not the replay program's, with a message.
#
# The second form prints TEXT as plot-replay's messages show names.

function kind(s) {  # 0 a finite number, 1 inf, -1 -inf, 2 not a number
    s = tolower(s)
    if (s ~ /^[-+]?nan/) return 2
    if (s ~ /^[-+]?inf/) return s ~ /^-/ ? -1 : 1
    return 0
}
# The first field of a line as CSV quotes it; the rest of the line after
# its comma goes to the global "rest".
function first_field(line,    i, c, v) {
    if (substr(line, 1, 1) != "\"") {
        i = index(line, ",")
        rest = i ? substr(line, i + 1) : ""
        return i ? substr(line, 1, i - 1) : line
    }
    v = ""
    for (i = 2; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "\"") {
            if (substr(line, i + 1, 1) == "\"") { v = v "\""; i++; continue }
            rest = substr(line, i + 2)
            return v
        }
        v = v c
    }
    rest = ""
    return v
}
function open_quote(line) {  # a quoted first field not closed on this line
    return substr(line, 1, 1) == "\"" && gsub(/"/, "\"", line) % 2 == 1
}
# The length of the UTF-8 sequence that starts at byte i of s, or 0 if
# none does there (a stray or overlong byte, a surrogate, U+FFFE or U+FFFF,
# which XML refuses, a sequence cut short).
function utf8_length(s, i,    o, n, k, lo, hi, b) {
    o = ord[substr(s, i, 1)]
    if (o < 128) return 1
    if (o >= 194 && o <= 223) n = 2
    else if (o >= 224 && o <= 239) n = 3
    else if (o >= 240 && o <= 244) n = 4
    else return 0
    for (k = 1; k < n; k++) {
        lo = 128; hi = 191
        if (k == 1) {
            if (o == 224) lo = 160
            else if (o == 237) hi = 159
            else if (o == 240) lo = 144
            else if (o == 244) hi = 143
        }
        b = ord[substr(s, i + k, 1)]
        if (b < lo || b > hi) return 0
    }
    if (o == 239 && ord[substr(s, i + 1, 1)] == 191 && ord[substr(s, i + 2, 1)] >= 190) return 0
    return n
}
# Text as a person is shown it, in a message or the picture: UTF-8 as it
# is, control characters and bytes that are not UTF-8 as \xNN, as the
# replay program writes them; with cut, more than 40 characters cut short.
function shown(s, cut,    n, i, k, o, piece, r) {
    n = 0
    for (i = 1; i <= length(s); i += k) {
        k = utf8_length(s, i)
        o = ord[substr(s, i, 1)]
        if (k == 0 || o < 32 || o == 127) { piece[++n] = sprintf("\\x%02x", o); k = 1 }
        else piece[++n] = substr(s, i, k)
    }
    if (cut && n > 40) { n = 37; piece[++n] = "..." }
    r = ""
    for (i = 1; i <= n; i++) r = r piece[i]
    return r
}
# gnuplot's data reader takes quotes, blanks and # as syntax, so a text
# reaches it as its bytes' numbers.
function write_text(number, s,    i) {
    for (i = 1; i <= length(s); i++) print number, ord[substr(s, i, 1)] > (out "/texts.dat")
}
function break_lines() {  # no series' line joins its next sample to the last
    split("", last_x)
    split("", last_y)
    run_open = 0
}
# 1 for a message of the replay program's own, 2 for one of a bad line, 0
# for a result (which ends in three numbers, whatever its series' name).
function message(l) {
    if (l ~ /,[-+]?[0-9.eEnaif+-]+,[-+]?[0-9.eEnaif+-]+,[-+]?[0-9.eEnaif+-]+\r?$/) return 0
    if (index(l, "quillfen-replay: ") == 1) return 1
    return index(l, input ":") == 1 && substr(l, length(input) + 2) ~ /^[0-9]+: / ? 2 : 0
}
function refuse(what) {
    print "plot-replay: the replay program printed " what > "/dev/stderr"
    code = 3
    exit
}
BEGIN {
    for (i = 1; i < 256; i++) ord[sprintf("%c", i)] = i
    if ("PLOT_REPLAY_TEXT" in ENVIRON) { print shown(ENVIRON["PLOT_REPLAY_TEXT"]); text_only = 1; exit }
    out = ENVIRON["PLOT_REPLAY_OUT"]  # not -v, which would read escapes in it
    merged = "PLOT_REPLAY_INPUT" in ENVIRON
    input = ENVIRON["PLOT_REPLAY_INPUT"]
    samples = 0; series = 0; s = 0; open_series = 0; header = 0; named = 0
    left_out = 0; skipped = 0; levels = 0; has[2] = 0; has[1] = 0; has[-1] = 0; run_open = 0
    first_x = ""
    printf "" > (out "/samples.dat"); printf "" > (out "/lines.dat"); printf "" > (out "/texts.dat")
}
# The replay program's messages, between whole lines of its results.
merged && pending == "" && (m = message($0)) {
    print > "/dev/stderr"
    if (m == 2) { skipped++; break_lines() }
    next
}
{
    line = pending == "" ? $0 : pending "\n" $0
    if (open_quote(line)) { pending = line; next }
    pending = ""
    sub(/\r$/, "", line)
}
!header {
    header = 1
    if (line != "x,y,interval") {
        column = first_field(line)
        if (rest != "x,y,interval")
            refuse("the header '" shown(line, 1) "', not x,y,interval or NAME,x,y,interval")
        named = 1
    }
    next
}
# Every series is cleared here. Without a series column each clear starts
# a series of its own colour; with one, a value keeps its colour throughout.
line == "" {
    break_lines()
    if (!named && open_series) { s++; open_series = 0 }
    next
}
{
    if (named) {
        value = first_field(line)
        if (!(value in number)) {
            number[value] = series++
            if (series <= 8) name[series] = value
        }
        s = number[value]
        line = rest
    } else {
        series = s + 1
        open_series = 1
    }
    if (split(line, field, ",") != 3) refuse("'" shown(line, 1) "', not a result")
    samples++
    if (kind(field[1]) != 0) { left_out++; next }
    if (first_x == "") first_x = field[1]
    ky = kind(field[2])
    finite = kind(field[3]) == 0
    printf "%s %s %s %d %d %d\n", field[1], ky == 0 ? field[2] : 0, finite ? field[3] : 0, s, ky, finite \
        > (out "/samples.dat")
    if (ky != 0) { has[ky] = 1; next }
    if (!run_open || run != s) {
        if (levels) print "" > (out "/lines.dat")
        if (s in last_x) print last_x[s], last_y[s], s > (out "/lines.dat")
        run = s; run_open = 1
    }
    print field[1], field[2], s > (out "/lines.dat")
    levels++
    last_x[s] = field[1]; last_y[s] = field[2]
}
END {
    if (text_only) exit 0
    if (code) exit code
    if (samples == 0) exit 4
    if (first_x == "") exit 5
    write_text(1, shown(ENVIRON["PLOT_REPLAY_TITLE"]))
    write_text(2, first_x)
    if (series <= 8)
        for (i = 1; i <= series; i++)
            write_text(i + 2, named ? shown(column " = " name[i], 1) : series == 1 ? "level" : "series " i)
    if (!levels) print 0, 0, 0 > (out "/lines.dat")
    print series, named, left_out, skipped, levels, has[2], has[1], has[-1] > (out "/counts.dat")
}
