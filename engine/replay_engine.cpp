#include "replay_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "replay_line.h"
#include "series_windows.h"

namespace quillfen {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view withoutBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// x and y without --columns: the first two columns other than the series
// column, which may be anywhere.
void columnsBeside(std::size_t series, std::size_t& x, std::size_t& y) {
    x = series == 0 ? 1 : 0;
    y = x + 1 == series ? x + 2 : x + 1;
}

// "2 and 3", "2, 3 and 5": column numbers counted from 1.
std::string listOfColumns(const std::vector<std::size_t>& indexes) {
    std::string s;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (i != 0) {
            s += i + 1 == indexes.size() ? " and " : ", ";
        }
        s += std::to_string(indexes[i] + 1);
    }
    return s;
}

// The delimiters a first line that does not read may have instead, as
// --delimiter takes them.
const struct {
    char c;
    const char* option;
} kOtherDelimiters[] = {{';', "';'"}, {'\t', "tab"}, {'|', "'|'"}, {' ', "space"}};

// For a first line read as one field: the delimiter it seems to have
// instead, as --delimiter takes it, or null.
const char* likelyDelimiter(std::string_view content, char delimiter) {
    for (const auto& candidate : kOtherDelimiters) {
        if (candidate.c != delimiter && content.find(candidate.c) != std::string_view::npos) {
            return candidate.option;
        }
    }
    return nullptr;
}

// For a first line whose quoting breaks with the delimiter given (a
// spreadsheet's "time";"level" read with commas): the delimiter it splits
// with instead into more than one field, as --delimiter takes it, or null.
const char* delimiterOfQuotedFields(std::string_view text, const LineFormat& format) {
    for (const auto& candidate : kOtherDelimiters) {
        if (candidate.c == format.delimiter || text.find(candidate.c) == std::string_view::npos) {
            continue;
        }
        LineFormat other = format;
        other.delimiter = candidate.c;
        LineParser parser;
        parser.setFormat(other);
        std::string why;
        if (parser.split(text, why) && parser.fields().size() > 1) {
            return candidate.option;
        }
    }
    return nullptr;
}

}  // namespace

class ReplayEngine::Impl {
  public:
    Impl(const ReplaySettings& settings, quillfen_add_fn add, quillfen_clear_fn clear, ReplaySink& sink);

    bool feed(std::string_view bytes);
    int finish();
    void interrupt();

  private:
    enum class State { kRunning, kStopped };

    void line(std::string_view text);
    void firstLine(std::string_view text, std::string_view content);
    // What a line that is no header does: a sample, a clear, a bad line
    // (with the hint of the first line, if any).
    void take(const ReplayLine& parsed, std::string_view hint = {});
    void sample(const ReplayLine& parsed);
    void clearSeries(std::string_view value);
    void warnOfPercent(double level);
    bool isRepeatedHeader(std::string_view text);
    void clearAll();
    void badLine(const std::string& what);
    void usageError(const std::string& what);
    void writeHeader();
    void result(const ReplayResult& r) {
        if (resultsAsNumbers_) {
            // What was written before this sample goes first.
            handOver();
            sink_.result(r);
        } else {
            appendResultLine(out_, r, settings_.seriesGiven);
            if (out_.size() >= kBlock) {
                handOver();
            }
        }
        seriesOpen_ = true;
    }
    std::string where() const { return settings_.inputName + ":" + std::to_string(lineNumber_) + ": "; }

    void append(std::string_view text) {
        out_.append(text);
        if (out_.size() >= kBlock) {
            handOver();
        }
    }
    void handOver() {
        if (!out_.empty()) {
            sink_.write(out_);
            out_.clear();
        }
    }

    // Output is handed to the sink in blocks of about this size.
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    ReplaySettings settings_;
    quillfen_add_fn add_;
    quillfen_clear_fn clear_;
    ReplaySink& sink_;
    // Results go to the sink as numbers instead of text.
    const bool resultsAsNumbers_;
    State state_ = State::kRunning;
    int status_ = 0;
    unsigned long skipped_ = 0;
    // Lines with an empty field, with --missing skip.
    unsigned long missing_ = 0;
    // The warning of a level above 1.5 without --percent is given once.
    bool warnedOfPercent_ = false;
    // With --clear-on-rise and no series column, the one series goes
    // through the windows too, which hold its last level.
    const bool oneSeriesWindow_;
    // Handed over once it holds kBlock bytes, so it rarely grows beyond.
    std::string out_;

