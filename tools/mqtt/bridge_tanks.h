// The bridge's tanks: each a series with a window of its own, its last
// nine readings and its last answer, and the readings recently delivered,
// so that one the broker delivers again is answered again, not added. All
// of it can be saved as text and loaded again, and what each batch added is
// kept as lines for the journal: a bridge that restarts goes on exactly
// where the saved one stopped.
#ifndef QUILLFEN_BRIDGE_TANKS_H
#define QUILLFEN_BRIDGE_TANKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillfen.h"
#include "series_windows.h"

namespace quillfen {

// A reading as its payload gave it: TIME,LEVEL (timed), or LEVEL with the
// time it arrived.
struct Reading {
    bool timed = false;
    double x = 0.0;
    double y = 0.0;
};

class BridgeTanks {
  public:
    // Readings the broker may still deliver again: more than it keeps in
    // flight to the bridge, which asks for at most 1000 (mosquitto's own
    // max_inflight_messages is 20 unless set otherwise).
    static constexpr std::size_t kRecent = 1024;

    BridgeTanks(quillfen_add_fn add, quillfen_clear_fn clear, std::size_t maxSeries)
        : windows_(add, clear), maxSeries_(maxSeries) {}

    enum class Outcome {
        kAdded,    // a new reading: interval is what add() wrote
        kAgain,    // delivered again: interval is the answer it had
        kTooMany,  // a tank more than maxSeries: nothing done
    };
    // Takes one reading of a tank. mid is the broker's packet identifier of
    // a QoS 1 or 2 delivery, which a delivery again keeps; 0 for QoS 0.
    Outcome take(std::string_view tank, int mid, const Reading& reading, double& interval);

    std::size_t size() const { return tanks_.size(); }

    // The journal's lines for the readings added since the last
    // clearAdded(): "add,MID,TANK,KIND,TIME,LEVEL,ANSWER" each.
    const std::string& added() const { return added_; }
    void clearAdded() { added_.clear(); }

    // Writes everything as the state file's text into out, followed by
    // the journal of the generation given.
    void save(std::string& out, unsigned long journal);
    // Takes the state file's text, the bridge's first act, and sets
    // journal to the generation of the journal that follows it. Returns
    // the error as FILE:LINE: reason, or an empty string.
    std::string load(std::string_view text, const std::string& fileName, unsigned long& journal);
    // Then takes the lines of one of the journal's records, whose first
    // line is the file's line firstLine; the same errors.
    std::string replay(std::string_view lines, const std::string& fileName, unsigned long firstLine);
    // Then fills the windows from the samples loaded.
    void restoreWindows();

  private:
    static constexpr int kKept = 9;
    struct Tank {
        std::string name;
        double x[kKept];
        double y[kKept];
        int held = 0;
        int oldest = 0;
        double interval = 0.0;
        // Its line of the state file, written again only once it changed.
        std::string line;
        bool dirty = true;
    };
    struct Recent {
        int mid = 0;
        std::uint32_t tank = 0;
        bool timed = false;
        double x = 0.0;
        double y = 0.0;
        double interval = 0.0;
        // Its line of the state file.
        std::string line;
    };

    std::size_t find(std::string_view name, bool& created);
    void keep(Tank& tank, double x, double y);
    void remember(std::size_t tank, int mid, const Reading& reading, double interval);
    // The reading's entry among the recent ones, or null.
    const Recent* deliveredAgain(std::size_t tank, int mid, const Reading& reading) const;

    SeriesWindows windows_;
    std::size_t maxSeries_;
    std::vector<Tank> tanks_;
    std::unordered_map<std::string, std::size_t> numbers_;
    std::vector<Recent> recent_;  // a ring of kRecent once full
    std::size_t recentNext_ = 0;
    std::string added_;
};

}  // namespace quillfen

#endif
