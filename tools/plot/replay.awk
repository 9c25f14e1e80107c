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
#                 not a number, infinite, minus infinite, 1 if x are dates
#                 and times, series left out by PLOT_REPLAY_ONLY
# With PLOT_REPLAY_ONLY (plot-replay's --only NAME[,NAME...]) only those
# series are drawn, in that order of colours; exit status 6 if one of them
# is not in the output (its name goes to standard error), 7 if the output
# has no series column.
# With PLOT_REPLAY_RANGE=1 nothing is written: the END prints the number of
# samples and the least and greatest x. With PLOT_REPLAY_REDUCE="LO HI" (a
# large replay, that range) each series keeps, in each of 600 columns
# of x (two pixels each), only its lowest and highest level, and one bar in every eight
# columns: what the picture's pixels can show, as the page does. The lines
# then go to lines.unsorted, a series' points in order but the series
# mixed: plot-replay sorts them into lines.dat.
# An x that the replay program repeated as an ISO 8601 date and time is
# drawn at its Unix seconds: the program's rule (engine/iso_time.cpp), to
# the precision a picture needs; tests/plot holds the two to each other.
# With PLOT_REPLAY_INPUT (plot-replay's --keep-going) REPLAYED holds the
# replay program's messages too, each after the results of the lines
# before it: they go to standard error, and a bad line's message breaks
# every series' line there.
# Exit status 4: no samples; 5: none with an x that is a number; 3: output
# that is not the replay program's, with a message.
#
# The second form prints TEXT as plot-replay's messages show names.

# Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
function days_from_civil(y, m, d,    era, yoe, doy) {
    y -= m <= 2
    era = int((y >= 0 ? y : y - 399) / 400)
    yoe = y - era * 400
    doy = int((153 * (m > 2 ? m - 3 : m + 9) + 2) / 5) + d - 1
    return era * 146097 + yoe * 365 + int(yoe / 4) - int(yoe / 100) + doy - 719468
}
# An ISO 8601 date and time as the replay program reads it (checked there),
# in Unix seconds: YYYY-MM-DD, then T or a space and hh:mm[:ss[.fff]], and
# Z, +hh:mm, +hhmm or +hh; UTC without a zone.
function iso_seconds(s,    t, rest, zone, sign, z, frac) {
    # Many rows share a time (every tank's sample of one minute).
    if (s in iso_seen) return iso_seen[s]
    t = days_from_civil(substr(s, 1, 4) + 0, substr(s, 6, 2) + 0, substr(s, 9, 2) + 0) * 86400
    rest = substr(s, 12)
    if (rest == "") return iso_seen[s] = t
    zone = 0
    if (match(rest, /[Zz+-]/)) {
        z = substr(rest, RSTART)
        rest = substr(rest, 1, RSTART - 1)
        if (z !~ /^[Zz]/) {
            sign = substr(z, 1, 1) == "-" ? -1 : 1
            gsub(/:/, "", z)
            zone = sign * (substr(z, 2, 2) * 3600 + substr(z, 4, 2) * 60)
        }
    }
    frac = 0
    if (match(rest, /[.,]/)) {
        frac = ("0." substr(rest, RSTART + 1)) + 0
        rest = substr(rest, 1, RSTART - 1)
    }
    return iso_seen[s] = t + substr(rest, 1, 2) * 3600 + substr(rest, 4, 2) * 60 + substr(rest, 7, 2) - zone + frac
}
function is_date(s) {
    return substr(s, 5, 1) == "-" && s ~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]/
}
# A reduced series' column as points of its line, in the order of x; plot-replay
# sorts them by series, each series' in the order written.
function flush_column(k) {
    if (low_x[k] + 0 <= high_x[k] + 0) {
        print low_x[k], low_y[k], k > lines_file
        if (high_x[k] != low_x[k]) print high_x[k], high_y[k], k > lines_file
    } else {
        print high_x[k], high_y[k], k > lines_file
        print low_x[k], low_y[k], k > lines_file
    }
}
function kind(s,    c) {  # 0 a finite number, 1 inf, -1 -inf, 2 not a number
    # Most fields start with a digit: no regular expression for them.
    c = substr(s, 1, 1)
    if (c >= "0" && c <= "9") return 0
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
    dates = 0; only_count = 0; left_by_only = 0
    range_only = ENVIRON["PLOT_REPLAY_RANGE"] == "1"; range_n = 0
    reduce = ENVIRON["PLOT_REPLAY_REDUCE"] != ""
    if (reduce) {
        split(ENVIRON["PLOT_REPLAY_REDUCE"], bounds, " ")
        columns = 600
        column_width = (bounds[2] - bounds[1]) / columns
        if (column_width <= 0) column_width = 1
    }
    if (ENVIRON["PLOT_REPLAY_ONLY"] != "") {
        only_count = split(ENVIRON["PLOT_REPLAY_ONLY"], only_list, ",")
        for (i = 1; i <= only_count; i++) wanted[only_list[i]] = i
    }
    samples_file = out "/samples.dat"
    lines_file = out (reduce ? "/lines.unsorted" : "/lines.dat")
    printf "" > (out "/samples.dat"); printf "" > (out "/lines.dat"); printf "" > (out "/texts.dat")
}
# The range of x alone: the header, clears and messages are no samples.
range_only {
    if (!range_header) { range_header = 1; range_named = $0 != "x,y,interval"; next }
    if ($0 == "" || (merged && message($0))) next
    xt = $0
    if (range_named) { first_field(xt); xt = rest }
    xt = substr(xt, 1, index(xt, ",") - 1)
    if (is_date(xt)) xt = iso_seconds(xt)
    else if (kind(xt) != 0) next
    xv = xt + 0
    if (!range_n++ || xv < range_lo) range_lo = xv
    if (range_n == 1 || xv > range_hi) range_hi = xv
    next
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
    if (substr(line, length(line)) == "\r") line = substr(line, 1, length(line) - 1)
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
        if (only_count) {
            # The chosen series take the colours in the order given.
            if (!(value in wanted)) { if (!(value in unwanted)) { unwanted[value]; left_by_only++ }; next }
            if (!(value in number)) { number[value] = wanted[value] - 1; found++ }
            if (found > series) series = found
        } else if (!(value in number)) {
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
    if (field[1] in iso_text) field[1] = iso_text[field[1]]
    else if (is_date(field[1])) {
        dates = 1
        field[1] = iso_text[field[1]] = sprintf("%.17g", iso_seconds(field[1]))
    }
    if (kind(field[1]) != 0) { left_out++; next }
    if (first_x == "") first_x = field[1]
    ky = kind(field[2])
    finite = kind(field[3]) == 0
    if (reduce) {
        c = int((field[1] - bounds[1]) / column_width)
        if (ky != 0 || !(s in bar_column) || int(c / 8) != bar_column[s]) {
            bar_column[s] = int(c / 8)
            printf "%s %s %s %d %d %d\n", field[1], ky == 0 ? field[2] : 0, finite ? field[3] : 0, s, ky, finite \
                > samples_file
        }
        if (ky != 0) { has[ky] = 1; next }
        # Each series' current column: its lowest and highest level so far.
        y = field[2] + 0
        if (!(s in column_of) || c != column_of[s]) {
            if (s in column_of) flush_column(s)
            column_of[s] = c
            low_x[s] = high_x[s] = field[1]; low_y[s] = high_y[s] = y
        } else if (y < low_y[s]) { low_y[s] = y; low_x[s] = field[1] }
        else if (y > high_y[s]) { high_y[s] = y; high_x[s] = field[1] }
        levels++
        next
    }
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
    if (range_only) { printf "%d %.17g %.17g\n", range_n, range_lo, range_hi; exit 0 }
    # The reduced lines' last columns; plot-replay puts each series' points together.
    if (reduce) for (k in column_of) flush_column(k)
    if (only_count && !named) exit 7
    if (only_count) {
        for (i = 1; i <= only_count; i++)
            if (!(only_list[i] in number)) { print only_list[i] > "/dev/stderr"; exit 6 }
        series = only_count
        for (i = 1; i <= only_count && i <= 8; i++) name[i] = only_list[i]
    }
    if (samples == 0) exit 4
    if (first_x == "") exit 5
    write_text(1, shown(ENVIRON["PLOT_REPLAY_TITLE"]))
    write_text(2, first_x)
    # The legend names the first eight; replay.gp says how many more there are.
    for (i = 1; i <= series && i <= 8; i++)
        write_text(i + 2, named ? shown(column " = " name[i], 1) : series == 1 ? "level" : "series " i)
    if (!levels) print 0, 0, 0 > (out "/lines.dat")
    print series, named, left_out, skipped, levels, has[2], has[1], has[-1], dates, left_by_only \
        > (out "/counts.dat")
}