    // Splitting the input into lines.
    bool fed_ = false;
    unsigned long lineNumber_ = 0;
    // A line that spans pieces; never more than kMaxLineBytes.
    std::string carry_;
    // The previous line ended with CR: an LF right after it belongs to it.
    bool afterCarriageReturn_ = false;
    // Within a line too long to hold: everything up to its end is dropped.
    bool skipping_ = false;

    // The header, and what the chosen columns refer to.
    bool needsHeader_;
    LineFormat format_;
    LineParser parser_;
    bool seenContent_ = false;
    bool headerWritten_ = false;
    std::string seriesName_;
    // The first line's fields if it was a header: a line of the same fields,
    // quoted or not, is one again. Its own parser keeps a line's fields
    // intact while it is compared.
    bool headerSeen_ = false;
    std::vector<std::string> headerFields_;
    // A header whose x and y are numbers, possible where --columns names them.
    bool headerIsSample_ = false;
    LineParser headerParser_;

    // Whether a sample has been written since every series was last cleared.
    bool seriesOpen_ = false;
    // How often every series was cleared after a result: the output's empty
    // lines so far.
    std::size_t epoch_ = 0;
    // With --series: each value's number, kept for the whole replay, and its
    // window; by number the value (the map's own copy) and the epoch it was
    // last seen in. The last value seen is looked up without the map.
    SeriesWindows windows_;
    std::unordered_map<std::string, std::size_t> numbers_;
    std::vector<const std::string*> values_;
    std::vector<std::size_t> seenIn_;
    // The series seen since every series was last cleared: those held at once.
    std::size_t held_ = 0;
    std::string lastValue_;
    std::size_t lastNumber_ = 0;
    bool haveLast_ = false;
};

ReplayEngine::Impl::Impl(const ReplaySettings& settings, quillfen_add_fn add, quillfen_clear_fn clear,
                         ReplaySink& sink)
    : settings_(settings),
      add_(add),
      clear_(clear),
      sink_(sink),
      resultsAsNumbers_(sink.takesResults()),
      oneSeriesWindow_(!settings.seriesGiven && !std::isnan(settings.clearOnRise)),
      windows_(add, clear) {
    windows_.setClearOnRise(settings_.clearOnRise);
    out_.reserve(kBlock + 3 * kShortestMaxChars + 3);
    const Column* columns = settings_.columns;
    const bool columnsGiven = settings_.columnsGiven;
    const bool seriesGiven = settings_.seriesGiven;
    needsHeader_ = (columnsGiven && (columns[0].byName() || columns[1].byName())) ||
                   (seriesGiven && settings_.series.byName());
    // Columns given by number hold from the start, those by name once the
    // header is read.
    format_.delimiter = settings_.delimiter;
    format_.decimalComma = settings_.decimalComma;
    format_.percent = settings_.percent;
    format_.missing = settings_.missing;
    format_.twoFields = !columnsGiven && !seriesGiven;
    format_.xColumn = columnsGiven && !columns[0].byName() ? columns[0].number - 1 : 0;
    format_.yColumn = columnsGiven && !columns[1].byName() ? columns[1].number - 1 : 1;
    format_.seriesColumn = !seriesGiven                ? kNoColumn
                           : settings_.series.byName() ? 0
                                                       : settings_.series.number - 1;
    if (seriesGiven && !columnsGiven && !settings_.series.byName()) {
        columnsBeside(format_.seriesColumn, format_.xColumn, format_.yColumn);
    }
    parser_.setFormat(format_);
    headerParser_.setFormat(format_);
    // The library's one window may hold an earlier replay's samples.
    clear_();
    if (seriesGiven) {
        seriesName_ =
            settings_.series.byName() ? settings_.series.name : std::to_string(settings_.series.number);
    }
}

