# gnuplot -c replay.gp FORMAT EPOCH, run by plot-replay in its scratch folder
#
# Draws what replay.awk wrote there (samples.dat, lines.dat, texts.dat and
# counts.dat, all of them numbers) into picture.png or picture.svg
# (FORMAT png or svg; EPOCH true to read x as Unix seconds): the level of
# each series in a colour of its own, for each call a bar from the sample to
# the time it asks to be called again (x + interval), an arrow where that
# time is beyond the right edge, levels that are not numbers or infinite as
# markers at the top or bottom edge, and the target level 0.1. No text of
# the data is ever read as a command: the title and names arrive as the
# numbers of their bytes.
if (ARGC < 2) {
    print "usage: gnuplot -c replay.gp png|svg true|false"
    exit status 2
}
if (ARG1 eq "svg") {
    set terminal svg size 1200,700 font "DejaVu Sans,12" noenhanced background rgb "white"
    set output "picture.svg"
} else {
    set terminal pngcairo size 1200,700 font "DejaVu Sans,12" noenhanced
    set output "picture.png"
}
set encoding utf8
epoch = ARG2 eq "true"

stats "counts.dat" using (nseries = int($1), named = int($2), left_out = int($3), skipped = int($4), \
                          levels = int($5), not_numbers = int($6), infinite = int($7), minus_infinite = int($8), \
                          dates = int($9), left_by_only = int($10)) nooutput
# x written as dates and times (the replay program repeats them) are Unix seconds.
epoch = epoch || dates
array texts[10]  # 1 the title, 2 the first sample's x as printed, 3... the legend's names
do for [i = 1:10] { texts[i] = "" }
stats "texts.dat" using (texts[$1] = texts[$1] . sprintf("%c", int($2))) nooutput

# The x range: the samples, and the next checks up to three times the
# samples' span beyond the last one (or three times the shortest interval
# for a single time), so that a short series shows its next checks and the
# samples still take a quarter of the width or more.
first_x = 0
shortest = 1e308
stats "samples.dat" using (first_x = $0 == 0 ? $1 : first_x, \
                           shortest = $6 != 0 && $3 > 0 && $3 < shortest ? $3 : shortest, $1) nooutput
xlo = STATS_min
xhi = STATS_max
spread = xhi - xlo
width = spread > 0 ? spread : shortest < 1e308 ? shortest : 1
reach = xhi + 3 * width
# A next check beyond reach is cut: its bar ends at the right edge.
is_cut(x, interval, ok) = ok == 0 || x + interval > reach
# The y range: the levels, 0 and the target level 0.1.
cut = 0
ylo = 0
yhi = levels > 0 ? 0.1 : 1
stats "samples.dat" using (cut = cut + is_cut($1, $3, $6), ylo = $5 == 0 && $2 < ylo ? $2 : ylo, \
                           yhi = $5 == 0 && $2 > yhi ? $2 : yhi, is_cut($1, $3, $6) ? $1 : $1 + $3) nooutput
far = STATS_max
checks = STATS_records - cut
# Large times beside their spread, as Unix times are, are shown from the first sample.
relative = !epoch && first_x != 0 && abs(first_x) >= 10 * width
origin = relative ? first_x : 0
left = xlo - 0.02 * width - origin
right = far + 0.02 * width - origin
if (spread == 0 && shortest == 1e308) {
    left = xlo - 1 - origin
    right = xhi + 1 - origin
}
bottom = ylo
h = yhi > bottom ? yhi - bottom : 1
if (ylo < 0) { bottom = bottom - 0.05 * h }
top = yhi + (not_numbers + infinite > 0 ? 0.1 : 0.05) * h

px(x) = x - origin
edge(kind, y) = kind == 0 ? y : kind == -1 ? bottom : top

# Neighbours always differ; after eight series the colours come round again.
array palette[8] = [0x1d4e89, 0xe07a00, 0x2e8b57, 0xb5179e, 0x8c564b, 0x00a0d0, 0x6a3d9a, 0xc9a227]
colour(s) = palette[int(s) % 8 + 1]
faint(s) = colour(s) + 0x66000000
grey = 0x555555
target = 0.1

