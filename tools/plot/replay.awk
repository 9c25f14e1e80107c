# PLOT_REPLAY_TITLE=TITLE PLOT_REPLAY_OUT=FOLDER awk -v epoch=true|false \
#     -v q="'" -f replay.awk OUT OUT OUT
#
# Run by plot-replay on the replay program's output OUT, read three times:
# for the ranges of x and y, then for how far right the checks near the
# last sample reach, then to write, into FOLDER, the files replay.gp reads:
# levels.dat (x, level, series; an empty line between series), bars.dat
# (x, level or edge, length, series, 1 if cut at the right edge), checks.dat
# (next check, level, series), edges.dat (x, edge, series, kind: 0 not a
# number, 1 infinite, -1 minus infinite), settings.gp and counts.gp.
# Exit status 4: no samples; 5: none with an x that is a number; 3: output
# that is not the replay program's, with a message.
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
# A single-quoted gnuplot string, which gnuplot takes as plain text (no
# backslash escapes, no backquote substitution), with each quote joined in
# from the variable sq (a doubled one fails at the start of a string):
# control characters and bytes that are not UTF-8 shown as \xNN; with
# cut, text of more than 40 characters cut short.
function gp_string(s, cut,    n, i, k, c, o, piece, r) {
    n = 0
    for (i = 1; i <= length(s); i += k) {
        k = utf8_length(s, i)
        c = substr(s, i, k ? k : 1)
        o = ord[substr(s, i, 1)]
        if (k == 0 || o < 32 || o == 127) { piece[++n] = sprintf("\\x%02X", o); k = 1 }
        else if (c == q) piece[++n] = q " . sq . " q
        else piece[++n] = c
    }
    if (cut && n > 40) { n = 37; piece[++n] = "..." }
    r = ""
    for (i = 1; i <= n; i++) r = r piece[i]
    return q r q
}
function floor_(v) { return v == int(v) ? v : v < 0 ? int(v) - 1 : int(v) }
function nice_step(raw,    p, m) {  # the next of 1, 2, 5 times a power of ten
    p = 10 ^ floor_(log(raw) / log(10))
    m = raw / p
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p
}
function days_from_civil(y, m, d,    era, yoe, doy, doe) {
    y -= m <= 2
    era = floor_(y / 400)
    yoe = y - era * 400
    doy = int((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1
    doe = yoe * 365 + int(yoe / 4) - int(yoe / 100) + doy
    return era * 146097 + doe - 719468
}
function year_month(days,    z, era, doe, yoe, doy, mp) {  # sets cy, cm
    z = days + 719468
    era = floor_(z / 146097)
    doe = z - era * 146097
    yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
    doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
    mp = int((5 * doy + 2) / 153)
    cm = mp + (mp < 10 ? 3 : -9)
    cy = yoe + era * 400 + (cm <= 2)
}
function add_tick(t) { tick_list = tick_list (tick_list == "" ? "" : ", ") sprintf("%.17g", t) }
# At most 8 ticks from lo to hi, none outside: labels of up to 12
# characters never meet. Unix times get steps of seconds, minutes, hours,
# days or weeks, or ticks on the first of a month or a year.
function make_ticks(lo, hi,    span, n, i, step, steps, months, y, m, t, k) {
    span = hi - lo
    tick_list = ""
    step = 0
    if (epoch == "true") {
        n = split("1 2 5 10 15 30 60 120 300 600 900 1800 3600 7200 10800 21600 43200 86400 172800 345600 604800 1209600", steps, " ")
        for (i = 1; i <= n && step == 0; i++) if (span / steps[i] <= 7) step = steps[i] + 0
        if (step == 0) {
            n = split("1 2 3 6 12 24 60 120 240 600 1200 2400 6000 12000", steps, " ")
            for (i = 1; i <= n && !months; i++) if (span / (steps[i] * 2629746) <= 7) months = steps[i] + 0
            if (!months) months = 24000
            year_month(floor_(lo / 86400))
            k = floor_((cy * 12 + cm - 1) / months) * months
            while (1) {
                y = floor_(k / 12); m = k - y * 12 + 1
                t = days_from_civil(y, m, 1) * 86400
                if (t > hi) break
                if (t >= lo) add_tick(t)
                k += months
            }
            time_format = months >= 12 ? "%Y" : "%Y-%m"
            return
        }
        if (span < 7) step = nice_step(span > 0 ? span / 7 : 1)
        time_format = step >= 86400 ? "%Y-%m-%d" : step >= 60 ? "%H:%M\\n%Y-%m-%d" : \
                      step >= 1 ? "%H:%M:%S\\n%Y-%m-%d" : "%H:%M:%.3S\\n%Y-%m-%d"
    } else {
        step = nice_step(span / 7)
    }
    for (k = floor_(lo / step); k * step <= hi; k++)
        if (k * step >= lo) add_tick(k * step)
}
function settings(    f, width, i, n, bottom_, h, top_) {
    f = out "/settings.gp"
    width = spread > 0 ? spread : (minimum != "" ? minimum : 1)
    relative = epoch != "true" && x0 != 0 && (x0 < 0 ? -x0 : x0) >= 10 * width
    origin = relative ? x0 : 0
    left = xlo - 0.02 * width - origin
    right = (far > xhi ? far : xhi) + 0.02 * width - origin
    if (spread == 0 && minimum == "") { left = xlo - 1 - origin; right = xhi + 1 - origin }
    if (!levels_seen) yhi = 1
    bottom_ = ylo < 0 ? ylo : 0
    h = yhi > bottom_ ? yhi - bottom_ : 1
    if (ylo < 0) bottom_ -= 0.05 * h
    top_ = yhi + (has[2] || has[1] ? 0.1 : 0.05) * h
    top = top_; bottom = bottom_
    make_ticks(left, right)
    print "sq = \"" q "\"" > f
    print "title = " gp_string(ENVIRON["PLOT_REPLAY_TITLE"]) > f
    printf "set xrange [%.17g:%.17g]\nset yrange [%.17g:%.17g]\n", left, right, bottom, top > f
    if (tick_list != "") print "set xtics (" tick_list ")" > f
    if (epoch == "true") {
        printf "set format x \"%s\" timedate\n", time_format > f
        print "xlabel = 'time (UTC)'" > f
    } else {
        print "set format x \"%.10g\"" > f
        print "xlabel = " (relative ? gp_string("time since the first sample, x = " first_x) : "'time coordinate'") > f
    }
    n = series > 8 ? 0 : series
    printf "nseries = %d\nnamed_series = %d\narray names[%d]\n", series, n, (n > 0 ? n : 1) > f
    for (i = 1; i <= n; i++) {
        if (named) print "names[" i "] = " gp_string(column " = " label[i], 1) > f
        else print "names[" i "] = " (series == 1 ? "'level'" : "'series " i "'") > f
    }
    printf "not_numbers = %d\ninfinite = %d\nminus_infinite = %d\nleft_out = %d\n", has[2], has[1], has[-1], left_out > f
}
BEGIN {
    out = ENVIRON["PLOT_REPLAY_OUT"]  # not -v, which would read escapes in it
    for (i = 1; i < 256; i++) ord[sprintf("%c", i)] = i
    samples = 0; series = 0; left_out = 0; named = 0; pass = 0
    has[2] = 0; has[1] = 0; has[-1] = 0; minimum = ""; far = ""
}
{
    line = pending == "" ? $0 : pending "\n" $0
    if (named && FNR > 1 && open_quote(line)) { pending = line; next }
    pending = ""
    sub(/\r$/, "", line)
}
FNR == 1 {
    pass++
    if (line == "x,y,interval") named = 0
    else {
        column = first_field(line)
        if (rest != "x,y,interval") {
            print "plot-replay: the replay program printed the header '" line "', not x,y,interval or NAME,x,y,interval" > "/dev/stderr"
            code = 3; exit
        }
        named = 1
    }
    if (pass == 2) {
        if (samples == 0) { code = 4; exit }
        if (first_x == "") { code = 5; exit }
        spread = xhi - xlo
        near = xhi + (spread > 0 ? 0.1 * spread : minimum)
    }
    if (pass == 3) {
        if (epoch == "true" && (xlo < -62135596800 || xhi > 253402300799)) {
            printf "plot-replay: --epoch: x from %.17g to %.17g is not a Unix time between the years 1 and 9999\n", xlo, xhi > "/dev/stderr"
            code = 3; exit
        }
        settings()
    }
    s = 0; open_series = 0
    next
}
# Series: an empty line ends one, and so does a change of the value of
# the series column.
line == "" { if (open_series) s++; open_series = 0; next }
{
    value = named ? first_field(line) : ""
    r = named ? rest : line
    if (split(r, field, ",") != 3) {
        print "plot-replay: the replay program printed '" line "', not a result" > "/dev/stderr"
        code = 3; exit
    }
    if (open_series && named && value != current) s++
    current = value; open_series = 1
    kx = kind(field[1]); ky = kind(field[2]); ki = kind(field[3])
    x = field[1] + 0; y = field[2] + 0; interval = field[3] + 0
}
pass == 1 {
    samples++
    if (s + 1 > series) { series = s + 1; if (series <= 8) label[series] = value }
    if (kx != 0) { left_out++; next }
    if (first_x == "") { first_x = field[1]; x0 = x; xlo = x; xhi = x; ylo = 0; yhi = 0.1 }
    if (x < xlo) xlo = x
    if (x > xhi) xhi = x
    if (ky == 0) { if (y < ylo) ylo = y; if (y > yhi) yhi = y; levels_seen = 1 } else has[ky] = 1
    if (ki == 0 && interval > 0 && (minimum == "" || interval < minimum)) minimum = interval
    next
}
pass == 2 {
    if (kx == 0 && ki == 0 && x + interval <= near && (far == "" || x + interval > far)) far = x + interval
    next
}
kx == 0 {
    px = x - origin
    if (ky == 0) {
        if (level_series != "" && level_series != s) print "" > (out "/levels.dat")
        printf "%.17g %s %d\n", px, field[2], s > (out "/levels.dat")
        levels++
        level_series = s
        edge = field[2]
    } else {
        edge = sprintf("%.17g", ky == -1 ? bottom : top)
        printf "%.17g %s %d %d\n", px, edge, s, (ky == 2 ? 0 : ky) > (out "/edges.dat")
        edges++
    }
    if (ki != 0 || px + interval > right) {
        printf "%.17g %s %.17g %d 1\n", px, edge, right - px, s > (out "/bars.dat")
        cut++
    } else {
        printf "%.17g %s %s %d 0\n", px, edge, field[3], s > (out "/bars.dat")
        printf "%.17g %s %d\n", px + interval, edge, s > (out "/checks.dat")
        checks++
    }
}
END {
    if (code) exit code
    if (samples == 0) exit 4
    printf "bars = %d\ncut = %d\nchecks = %d\nlevels = %d\n", levels + edges, cut, checks, levels > (out "/counts.gp")
}
