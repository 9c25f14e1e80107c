/*
 * Gives each reading to its tank's window, or hands back the earlier answer when the reading has
 * come before. A tank's number is its place in tanks_, shared by numbers_, recent_ and the
 * windows; no tank is removed, so a number stays good. take() does the running work and gathers
 * journal lines in added_, while save() writes the whole state. At a start the order is load(),
 * then replay() for the journal's records, then restoreWindows(): the first two only store samples
 * and answers, and the windows are filled last.
 */
#include "bridge_tanks.h"

#include <bit>
#include <charconv>
#include <system_error>

#include "replay_line.h"
#include "whole_number.h"

namespace quillfen {

namespace {

// save() writes this first and load() compares the whole first line with it, so changing the text
// makes files written before unreadable.
const char* const kStateHeader = "# quillfen-mqtt state 1";

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to itself. It still works after a
// restart, since the saved text gives back the same bits.
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A name between quotes, every quote doubled: blanks at either end are kept.
void appendQuotedField(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

// The state file's numbers are the shortest text of each double, which
// reads back to the same bits.
bool readExact(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The number must fill the whole field: 1.5x stops at the x and is refused, as are an empty
    // field and a value out of range.
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

// Returns the tank's number, adding the tank if it is unknown. With maxSeries_ tanks held, an
// unknown name gives the largest size_t and created stays false, so callers must check before
// indexing. Adding may move the elements of tanks_: a Tank reference taken earlier does not
// outlive it.
std::size_t BridgeTanks::find(std::string_view name, bool& created) {
    created = false;
    const auto it = numbers_.find(std::string(name));
    if (it != numbers_.end()) {
        return it->second;
    }
    // Checked after the lookup, so tanks already known go on being answered at the limit.
    if (tanks_.size() >= maxSeries_) {
        return static_cast<std::size_t>(-1);
    }
    created = true;
    const std::size_t number = tanks_.size();
    tanks_.emplace_back();
    tanks_.back().name.assign(name);
    numbers_.emplace(std::string(name), number);
    return number;
}

// Slots fill from 0 while oldest stays 0; from then on the new sample replaces the oldest. The
// tenth goes into slot 0 and oldest becomes 1.
void BridgeTanks::keep(Tank& tank, double x, double y) {
    if (tank.held < kKept) {
        tank.x[tank.held] = x;
        tank.y[tank.held] = y;
        ++tank.held;
    } else {
        tank.x[tank.oldest] = x;
        tank.y[tank.oldest] = y;
        tank.oldest = (tank.oldest + 1) % kKept;
    }
    tank.dirty = true;
}

// The identifier alone is not enough, because a broker uses it again for later messages: the tank,
// the kind and the level's bits must agree too. The time counts only for a timed reading, since an
// untimed one gets a new arrival time with each delivery.
const BridgeTanks::Recent* BridgeTanks::deliveredAgain(std::size_t tank, int mid,
                                                       const Reading& reading) const {
    // Readings without an identifier are not remembered, so there is nothing to search.
    if (mid == 0) {
        return nullptr;
    }
    for (const Recent& r : recent_) {
        if (r.mid == mid && r.tank == tank && r.timed == reading.timed && sameBits(r.y, reading.y) &&
            (!reading.timed || sameBits(r.x, reading.x))) {
            return &r;
        }
    }
    return nullptr;
}

BridgeTanks::Outcome BridgeTanks::take(std::string_view name, int mid, const Reading& reading,
                                       double& interval) {
    bool created = false;
    const std::size_t number = find(name, created);
    if (number == static_cast<std::size_t>(-1)) {
        return Outcome::kTooMany;
    }
    Tank& tank = tanks_[number];
    // Its own answer, as an uninterrupted run gave it: the readings after
    // it in that delivery come again too, and are answered in turn.
    if (const Recent* again = created ? nullptr : deliveredAgain(number, mid, reading)) {
        interval = again->interval;
        return Outcome::kAgain;
    }
    // The broker may deliver a reading again after a restart of either
    // side; a timed one is known by being its tank's last.
    if (reading.timed && tank.held != 0) {
        // The newest sample lies just before oldest in the full ring: oldest 1 gives (1 + 8) % 9 =
        // 0, and oldest 0 gives 8. Adding kKept first keeps the sum from going negative.
        const int last = tank.held < kKept ? tank.held - 1 : (tank.oldest + kKept - 1) % kKept;
        // The identifier plays no part here, so this also catches a repeat with a new identifier
        // or with none. It looks at the last sample only; an older one sent again is added.
        if (sameBits(tank.x[last], reading.x) && sameBits(tank.y[last], reading.y)) {
            interval = tank.interval;
            return Outcome::kAgain;
        }
    }
    // From here the reading counts as new. The window, the kept samples, the recent entry and the
    // journal line must all take it, or a restarted bridge would differ from this one.
    interval = windows_.add(number, reading.x, reading.y);
    keep(tank, reading.x, reading.y);
    tank.interval = interval;
    remember(number, mid, reading, interval);
    // For an untimed reading this gives, for example, add,7,"A",l,12.5,3.5,60.5. The arrival time
    // is written even for kind l, because restoring the window needs it.
    added_ += "add,";
    added_ += std::to_string(mid);
    added_ += ',';
    appendQuotedField(added_, tank.name);
    added_ += reading.timed ? ",t," : ",l,";
    appendShortest(added_, reading.x);
    added_ += ',';
    appendShortest(added_, reading.y);
    added_ += ',';
    appendShortest(added_, interval);
    added_ += '\n';
    return Outcome::kAdded;
}

void BridgeTanks::remember(std::size_t number, int mid, const Reading& reading, double interval) {
    if (mid == 0) {
        return;
    }
    Recent r;
    r.mid = mid;
    r.tank = static_cast<std::uint32_t>(number);
    r.timed = reading.timed;
    r.x = reading.x;
    r.y = reading.y;
    r.interval = interval;
    r.line = "recent," + std::to_string(mid) + ",";
    appendQuotedField(r.line, tanks_[number].name);
    r.line += ',';
    // An untimed reading leaves this field empty, which is how load() tells the two kinds apart.
    if (reading.timed) {
        appendShortest(r.line, reading.x);
    }
    r.line += ',';
    appendShortest(r.line, reading.y);
    r.line += ',';
    appendShortest(r.line, interval);
    r.line += '\n';
    // Until the ring is full recentNext_ stays 0; afterwards it marks the oldest entry, the next
    // to be replaced.
    if (recent_.size() < kRecent) {
        recent_.push_back(std::move(r));
    } else {
        recent_[recentNext_] = std::move(r);
        recentNext_ = (recentNext_ + 1) % kRecent;
    }
}

// Tank lines come before recent lines because load() refuses a recent line whose tank it has not
// met. added_ is left alone: the caller clears it once the text is written.
void BridgeTanks::save(std::string& out, unsigned long journal) {
    out.assign(kStateHeader);
    out += "\njournal,";
    out += std::to_string(journal);
    out += '\n';
    for (Tank& tank : tanks_) {
        // Only tanks changed since the last save are formatted again; the others reuse their
        // stored line.
        if (tank.dirty) {
            tank.line.assign("tank,");
            appendQuotedField(tank.line, tank.name);
            tank.line += ',';
            appendShortest(tank.line, tank.interval);
            for (int i = 0; i < tank.held; ++i) {
                // Written oldest first, so that load() can pass them to keep() in order. With
                // oldest 1 and nine held, the slots go 1 to 8, then 0.
                const int slot = (tank.oldest + i) % kKept;
                tank.line += ',';
                appendShortest(tank.line, tank.x[slot]);
                tank.line += ',';
                appendShortest(tank.line, tank.y[slot]);
            }
            tank.line += '\n';
            tank.dirty = false;
        }
        out += tank.line;
    }
    // Oldest first, as they are loaded again.
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        // In a ring not yet full recentNext_ is 0 and this is plain order; in a full one it begins
        // at the oldest.
        out += recent_[(recentNext_ + i) % recent_.size()].line;
    }
}

// Stops at the first error, with the lines before it already taken in, so the object is not fit
// for use after one. Empty text is no error: it leaves no tanks and journal 0, as at a first
// start.
std::string BridgeTanks::load(std::string_view text, const std::string& fileName, unsigned long& journal) {
    journal = 0;
    LineParser parser;
    std::string message;
    unsigned long number = 0;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        if (first) {
            if (line != kStateHeader) {
                return where + "not a state file of this bridge: the first line is " + inQuotes(line) +
                       ", not '" + kStateHeader + "'";
            }
            first = false;
            continue;
        }
        // save() ends every line, and a cut number could still be read: 12.5 cut to 12 would pass
        // as a level.
        if (end == std::string_view::npos) {
            return where + "the last line has no line end: the file was cut short";
        }
        if (!parser.split(line, message)) {
            return where + message;
        }
        const std::vector<std::string_view>& fields = parser.fields();
        if (!fields.empty() && fields[0] == "tank") {
            const std::size_t pairs = fields.size() < 3 ? 0 : (fields.size() - 3) / 2;
            // The limit on pairs also guards the values array below, which has room for nine. A
            // line of 7 fields holds (7 - 3) / 2 = 2 pairs; one of 3 is a tank without samples.
            if (fields.size() < 3 || (fields.size() - 3) % 2 != 0 || pairs > kKept) {
                return where +
                       "a tank line holds the name, the last answer and up to nine pairs time,level; "
                       "found " +
                       std::to_string(fields.size()) + " fields";
            }
            if (fields[1].empty()) {
                return where + "a tank with an empty name";
            }
            bool created = false;
            const std::size_t tank = find(fields[1], created);
            // created is false both for a full table and for a name already there; the number
            // tells which.
            if (!created) {
                return where + (tank == static_cast<std::size_t>(-1)
                                    ? "more tanks than --max-series " + std::to_string(maxSeries_)
                                    : "the tank " + inQuotes(fields[1]) + " a second time");
            }
            // The answer is at 0 and the pairs follow: pair i has its time at 1 + 2i and its level
            // at 2 + 2i.
            double values[1 + 2 * kKept];
            for (std::size_t i = 2; i < fields.size(); ++i) {
                if (!readExact(fields[i], values[i - 2])) {
                    return where + "field " + std::to_string(i + 1) + ", " + inQuotes(fields[i]) +
                           ", is not a number";
                }
            }
            Tank& t = tanks_[tank];
            t.interval = values[0];
            for (std::size_t i = 0; i < pairs; ++i) {
                keep(t, values[1 + 2 * i], values[2 + 2 * i]);
            }
        } else if (!fields.empty() && fields[0] == "recent") {
            if (fields.size() != 6) {
                return where +
                       "a recent line holds the packet identifier, the tank, the time, the level and the "
                       "answer; "
                       "found " +
                       std::to_string(fields.size()) + " fields";
            }
            int mid = 0;
            // Starts at 1, as remember() skips 0; replay() accepts 0, since take() writes those
            // readings to the journal too.
            if (!readWhole(fields[1], mid) || mid < 1 || mid > 65535) {
                return where + "the packet identifier " + inQuotes(fields[1]) +
                       " is not a number from 1 to 65535";
            }
            // Looked up directly, not with find(), which would add the missing tank.
            const auto it = numbers_.find(std::string(fields[2]));
            if (it == numbers_.end()) {
                return where + "the tank " + inQuotes(fields[2]) + " has no tank line before it";
            }
            Reading reading;
            reading.timed = !fields[3].empty();
            double interval = 0.0;
            if ((reading.timed && !readExact(fields[3], reading.x)) || !readExact(fields[4], reading.y) ||
                !readExact(fields[5], interval)) {
                return where + "the time, the level or the answer is not a number";
            }
            // remember() replaces entries only within kRecent places, so more must not get in
            // here.
            if (recent_.size() == kRecent) {
                return where + "more than " + std::to_string(kRecent) + " recent lines";
            }
            Recent r;
            r.mid = mid;
            r.tank = static_cast<std::uint32_t>(it->second);
            r.timed = reading.timed;
            r.x = reading.x;
            r.y = reading.y;
            r.interval = interval;
            r.line.assign(line);
            r.line += '\n';
            recent_.push_back(std::move(r));
        } else if (!fields.empty() && fields[0] == "journal") {
            if (number != 2 || fields.size() != 2 || !readWhole(fields[1], journal)) {
                return where + "a line journal,N comes once, after the first line, with N a whole number";
            }
        } else if (!fields.empty()) {
            return where + "expected a line tank,... or recent,..., found " + inQuotes(line);
        }
    }
    if (first && number != 0) {
        return fileName + ":1: not a state file of this bridge";
    }
    // Without a line journal,N (a file of an earlier bridge): journal 0.
    return std::string();
}

// Repeats what take() stored, without looking for repeats and without adding to added_, since
// these lines are in the journal already. The recorded answer is used, not computed again.
std::string BridgeTanks::replay(std::string_view text, const std::string& fileName, unsigned long firstLine) {
    LineParser parser;
    std::string message;
    for (unsigned long number = firstLine; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        if (!parser.split(line, message)) {
            return where + message;
        }
        const std::vector<std::string_view>& fields = parser.fields();
        if (fields.size() != 7 || fields[0] != "add") {
            return where + "expected a line add,MID,TANK,KIND,TIME,LEVEL,ANSWER, found " + inQuotes(line);
        }
        int mid = 0;
        if (!readWhole(fields[1], mid) || mid < 0 || mid > 65535) {
            return where + "the packet identifier " + inQuotes(fields[1]) +
                   " is not a number from 0 to 65535";
        }
        if (fields[2].empty()) {
            return where + "a tank with an empty name";
        }
        if (fields[3] != "t" && fields[3] != "l") {
            return where + "the kind " + inQuotes(fields[3]) + " is neither t (TIME,LEVEL) nor l (LEVEL)";
        }
        Reading reading;
        reading.timed = fields[3] == "t";
        double interval = 0.0;
        if (!readExact(fields[4], reading.x) || !readExact(fields[5], reading.y) ||
            !readExact(fields[6], interval)) {
            return where + "the time, the level or the answer is not a number";
        }
        // A tank may be new here: one first seen after the last full save has only its journal
        // lines.
        bool created = false;
        const std::size_t tank = find(fields[2], created);
        if (tank == static_cast<std::size_t>(-1)) {
            return where + "more tanks than --max-series " + std::to_string(maxSeries_);
        }
        // As take() left it: the window itself is filled at the end.
        keep(tanks_[tank], reading.x, reading.y);
        tanks_[tank].interval = interval;
        remember(tank, mid, reading, interval);
    }
    return std::string();
}

// Runs once, after load() and every replay(): a second run would add the samples twice. Going
// oldest first gives each window its samples in the order they came.
void BridgeTanks::restoreWindows() {
    for (std::size_t number = 0; number < tanks_.size(); ++number) {
        const Tank& tank = tanks_[number];
        for (int i = 0; i < tank.held; ++i) {
            const int slot = (tank.oldest + i) % kKept;
            // Its window as it was: the results were given before.
            windows_.add(number, tank.x[slot], tank.y[slot]);
        }
    }
}

}  // namespace quillfen
