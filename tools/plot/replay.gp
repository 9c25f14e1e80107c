# gnuplot -c replay.gp FORMAT, run by plot-replay in its scratch folder
#
# Draws what plot-replay prepared there (settings.gp, counts.gp and the
# .dat files; the title and names in settings.gp are written so that gnuplot
# reads them as text, whatever they hold) into picture.png or picture.svg
# (FORMAT png or svg): the level of each series in a colour of its own, for
# each call a bar from the sample to the time it asks to be called again
# (x + interval), an arrow where that time is beyond the right edge, levels
# that are not numbers or infinite as markers at the top or bottom edge, and
# the target level 0.1.
if (ARGC < 1) {
    print "usage: gnuplot -c replay.gp png|svg"
    exit status 2
}
if (ARG1 eq "svg") {
    set terminal svg size 1200,700 font "DejaVu Sans,12" noenhanced background rgb "white"
} else {
    set terminal pngcairo size 1200,700 font "DejaVu Sans,12" noenhanced
}
set encoding utf8
set output "picture." . ARG1

# Neighbours always differ; after eight series the colours come round again.
array palette[8] = [0x1d4e89, 0xe07a00, 0x2e8b57, 0xb5179e, 0x8c564b, 0x00a0d0, 0x6a3d9a, 0xc9a227]
colour(s) = palette[int(s) % 8 + 1]
faint(s) = colour(s) + 0x66000000
grey = 0x555555

load "settings.gp"
load "counts.gp"

set title title
set xlabel xlabel
set ylabel "level"
set rmargin 8
set grid xtics ytics lc rgb "#dddddd"
set key below horizontal height 1
set border back
if (left_out > 0) {
    set label 1 sprintf("%d sample%s whose x is not a number or is infinite left out", left_out, left_out > 1 ? "s" : "") \
        at graph 0.01, graph 0.96 tc rgb grey
}

target = 0.1
whole(c) = c == 0 ? 1 : NaN
kind_is(k, want) = k == want ? 1 : NaN

# The plot is put together as text and run with eval, so that a part
# without data is left out instead of warned about. Names and titles stay
# in variables: no text of the data becomes part of a command.
parts = ""
add(part) = parts . (parts eq "" ? "" : ", ") . part
if (bars > cut) {
    parts = add('"bars.dat" using 1:2:($3 * whole($5)):(0):(faint($4)) with vectors nohead lw 2 lc rgb variable notitle')
}
if (cut > 0) {
    parts = add('"bars.dat" using 1:2:($5 == 1 ? $3 : NaN):(0):(faint($4)) with vectors head filled size screen 0.012,25 lw 2 lc rgb variable notitle')
}
if (checks > 0) {
    parts = add('"checks.dat" using 1:2:(colour($3)) with points pt 6 ps 0.9 lc rgb variable notitle')
}
if (levels > 0) {
    parts = add('"levels.dat" using 1:2:(colour($3)) with linespoints pt 7 ps 0.8 lw 2 lc rgb variable notitle')
}
if (not_numbers) {
    parts = add('"edges.dat" using 1:($2 * kind_is($4, 0)):(colour($3)) with points pt 13 ps 1.6 lc rgb variable notitle')
}
if (infinite) {
    parts = add('"edges.dat" using 1:($2 * kind_is($4, 1)):(colour($3)) with points pt 9 ps 1.6 lc rgb variable notitle')
}
if (minus_infinite) {
    parts = add('"edges.dat" using 1:($2 * kind_is($4, -1)):(colour($3)) with points pt 11 ps 1.6 lc rgb variable notitle')
}
parts = add('target with lines dt 2 lw 2 lc rgb "#2a9d8f" notitle')
if (named_series > 0) {
    parts = add('for [i = 1:named_series] keyentry with linespoints pt 7 ps 0.8 lw 2 lc rgb colour(i - 1) title names[i]')
} else {
    parts = add('keyentry with linespoints pt 7 ps 0.8 lw 2 lc rgb colour(0) title sprintf("level: %d series, one colour each, repeating after 8", nseries)')
}
parts = add('keyentry with lines dt 2 lw 2 lc rgb "#2a9d8f" title "target level 0.1"')
parts = add('keyentry with lines lw 2 lc rgb faint(0) title "until the next check"')
if (checks > 0) {
    parts = add('keyentry with points pt 6 ps 0.9 lc rgb grey title "next check (x + interval)"')
}
if (cut > 0) {
    parts = add('keyentry with vectors head filled lw 2 lc rgb grey title "next check beyond the right edge"')
}
if (not_numbers) {
    parts = add('keyentry with points pt 13 ps 1.6 lc rgb grey title "level not a number (top edge)"')
}
if (infinite) {
    parts = add('keyentry with points pt 9 ps 1.6 lc rgb grey title "level infinite (top edge)"')
}
if (minus_infinite) {
    parts = add('keyentry with points pt 11 ps 1.6 lc rgb grey title "level minus infinite (bottom edge)"')
}
eval "plot " . parts
