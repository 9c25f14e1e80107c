// A window of its own for each of many series, on the library's one window.
//
// The library keeps only the last ten samples of one series. Replaying a
// series' last nine samples after clear() restores its window exactly, so
// the next add() gives the bits that series alone would give. Only a change
// of series costs anything: one clear() and up to nine add() calls with a
// null result.
#ifndef QUILLFEN_SERIES_WINDOWS_H
#define QUILLFEN_SERIES_WINDOWS_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "quillfen.h"

namespace quillfen {

class SeriesWindows {
  public:
    // Series are numbered densely from 0 by the caller; a number not seen
    // before starts an empty series.
    SeriesWindows(quillfen_add_fn add, quillfen_clear_fn clear) : add_(add), clear_(clear) {}

    // Adds the sample to that series and returns what add() wrote. With a
    // rise set, a level more than that above the series' last one clears the
    // series first.
    double add(std::size_t series, double x, double y);

    // Refills: a level y with y - previous > delta, previous being the
    // series' last level added since it was last cleared, clears the series
    // before y is added. Nothing compares after a clear, and a NaN compares
    // false. NaN, the default, never clears.
    void setClearOnRise(double delta) { riseLimit_ = delta; }
    double clearOnRise() const { return riseLimit_; }

    // Forgets one series' samples; its next sample starts it anew.
    void clear(std::size_t series);
    // Forgets every series, and the numbers given so far. The library's
    // window is emptied too.
    void clearAll();
    // Empties the library's window, for a caller that uses it otherwise too;
    // every series keeps its samples, and its next add() replays them.
    void release();

    // How many series have been numbered since the last clearAll().
    std::size_t size() const { return recent_.size(); }

  private:
    // Nine samples are what the library's window holds besides the new one.
    static constexpr int kKept = 9;
    struct Recent {
        double x[kKept];
        double y[kKept];
        std::uint8_t held = 0;    // 0 to kKept
        std::uint8_t oldest = 0;  // slot of the oldest, once kKept are held
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    quillfen_add_fn add_;
    quillfen_clear_fn clear_;
    // Compared with in add(); NaN compares false with anything.
    double riseLimit_ = std::numeric_limits<double>::quiet_NaN();
    std::vector<Recent> recent_;
    // The series whose samples the library's window holds now, or kNone.
    std::size_t current_ = kNone;
};

}  // namespace quillfen

#endif