bool ReplayEngine::Impl::feed(std::string_view bytes) {
    fed_ = fed_ || !bytes.empty();
    while (!bytes.empty() && state_ == State::kRunning) {
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (bytes.front() == '\n') {
                bytes.remove_prefix(1);
                continue;
            }
        }
        const char* start = bytes.data();
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', bytes.size()));
        const std::size_t before =
            newline != nullptr ? static_cast<std::size_t>(newline - start) : bytes.size();
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', before));
        const char* end = cr != nullptr ? cr : newline;
        const bool ended = end != nullptr;
        const std::size_t length = ended ? static_cast<std::size_t>(end - start) : bytes.size();
        const bool carriageReturn = cr != nullptr;
        bytes.remove_prefix(ended ? length + 1 : length);
        if (skipping_) {
            // The rest of a line too long to hold, read and dropped.
            skipping_ = !ended;
            afterCarriageReturn_ = carriageReturn;
            continue;
        }
        if (carry_.size() + length > ReplayEngine::kMaxLineBytes) {
            carry_.clear();
            skipping_ = !ended;
            afterCarriageReturn_ = carriageReturn;
            ++lineNumber_;
            badLine("line longer than " + std::to_string(ReplayEngine::kMaxLineBytes) + " bytes");
            continue;
        }
        if (!ended) {
            carry_.append(start, length);
            continue;
        }
        afterCarriageReturn_ = carriageReturn;
        if (carry_.empty()) {
            line(std::string_view(start, length));
        } else {
            carry_.append(start, length);
            line(carry_);
            carry_.clear();
        }
    }
    // Everything made so far goes out before the caller's next read, which
    // may wait for input: the header too, once its series column's name is
    // known.
    if (state_ == State::kRunning && fed_ && (seenContent_ || !settings_.seriesGiven)) {
        writeHeader();
    }
    handOver();
    return state_ == State::kRunning;
}

int ReplayEngine::Impl::finish() {
    if (state_ == State::kRunning && !skipping_ && !carry_.empty()) {
        std::string last;
        last.swap(carry_);
        line(last);
    }
    if (state_ == State::kRunning || status_ == 1) {
        writeHeader();
    }
    handOver();
    if (state_ == State::kRunning && missing_ != 0) {
        sink_.report(settings_.inputName + ": " + std::to_string(missing_) +
                     (missing_ == 1 ? " line" : " lines") + " with an empty field skipped (--missing skip)");
    }
    if (state_ == State::kRunning && skipped_ != 0) {
        sink_.report("quillfen-replay: " + std::to_string(skipped_) +
                     (skipped_ == 1 ? " bad line" : " bad lines") + " skipped");
    }
    state_ = State::kStopped;
    return status_;
}

void ReplayEngine::Impl::interrupt() {
    if (state_ == State::kRunning && fed_) {
        writeHeader();
    }
    handOver();
    state_ = State::kStopped;
}

void ReplayEngine::Impl::writeHeader() {
    if (headerWritten_) {
        return;
    }
    headerWritten_ = true;
    std::string header;
    if (settings_.seriesGiven) {
        appendCsvField(header, seriesName_);
        header += ',';
    }
    header += "x,y,interval\n";
    append(header);
}

void ReplayEngine::Impl::badLine(const std::string& what) {
    writeHeader();
    handOver();
    sink_.badLine(lineNumber_, where() + what);
    ++skipped_;
    status_ = 1;
    if (!settings_.keepGoing) {
        state_ = State::kStopped;
    }
}

void ReplayEngine::Impl::usageError(const std::string& what) {
    handOver();
    sink_.report(where() + what);
    status_ = 2;
    state_ = State::kStopped;
}

void ReplayEngine::Impl::clearAll() {
    if (settings_.seriesGiven) {
        // Each series' window is emptied when it comes again, in the next
        // epoch; its number stays.
        windows_.release();
        held_ = 0;
        haveLast_ = false;
    } else if (oneSeriesWindow_) {
        windows_.clearAll();
    } else {
        clear_();
    }
    // An empty line: CSV readers skip it, and gnuplot does not join the
    // points on either side of it.
    if (seriesOpen_) {
        append("\n");
        seriesOpen_ = false;
        ++epoch_;
    }
}

bool ReplayEngine::Impl::isRepeatedHeader(std::string_view text) {
    // Recordings joined with cat: the next one's header, maybe with its mark.
    if (text.substr(0, 3) == kByteOrderMark) {
        text.remove_prefix(3);
    }
    std::string why;
    if (!headerParser_.split(text, why)) {
        return false;
    }
    const std::vector<std::string_view>& fields = headerParser_.fields();
    return fields.size() == headerFields_.size() &&
           std::equal(fields.begin(), fields.end(), headerFields_.begin());
}

