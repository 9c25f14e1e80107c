/* The floor of any front end's intervals(): the library's own add() and
 * clear() called from C over samples laid out series after series, a clear()
 * where the series changes and one add() a sample, nothing else. The Python
 * and npm benchmarks (bench/python_intervals.py, bench/wasm_intervals.mjs)
 * hold their packages against it.
 *
 * usage: quillfen_add_loop X Y SERIES OUT REPEAT
 *   X, Y: float64 arrays; SERIES: int64 series numbers, those of one series
 *   together (an empty file for one series); all raw in the machine's byte
 *   order. OUT gets the float64 results of the last pass. Prints the fastest
 *   pass in seconds. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "quillfen.h"

/* The file's bytes as count values of size bytes each, or NULL with a message. */
static void *read_array(const char *path, size_t size, size_t *count) {
    FILE *f = fopen(path, "rb");
    long bytes = -1;
    void *values = NULL;
    if (f != NULL && fseek(f, 0, SEEK_END) == 0) {
        bytes = ftell(f);
    }
    if (bytes < 0 || (size_t)bytes % size != 0 || fseek(f, 0, SEEK_SET) != 0) {
        fprintf(stderr, "%s: not readable as an array of %zu-byte values\n", path, size);
    } else if ((values = malloc((size_t)bytes + 1)) == NULL ||
               fread(values, 1, (size_t)bytes, f) != (size_t)bytes) {
        fprintf(stderr, "%s: cannot be read\n", path);
        free(values);
        values = NULL;
    }
    if (f != NULL) {
        fclose(f);
    }
    *count = (size_t)bytes / size;
    return values;
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

int main(int argc, char **argv) {
    size_t n = 0, ny = 0, ns = 0;
    double *x, *y, *out;
    int64_t *series;
    double best = 1e300;
    int pass, repeat;
    FILE *result;
    if (argc != 6) {
        fprintf(stderr, "usage: %s X Y SERIES OUT REPEAT\n", argv[0]);
        return 2;
    }
    x = read_array(argv[1], sizeof(double), &n);
    y = read_array(argv[2], sizeof(double), &ny);
    series = read_array(argv[3], sizeof(int64_t), &ns);
    out = malloc(n * sizeof(double) + 1);
    if (x == NULL || y == NULL || series == NULL || out == NULL) {
        return 1;
    }
    if (ny != n || (ns != 0 && ns != n)) {
        fprintf(stderr, "%s, %s, %s: not of one length\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    repeat = atoi(argv[5]);
    for (pass = 0; pass < repeat; ++pass) {
        const double start = now();
        double elapsed;
        size_t i;
        clear();
        for (i = 0; i < n; ++i) {
            if (ns != 0 && i > 0 && series[i] != series[i - 1]) {
                clear();
            }
            add(x[i], y[i], &out[i]);
        }
        clear();
        elapsed = now() - start;
        best = elapsed < best ? elapsed : best;
    }
    result = fopen(argv[4], "wb");
    if (result == NULL || fwrite(out, sizeof(double), n, result) != n || fclose(result) != 0) {
        fprintf(stderr, "%s: cannot be written\n", argv[4]);
        return 1;
    }
    printf("%.6f\n", best);
    return 0;
}
