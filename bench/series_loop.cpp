// The loop behind quillfen.intervals() written in C++ alone, for the Python
// benchmark (bench/python_intervals.py) to hold the package against: the
// same SeriesWindows over the same samples, calling the shipped library's
// add() and clear(), linked as a host links them.
//
// usage: quillfen_series_loop X Y SERIES OUT REPEAT
//   X, Y: float64 arrays, SERIES: int64 codes numbered from 0 (an empty
//   file for one series), all raw in the machine's byte order; OUT gets the
//   float64 results of the last pass. Prints the fastest pass in seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "quillfen.h"
#include "series_windows.h"

namespace {

template <typename T>
bool readArray(const char* path, std::vector<T>& values) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0 || size % static_cast<std::streamoff>(sizeof(T)) != 0) {
        std::fprintf(stderr, "%s: not readable as an array of %zu-byte values\n", path, sizeof(T));
        return false;
    }
    values.resize(static_cast<std::size_t>(size) / sizeof(T));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(values.data()), size)) {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s X Y SERIES OUT REPEAT\n", argv[0]);
        return 2;
    }
    std::vector<double> x, y;
    std::vector<std::int64_t> series;
    if (!readArray(argv[1], x) || !readArray(argv[2], y) || !readArray(argv[3], series)) {
        return 1;
    }
    if (y.size() != x.size() || (!series.empty() && series.size() != x.size())) {
        std::fprintf(stderr, "%s, %s, %s: not of one length\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    const int repeat = std::atoi(argv[5]);
    std::vector<double> out(x.size());
    double best = 1e300;
    for (int pass = 0; pass < repeat; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        quillfen::SeriesWindows windows(&add, &clear);
        for (std::size_t i = 0; i < x.size(); ++i) {
            out[i] = windows.add(series.empty() ? 0 : static_cast<std::size_t>(series[i]), x[i], y[i]);
        }
        windows.clearAll();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = elapsed.count() < best ? elapsed.count() : best;
    }
    std::ofstream result(argv[4], std::ios::binary);
    result.write(reinterpret_cast<const char*>(out.data()),
                 static_cast<std::streamsize>(out.size() * sizeof(double)));
    if (!result.flush()) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[4]);
        return 1;
    }
    std::printf("%.6f\n", best);
    return 0;
}