void ReplayEngine::Impl::line(std::string_view text) {
    ++lineNumber_;
    if (!seenContent_) {
        // Files saved by spreadsheet programs often begin with a UTF-8 byte order mark.
        if (lineNumber_ == 1 && text.substr(0, 3) == kByteOrderMark) {
            text.remove_prefix(3);
        }
        const std::string_view content = withoutBlanks(text);
        if (!content.empty() && content.front() != '#') {
            seenContent_ = true;
            firstLine(text, content);
        }
        return;
    }
    const ReplayLine& parsed = parser_.parse(text);
    if (parsed.kind == LineKind::kSample && !headerIsSample_) {
        sample(parsed);
        return;
    }
    // Only a line that is no sample needs the closer look, unless the
    // header itself reads as one.
    if (headerSeen_ && parsed.kind != LineKind::kSkip && parsed.kind != LineKind::kClear &&
        isRepeatedHeader(text)) {
        clearAll();
        return;
    }
    take(parsed);
}

void ReplayEngine::Impl::take(const ReplayLine& parsed, std::string_view hint) {
    switch (parsed.kind) {
        case LineKind::kSkip:
            return;
        case LineKind::kClear:
            clearAll();
            return;
        case LineKind::kSample:
            sample(parsed);
            return;
        case LineKind::kNames:
        case LineKind::kError:
            badLine(parsed.message + std::string(hint));
            return;
        case LineKind::kMissing:
            ++missing_;
            return;
        case LineKind::kSeriesClear:
            clearSeries(parsed.series);
            return;
    }
}

void ReplayEngine::Impl::firstLine(std::string_view text, std::string_view content) {
    // The first line of fields: what the chosen columns refer to.
    std::string why;
    const bool split = content != "clear" && headerParser_.split(text, why);
    const std::vector<std::string_view>& fields = headerParser_.fields();
    // One field with another delimiter in it: the hint names the option.
    const char* other = split && fields.size() == 1    ? likelyDelimiter(content, format_.delimiter)
                        : !split && content != "clear" ? delimiterOfQuotedFields(text, format_)
                                                       : nullptr;
    const std::string hint = other != nullptr ? std::string("; to read fields separated by ") + other +
                                                    ", choose --delimiter " + other
                                              : std::string();
    if (needsHeader_ && !split) {
        const bool byColumns =
            settings_.columnsGiven && (settings_.columns[0].byName() || settings_.columns[1].byName());
        usageError(std::string("the header that ") + (byColumns ? "--columns" : "--series") +
                   " names columns of is not a line of fields: " + (why.empty() ? inQuotes(content) : why) +
                   hint);
        return;
    }
    if (split) {
        std::size_t index[3] = {kNoColumn, kNoColumn, kNoColumn};
        const Column* chosen[3] = {&settings_.columns[0], &settings_.columns[1],
                                   settings_.seriesGiven ? &settings_.series : nullptr};
        for (int c = 0; c < 3; ++c) {
            if (chosen[c] == nullptr || (c < 2 && !settings_.columnsGiven)) {
                continue;
            }
            const char* option = c == 2 ? "--series" : "--columns";
            if (chosen[c]->byName()) {
                std::vector<std::size_t> matches;
                for (std::size_t f = 0; f < fields.size(); ++f) {
                    if (fields[f] == chosen[c]->name) {
                        matches.push_back(f);
                    }
                }
                if (matches.empty()) {
                    usageError(std::string(option) + ": no column " + chosen[c]->shown() + " in the header " +
                               inQuotes(content) + hint);
                    return;
                }
                // Taking one of them would be a guess.
                if (matches.size() > 1) {
                    usageError(std::string(option) + ": column " + chosen[c]->shown() + " is in the header " +
                               inQuotes(content) + " more than once, as columns " + listOfColumns(matches) +
                               "; choose it by number");
                    return;
                }
                index[c] = matches.front();
            } else if (chosen[c]->number > fields.size()) {
                usageError(std::string(option) + ": column " + chosen[c]->shown() + " is beyond the " +
                           std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                           " of the first line " + inQuotes(content) + hint);
                return;
            }
        }
        format_.xColumn = index[0] != kNoColumn ? index[0] : format_.xColumn;
        format_.yColumn = index[1] != kNoColumn ? index[1] : format_.yColumn;
        format_.seriesColumn = index[2] != kNoColumn ? index[2] : format_.seriesColumn;
        if (settings_.seriesGiven && !settings_.columnsGiven) {
            columnsBeside(format_.seriesColumn, format_.xColumn, format_.yColumn);
        }
        parser_.setFormat(format_);
        headerParser_.setFormat(format_);
    }
    const ReplayLine& first = parser_.parse(text);
    if (needsHeader_ || first.kind == LineKind::kNames) {
        // A line that parses as names or a sample was split above.
        if (settings_.seriesGiven && !settings_.series.byName() && format_.seriesColumn < fields.size()) {
            seriesName_.assign(fields[format_.seriesColumn]);
        }
        headerIsSample_ = first.kind == LineKind::kSample;
        headerFields_.assign(fields.begin(), fields.end());
        headerSeen_ = true;
        writeHeader();
        return;
    }
    writeHeader();
    take(first, hint);
}