set ylabel "level"
set rmargin 8
set grid xtics ytics lc rgb "#dddddd"
set key below horizontal height 1
set border back
set xrange [left:right]
set yrange [bottom:top]
# gnuplot places the ticks at the multiples of a step that gives at most
# eight: 1, 2 or 5 times a power of ten, or for Unix times a step of
# seconds, minutes, hours, days or weeks; beyond that the ticks are on the
# first of every so many months.
span = right - left
nice(raw) = (p = 10 ** floor(log10(raw)), m = raw / p, (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p)
if (epoch) {
    if (xlo < -62135596800 || xhi > 253402300799) {
        print sprintf("plot-replay: --epoch: x from %.17g to %.17g is not a Unix time between the years 1 and 9999", xlo, xhi)
        exit status 3
    }
    set xdata time
    set timefmt "%s"
    array steps[22] = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, \
                       86400, 172800, 345600, 604800, 1209600]
    step = 0
    do for [i = 22:1:-1] { if (span / steps[i] <= 7) { step = steps[i] } }
    if (span < 7) { step = nice(span > 0 ? span / 7 : 1) }
    day = 86400
    if (step == 0) {
        array month_steps[14] = [1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200, 2400, 6000, 12000]
        months = 24000
        do for [i = 14:1:-1] { if (span / (month_steps[i] * 2629746) <= 7) { months = month_steps[i] } }
        set format x (months >= 12 ? "%Y" : "%Y-%m") timedate
        first_of(k) = strptime("%Y-%m-%d", sprintf("%04d-%02d-01", floor(k / 12.0), k - 12 * floor(k / 12.0) + 1))
        k = floor((tm_year(left) * 12 + tm_mon(left)) / (1.0 * months)) * months
        set xtics ()
        while (first_of(k) <= right) {
            if (first_of(k) >= left) { set xtics add (first_of(k)) }
            k = k + months
        }
        set xlabel "time (UTC)"
    } else {
        set xtics step
        if (step >= day) {
            set format x "%Y-%m-%d" timedate
            set xlabel "time (UTC)"
        } else {
            set format x (step >= 60 ? "%H:%M" : step >= 1 ? "%H:%M:%S" : "%H:%M:%.3S") timedate
            # The date once a day, under the first tick of each day.
            n = 11
            do for [k = ceil(left / step) : floor(right / step)] {
                t = k * step
                if (k == ceil(left / step) || floor(t / day) != floor((t - step) / day)) {
                    set label n strftime("%Y-%m-%d", t) at first t, graph 0 center offset 0, -2.3
                    n = n + 1
                }
            }
            set xlabel "time (UTC)" offset 0, -1.2
        }
    }
} else {
    set xtics nice(span / 7)
    set format x "%.10g"
    set xlabel relative ? "time since the first sample, x = " . texts[2] : "time coordinate"
}
# Notes go under the title, where they never cover the data.
notes = ""
if (left_out > 0) {
    notes = notes . sprintf("\n%d sample%s whose x is not a number or is infinite left out", left_out, \
                            left_out > 1 ? "s" : "")
}
if (skipped > 0) {
    notes = notes . sprintf("\n%d bad line%s skipped: the level lines break there", skipped, skipped > 1 ? "s" : "")
}
if (left_by_only > 0) {
    notes = notes . sprintf("\n%d other series not drawn (--only)", left_by_only)
}
set title texts[1] . notes

whole(x, interval, ok) = is_cut(x, interval, ok) ? NaN : interval
to_edge(x, interval, ok) = is_cut(x, interval, ok) ? right - px(x) : NaN
level_of(kind, want, y) = kind == want ? edge(kind, y) : NaN
listed = nseries <= 8 ? nseries : 8
# Each part is drawn only when it has something to draw: an iteration over
# an empty range leaves it out instead of warning about it. A legend entry
# with an empty title is left out; one in an empty iteration would still
# widen the legend.
plot \
    for [_ = 1:(checks > 0)] "samples.dat" using (px($1)):(edge($5, $2)):(whole($1, $3, $6)):(0):(faint($4)) \
        with vectors nohead lw 2 lc rgb variable notitle, \
    for [_ = 1:(cut > 0)] "samples.dat" using (px($1)):(edge($5, $2)):(to_edge($1, $3, $6)):(0):(faint($4)) \
        with vectors head filled size screen 0.012,25 lw 2 lc rgb variable notitle, \
    for [_ = 1:(checks > 0)] "samples.dat" using (px($1) + whole($1, $3, $6)):(edge($5, $2)):(colour($4)) \
        with points pt 6 ps 0.9 lc rgb variable notitle, \
    for [_ = 1:(levels > 0)] "lines.dat" using (px($1)):2:(colour($3)) with lines lw 2 lc rgb variable notitle, \
    for [_ = 1:(levels > 0)] "samples.dat" using (px($1)):(level_of($5, 0, $2)):(colour($4)) \
        with points pt 7 ps 0.8 lc rgb variable notitle, \
    for [_ = 1:not_numbers] "samples.dat" using (px($1)):(level_of($5, 2, $2)):(colour($4)) \
        with points pt 13 ps 1.6 lc rgb variable notitle, \
    for [_ = 1:infinite] "samples.dat" using (px($1)):(level_of($5, 1, $2)):(colour($4)) \
        with points pt 9 ps 1.6 lc rgb variable notitle, \
    for [_ = 1:minus_infinite] "samples.dat" using (px($1)):(level_of($5, -1, $2)):(colour($4)) \
        with points pt 11 ps 1.6 lc rgb variable notitle, \
    target with lines dt 2 lw 2 lc rgb "#2a9d8f" notitle, \
    for [i = 1:listed] keyentry with linespoints pt 7 ps 0.8 lw 2 lc rgb colour(i - 1) title texts[i + 2], \
    keyentry with lines lw 0 lc rgb "white" \
        title (nseries > 8 ? sprintf("and %d more series (their colours repeat)", nseries - 8) : ""), \
    keyentry with lines dt 2 lw 2 lc rgb "#2a9d8f" title "target level 0.1", \
    keyentry with lines lw 2 lc rgb faint(0) title "until the next check", \
    keyentry with points pt 6 ps 0.9 lc rgb grey title (checks > 0 ? "next check (x + interval)" : ""), \
    keyentry with vectors head filled lw 2 lc rgb grey title (cut > 0 ? "next check beyond the right edge" : ""), \
    keyentry with points pt 13 ps 1.6 lc rgb grey title (not_numbers ? "level not a number (top edge)" : ""), \
    keyentry with points pt 9 ps 1.6 lc rgb grey title (infinite ? "level infinite (top edge)" : ""), \
    keyentry with points pt 11 ps 1.6 lc rgb grey title (minus_infinite ? "level minus infinite (bottom edge)" : "")
