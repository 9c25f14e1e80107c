# gnuplot -c replay.gp REPLAY.csv PICTURE.png [TITLE]
#
# Draws quillfen-replay output (x,y,interval with a header line): the level
# over time, for each call a bar from the sample to the time it asks to be
# called again (x + interval), and the target level 0.1.
if (ARGC < 2) {
    print "usage: gnuplot -c replay.gp REPLAY.csv PICTURE.png [TITLE]"
    exit status 2
}
replay = ARG1
title = ARGC >= 3 ? ARG3 : ARG1

set terminal pngcairo size 1200,700 font "DejaVu Sans,12" noenhanced
set output ARG2
set datafile separator comma
set datafile columnheaders

set title title
set xlabel "time coordinate"
set ylabel "level"
set yrange [0:*]
set autoscale xfix
set offsets graph 0.01, graph 0.02, graph 0.05, 0
set grid xtics ytics lc rgb "#dddddd"
set key below horizontal height 1
set border back

target = 0.1

plot replay using 1:2:3:(0) with vectors nohead lw 1.5 lc rgb "#f4a259" title "until the next check", \
     replay using ($1 + $3):2 with points pt 6 ps 0.9 lc rgb "#c8553d" title "next check (x + interval)", \
     replay using 1:2 with linespoints pt 7 ps 0.8 lw 2 lc rgb "#1d4e89" title "level", \
     target with lines dt 2 lw 2 lc rgb "#2a9d8f" title "target level 0.1"
