/*
 * Each series' last nine samples sit in a ring. add() replays that ring into the library's window
 * when the series changes, then records the new sample. current_ has to match what the window
 * holds, or a needed replay is skipped.
 */
#include "series_windows.h"

namespace quillfen {

double SeriesWindows::add(std::size_t series, double x, double y) {
    if (series >= recent_.size()) {
        recent_.resize(series + 1);
    }
    Recent& r = recent_[series];
    if (r.held != 0) {
        // Newest level: slot held - 1 while filling, then the slot before oldest, so oldest 0
        // gives 8.
        const double previous = r.y[r.held < kKept ? r.held - 1 : (r.oldest + kKept - 1) % kKept];
        if (y - previous > riseLimit_) {
            clear(series);
        }
    }
    if (series != current_) {
        clear_();
        for (int i = 0; i < r.held; ++i) {
            const int slot = (r.oldest + i) % kKept;
            add_(r.x[slot], r.y[slot], nullptr);
        }
        current_ = series;
    }
    double interval = 0.0;
    add_(x, y, &interval);
    if (r.held < kKept) {
        r.x[r.held] = x;
        r.y[r.held] = y;
        ++r.held;
    } else {
        r.x[r.oldest] = x;
        r.y[r.oldest] = y;
        r.oldest = static_cast<std::uint8_t>((r.oldest + 1) % kKept);
    }
    return interval;
}

void SeriesWindows::clear(std::size_t series) {
    if (series < recent_.size()) {
        recent_[series].held = 0;
        recent_[series].oldest = 0;
    }
    if (series == current_) {
        // current_ can stay, since the emptied window matches the emptied series.
        clear_();
    }
}

void SeriesWindows::clearAll() {
    recent_.clear();
    current_ = kNone;
    clear_();
}

void SeriesWindows::release() {
    // Forces a replay even if the same series comes next.
    current_ = kNone;
    clear_();
}

}  // namespace quillfen
