/*
 * Series of add()/clear() calls with the exact result of every add(), shared
 * by the tests of every target. Each series starts on an empty window.
 *
 * Expected results are written in the shortest decimal form that reads back
 * to exactly one double, and the tests compare them bit for bit: a fused
 * multiply-add, an x87 intermediate or a reordered sum changes the bits of
 * the rows marked "last digits".
 */
#ifndef QUILLFEN_ADD_VECTORS_H
#define QUILLFEN_ADD_VECTORS_H

#include <math.h>

enum { QV_END = 0, QV_ADD, QV_ADD_NULL, QV_CLEAR };

typedef struct {
    int op;
    double x;
    double y;
    double expected; /* what add() writes; unused for QV_ADD_NULL and QV_CLEAR */
} QuillfenStep;

typedef struct {
    const char *path; /* what the series exercises */
    QuillfenStep steps[16];
} QuillfenSeries;

/* A signalling NaN, bits 0x7ff4000000000000, which no standard macro gives. */
#define QV_SNAN (__builtin_nans(""))

#define QV_A(x, y, r) \
    { QV_ADD, (x), (y), (r) }
#define QV_NULL(x, y) \
    { QV_ADD_NULL, (x), (y), 0.0 }
#define QV_C \
    { QV_CLEAR, 0.0, 0.0, 0.0 }