void ReplayEngine::Impl::warnOfPercent(double level) {
    warnedOfPercent_ = true;
    handOver();
    std::string message = where() + "level ";
    appendShortest(message, level);
    message +=
        " is above 1.5; levels are fractions of full (the target is 0.1): for percent, choose --percent";
    sink_.report(message);
}

void ReplayEngine::Impl::clearSeries(std::string_view value) {
    // A series not seen yet has nothing to clear.
    const auto found = numbers_.find(std::string(value));
    if (found != numbers_.end()) {
        windows_.clear(found->second);
    }
}

void ReplayEngine::Impl::sample(const ReplayLine& parsed) {
    if (!warnedOfPercent_ && !settings_.percent && parsed.y > 1.5 && !std::isinf(parsed.y)) {
        // A percentage is finite; an infinite level is a fault of the sensor.
        warnOfPercent(parsed.y);
    }
    if (settings_.seriesGiven) {
        if (!haveLast_ || parsed.series != lastValue_) {
            lastValue_.assign(parsed.series);
            const auto found = numbers_.find(lastValue_);
            const bool known = found != numbers_.end();
            if (!known || seenIn_[found->second] != epoch_) {
                if (held_ >= settings_.maxSeries) {
                    haveLast_ = false;
                    usageError("series " + inQuotes(lastValue_) + " is one more than the " +
                               std::to_string(settings_.maxSeries) +
                               " series held at once; raise the limit with --max-series N");
                    return;
                }
                ++held_;
            }
            if (known) {
                lastNumber_ = found->second;
                if (seenIn_[lastNumber_] != epoch_) {
                    // First seen again since every series was cleared.
                    seenIn_[lastNumber_] = epoch_;
                    windows_.clear(lastNumber_);
                }
            } else {
                lastNumber_ = numbers_.size();
                values_.push_back(&numbers_.emplace(lastValue_, lastNumber_).first->first);
                seenIn_.push_back(epoch_);
            }
            haveLast_ = true;
        }
        const double interval = windows_.add(lastNumber_, parsed.x, parsed.y);
        result(ReplayResult{lineNumber_, *values_[lastNumber_], lastNumber_, epoch_, parsed.x, parsed.y,
                            interval, parsed.xText});
    } else {
        double interval = 0.0;
        if (oneSeriesWindow_) {
            interval = windows_.add(0, parsed.x, parsed.y);
        } else {
            add_(parsed.x, parsed.y, &interval);
        }
        result(ReplayResult{lineNumber_, std::string_view(), 0, epoch_, parsed.x, parsed.y, interval,
                            parsed.xText});
    }
}

ReplayEngine::ReplayEngine(const ReplaySettings& settings, quillfen_add_fn add, quillfen_clear_fn clear,
                           ReplaySink& sink)
    : impl_(std::make_unique<Impl>(settings, add, clear, sink)) {}

ReplayEngine::~ReplayEngine() = default;

bool ReplayEngine::feed(std::string_view bytes) {
    return impl_->feed(bytes);
}

int ReplayEngine::finish() {
    return impl_->finish();
}

void ReplayEngine::interrupt() {
    impl_->interrupt();
}

}  // namespace quillfen