static const QuillfenSeries kQuillfenSeries[] = {
    /* A first sample fits no line: the result is the ceiling of its band. */
    {"first sample, level 0.05: lowest band", {QV_A(0, 0.05, 300)}},
    {"first sample, level 0.149: lowest band", {QV_A(0, 0.149, 300)}},
    {"first sample, level 0.15: band edge is inclusive", {QV_A(0, 0.15, 600)}},
    {"first sample, level 0.19", {QV_A(0, 0.19, 600)}},
    {"first sample, level 0.2: band edge", {QV_A(0, 0.2, 1800)}},
    {"first sample, level 0.3", {QV_A(0, 0.3, 1800)}},
    {"first sample, level 0.499", {QV_A(0, 0.499, 1800)}},
    {"first sample, level 0.5: top band edge", {QV_A(0, 0.5, 7200)}},
    {"first sample, level 0.9", {QV_A(0, 0.9, 7200)}},
    {"first sample, NaN level: lowest band", {QV_A(0, NAN, 300)}},
    {"first sample, +inf level: top band", {QV_A(0, INFINITY, 7200)}},
    {"first sample, -inf level: lowest band", {QV_A(0, -INFINITY, 300)}},

    /* Extrapolation of a falling line. */
    {"falling, crossing at 800",
     {QV_A(0, 0.9, 7200), QV_A(100, 0.8, 699.9999999999977), QV_A(200, 0.7, 599.9999999999986)}},
    {"falling fast: the floor of 60 applies", {QV_A(0, 0.5, 7200), QV_A(10, 0.4, 60), QV_A(20, 0.3, 60)}},
    {"last digits: reciprocal of D, oldest x + d - x in that order",
     {QV_A(0, 0.3, 1800), QV_A(10, 0.29, 190.00000000000068), QV_A(20, 0.28, 179.99999999999955)}},
    {"last digits: relative time coordinates away from zero",
     {QV_A(100, 0.35, 1800), QV_A(110, 0.34, 240.00000000000307), QV_A(120, 0.33, 229.99999999999943)}},
    {"level already below 0.1: crossing in the past, floor", {QV_A(0, 0.09, 300), QV_A(10, 0.08, 60)}},
    {"slope decides, not the last step", {QV_A(0, 0.3, 1800), QV_A(10, 0.5, 7200), QV_A(20, 0.4, 1800)}},

    /* Each ceiling bounds a long raw interval. */
    {"top band, raw interval below its ceiling", {QV_A(0, 0.9, 7200), QV_A(1000, 0.8, 6999.9999999999845)}},
    {"top band ceiling", {QV_A(0, 0.6, 7200), QV_A(1000, 0.55, 7200)}},
    {"1800 ceiling", {QV_A(0, 0.3, 1800), QV_A(100, 0.29, 1800)}},
    {"600 ceiling", {QV_A(0, 0.16, 600), QV_A(100, 0.155, 600)}},
    {"300 band, raw interval under the floor", {QV_A(0, 0.14, 300), QV_A(10, 0.13, 60)}},

    /* No line: the slope is 0 and the result is the ceiling. */
    {"rising level", {QV_A(0, 0.3, 1800), QV_A(10, 0.4, 1800), QV_A(20, 0.5, 7200)}},
    {"one shared time coordinate: D is 0", {QV_A(0, 0.9, 7200), QV_A(0, 0.5, 7200), QV_A(0, 0.3, 1800)}},
    {"time coordinates 3e-8 apart: D below the singular limit", {QV_A(0, 0.5, 7200), QV_A(3e-8, NAN, 300)}},
    {"NaN time coordinate held: D is NaN", {QV_A(0, 0.5, 7200), QV_A(NAN, 0.4, 1800), QV_A(20, 0.3, 1800)}},
    {"infinite time coordinate held: D is NaN",
     {QV_A(0, 0.5, 7200), QV_A(INFINITY, 0.4, 1800), QV_A(-INFINITY, 0.3, 1800)}},

    /* Levels that are not finite once a line can be fitted. */
    {"NaN level held: NaN slope, floor while it stays",
     {QV_A(0, 0.5, 7200), QV_A(10, NAN, 60), QV_A(20, 0.3, 60)}},
    {"+inf level, no earlier time coordinate: NaN slope", {QV_A(0, 0.5, 7200), QV_A(10, INFINITY, 60)}},
    {"+inf level with an earlier time coordinate: slope +inf",
     {QV_A(0, 0.5, 7200), QV_A(-10, 0.4, 1800), QV_A(5, INFINITY, 7200)}},
    {"-inf level with an earlier time coordinate",
     {QV_A(0, 0.5, 7200), QV_A(10, 0.4, 60), QV_A(-5, -INFINITY, 300)}},

    /* Subnormal levels count: flushed to zero they would fit a flat line,
     * whether as operands (denormals-are-zero) or as their difference, a
     * subnormal result (flush-to-zero alone). */
    {"subnormal levels falling: slope -1e-311, d overflows to -inf, floor (flushed: 300)",
     {QV_A(0, 3e-310, 300), QV_A(10, 2e-310, 60)}},

    /* Time coordinates that 32-bit x86 returns through st(0) (oldestX()):
     * loading them raises an x87 flag, and traps where the host unmasked it,
     * unless the call masks the x87 exceptions and takes its flags back. */
    {"subnormal time coordinate: the x87 denormal flag on 32-bit x86",
     {QV_A(4.9406564584124654e-324, 0.5, 7200), QV_A(10, 0.4, 60)}},
    {"signalling NaN time coordinate: the x87 invalid flag on 32-bit x86; D is NaN",
     {QV_A(QV_SNAN, 0.5, 7200), QV_A(10, 0.4, 1800), QV_A(20, 0.3, 1800)}},

    /* The window and the series. */
    {"clear mid-series: next sample is a first sample",
     {QV_A(0, 0.9, 7200), QV_A(100, 0.8, 699.9999999999977), QV_C, QV_A(200, 0.7, 7200)}},
    {"null result pointer: sample is still recorded",
     {QV_A(0, 0.9, 7200), QV_NULL(100, 0.8), QV_A(200, 0.7, 599.9999999999986)}},
    {"eleventh sample evicts the first; origin moves to the new oldest",
     {QV_A(0, 0.9, 7200), QV_A(10, 0.60, 60), QV_A(20, 0.59, 60), QV_A(30, 0.58, 60),
      QV_A(40, 0.57, 60.58823529411751), QV_A(50, 0.56, 78.70370370370372), QV_A(60, 0.55, 96.95652173913066),
      QV_A(70, 0.54, 114.63414634146386), QV_A(80, 0.53, 131.2121212121214),
      QV_A(90, 0.52, 146.33802816901454), QV_A(100, 0.51, 409.9999999999976)}},
};

#undef QV_SNAN
#undef QV_A
#undef QV_NULL
#undef QV_C

#endif
