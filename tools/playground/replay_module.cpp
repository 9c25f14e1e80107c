// quillfen-replay.wasm: the replay engine and the library in one module, for
// the playground's worker. The worker writes the settings and then each
// piece of the input into the module's memory, and after each call takes
// what came out: the output bytes, exactly what quillfen-replay writes, the
// messages, and for every result row what the page needs to place it (the
// input line it came from, its series, and x, y and the interval read back
// as add() gave them).
//
// Everything is reached through these functions, in this order:
//   replayInput(size) -> room for the next piece of input (or the settings)
//   replayStart(size) -> 0, or 2 with the usage error in the messages
//   replayFeed(size)  -> 1 while the replay goes on, 0 once it has stopped
//   replayFinish()    -> the exit status
// and after each of the last three the output, messages and rows below,
// emptied by replayDrain().
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillfen.h"
#include "replay_engine.h"
#include "replay_line.h"
#include "replay_settings.h"

namespace {

// What add() gave the engine for each sample since the rows were last
// taken: the rows' x, y and interval, as doubles, not read back from text.
// (With a null result pointer the engine only restores a series' window.)
struct Result {
    double x;
    double y;
    double interval;
};
std::vector<Result> g_results;

void recordingAdd(double x, double y, double* out) {
    ::add(x, y, out);
    if (out != nullptr) {
        g_results.push_back({x, y, *out});
    }
}

// One row of the output as the page places it. The output bytes of a row
// start at offset in the drained output; epoch counts the lines where every
// series was cleared (the output's empty lines) before it.
struct Row {
    double x;
    double y;
    double interval;
    std::uint32_t line;
    std::uint32_t series;
    std::uint32_t offset;
    std::uint32_t epoch;
};
static_assert(sizeof(Row) == 40, "the worker reads rows as 5 doubles");

class Collector : public quillfen::ReplaySink {
  public:
    void write(std::string_view output) override { output_.append(output); }
    void report(std::string_view message) override {
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
            message.remove_suffix(1);
        }
        messages_.append(message);
        messages_ += '\n';
    }

    // Splits what was written since the last call into lines: the first is
    // the header; an empty one clears every series; any other is a row of
    // this input line.
    void takeRows(std::uint32_t line) {
        const std::size_t first = rows_.size();
        for (;;) {
            const std::size_t end = output_.find('\n', scanned_);
            if (end == std::string::npos) {
                // One result a row, or the rows' own text, where the engine
                // has not written each row before its next add().
                if (taken_ != g_results.size()) {
                    for (std::size_t i = first; i < rows_.size(); ++i) {
                        readNumbers(rows_[i]);
                    }
                }
                resultsTaken();
                return;
            }
            const std::string_view text(output_.data() + scanned_, end - scanned_);
            const std::size_t start = scanned_;
            scanned_ = end + 1;
            if (!headerSeen_) {
                headerSeen_ = true;
            } else if (text.empty()) {
                ++epoch_;
            } else {
                addRow(text, line, start);
            }
        }
    }

    void drain() {
        // A line not yet ended stays, at the start of the next output.
        output_.erase(0, scanned_);
        scanned_ = 0;
        messages_.clear();
        rows_.clear();
        names_.clear();
    }

    std::size_t scanned() const { return scanned_; }

    std::string output_;
    std::string messages_;
    std::vector<Row> rows_;
    // The series first seen since the last drain, as printed, one a line.
    std::string names_;

  private:
    // x, y and the interval are the last three fields; what is before them
    // is the series value, a CSV field holding any commas between quotes.
    void addRow(std::string_view text, std::uint32_t line, std::size_t offset) {
        std::size_t cuts[3] = {std::string_view::npos, std::string_view::npos, std::string_view::npos};
        std::size_t at = text.size();
        for (std::size_t& cut : cuts) {
            at = at == 0 ? std::string_view::npos : text.rfind(',', at - 1);
            cut = at;
            if (at == std::string_view::npos) {
                break;
            }
        }
        Row row{};
        row.line = line;
        row.offset = static_cast<std::uint32_t>(offset);
        row.epoch = epoch_;
        if (cuts[1] == std::string_view::npos) {
            return;  // not a row: the output has no such line
        }
        // Without a series: x,y,interval (two commas); with one: V,x,y,interval.
        const bool withSeries = cuts[2] != std::string_view::npos;
        if (taken_ < g_results.size()) {
            const Result& result = g_results[taken_];
            row.x = result.x;
            row.y = result.y;
            row.interval = result.interval;
        }
        ++taken_;
        if (withSeries) {
            const std::string_view name = text.substr(0, cuts[2]);
            auto it = series_.find(name);
            if (it == series_.end()) {
                it = series_.emplace(std::string(name), static_cast<std::uint32_t>(series_.size())).first;
                names_.append(name);
                names_ += '\n';
            }
            row.series = it->second;
        }
        rows_.push_back(row);
    }

    // x, y and the interval of a row from its text: the shortest form of a
    // double, nan, -nan, inf or -inf, which strtod reads back to the same
    // bits.
    void readNumbers(Row& row) const {
        const std::size_t end = output_.find('\n', row.offset);
        const std::string_view text(output_.data() + row.offset, end - row.offset);
        const std::size_t c0 = text.rfind(',');
        const std::size_t c1 = text.rfind(',', c0 - 1);
        const std::size_t c2 = c1 == 0 ? std::string_view::npos : text.rfind(',', c1 - 1);
        const std::size_t xFrom = c2 == std::string_view::npos ? 0 : c2 + 1;
        read(text.substr(xFrom, c1 - xFrom), row.x);
        read(text.substr(c1 + 1, c0 - c1 - 1), row.y);
        read(text.substr(c0 + 1), row.interval);
    }

    static void read(std::string_view text, double& value) {
        char digits[quillfen::kShortestMaxChars + 1] = {};
        text.copy(digits, std::min(text.size(), quillfen::kShortestMaxChars));
        value = std::strtod(digits, nullptr);
    }

    std::size_t scanned_ = 0;
    bool headerSeen_ = false;
    std::uint32_t epoch_ = 0;
    // Looked up by the text of a row, without a string of its own.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> series_;
    std::size_t taken_ = 0;

  public:
    // The results recorded since the last call are taken.
    void resultsTaken() {
        g_results.clear();
        taken_ = 0;
    }
};

struct Replay {
    Collector sink;
    std::unique_ptr<quillfen::ReplayEngine> engine;
    // Line ends seen so far: a row written while a line's end is fed is that
    // line's. CR LF is one line end, also when a piece ends between them.
    std::uint32_t linesEnded = 0;
    bool afterCr = false;
    bool going = true;
};

Replay* g_replay = nullptr;
std::vector<char> g_input;

// The options' values are read as quillfen-replay's command line reads them
// (tools/replay/options.cpp), with its messages; test_replay_module.mjs
// holds the two to the same usage errors.

// A column: a number counted from 1 if it is digits only, otherwise a
// name; the usage error, or an empty string.
std::string readColumn(std::string_view text, const char* option, quillfen::Column& column) {
    if (text.empty()) {
        return std::string(option) + " names an empty column";
    }
    if (text.find_first_not_of("0123456789") != std::string_view::npos) {
        column.name.assign(text);
        column.number = 0;
        return std::string();
    }
    if (text.size() > 9 || text.find_first_not_of('0') == std::string_view::npos) {
        return std::string(option) + ": there is no column " + std::string(text) +
               "; columns are counted from 1";
    }
    std::from_chars(text.data(), text.data() + text.size(), column.number);
    return std::string();
}

// The settings, one "name=value" a line with the command line's option
// names (columns, series, delimiter, decimal-comma, keep-going; a flag
// without =value) and name, the input's name in messages; the usage error,
// or an empty string.
std::string readSettings(std::string_view text, quillfen::ReplaySettings& settings) {
    std::optional<std::string_view> columns;
    std::optional<std::string_view> series;
    std::optional<std::string_view> delimiter;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t equals = line.find('=');
        const std::string_view name = line.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
        if (name == "columns") {
            columns = value;
        } else if (name == "series") {
            series = value;
        } else if (name == "delimiter") {
            delimiter = value;
        } else if (name == "decimal-comma") {
            settings.decimalComma = true;
        } else if (name == "keep-going") {
            settings.keepGoing = true;
        } else if (name == "name") {
            settings.inputName.assign(value);
        }
    }
    if (delimiter) {
        const std::string_view d = *delimiter;
        settings.delimiter = d == "tab" || d == "\\t" ? '\t'
                             : d == "space"           ? quillfen::kSpaceDelimiter
                             : d.size() == 1 && quillfen::isPossibleDelimiter(d[0]) ? d[0]
                                                                                    : '\0';
        if (settings.delimiter == '\0') {
            return "--delimiter takes one character that is not part of a number, a quote or a comment, such "
                   "as "
                   "';', tab or space: " +
                   quillfen::inQuotes(d);
        }
    }
    settings.columnsGiven = columns.has_value();
    if (settings.columnsGiven) {
        // Fields as in a line of the input: "a,b",c names two columns.
        quillfen::LineParser parser;
        std::string why;
        if (!parser.split(*columns, why)) {
            return "--columns " + quillfen::inQuotes(*columns) + ": " + why;
        }
        if (parser.fields().size() != 2) {
            return "--columns takes two columns X,Y, found " + std::to_string(parser.fields().size()) + ": " +
                   quillfen::inQuotes(*columns);
        }
        for (int i = 0; i < 2; ++i) {
            const std::string error = readColumn(parser.fields()[i], "--columns", settings.columns[i]);
            if (!error.empty()) {
                return error;
            }
        }
    }
    settings.seriesGiven = series.has_value();
    if (settings.seriesGiven) {
        const std::string error = readColumn(*series, "--series", settings.series);
        if (!error.empty()) {
            return error;
        }
    }
    return quillfen::checkSettings(settings);
}

// Feeds one piece line by line, so that each row is known by its line.
void feedPiece(Replay& r, std::string_view bytes) {
    std::size_t start = 0;
    while (r.going && start < bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        if (end == bytes.size()) {
            r.going = r.engine->feed(bytes.substr(start));
            r.afterCr = false;
            r.sink.takeRows(r.linesEnded);
            return;
        }
        const bool lf = bytes[end] == '\n';
        // The LF of a CR LF whose CR ended the last piece, or the line
        // before: no new line.
        const bool newLine = !(lf && r.afterCr && end == start);
        r.afterCr = !lf;
        r.going = r.engine->feed(bytes.substr(start, end + 1 - start));
        if (newLine) {
            ++r.linesEnded;
        }
        r.sink.takeRows(r.linesEnded);
        start = end + 1;
    }
}

}  // namespace

extern "C" {

__attribute__((export_name("replayInput"))) char* replayInput(std::size_t size) {
    if (g_input.size() < size) {
        g_input.resize(size);
    }
    return g_input.data();
}

__attribute__((export_name("replayStart"))) int replayStart(std::size_t size) {
    delete g_replay;
    g_replay = new Replay();
    quillfen::ReplaySettings settings{};
    settings.delimiter = ',';
    settings.inputName = "-";
    const std::string usage = readSettings(std::string_view(g_input.data(), size), settings);
    if (!usage.empty()) {
        g_replay->sink.report("quillfen-replay: " + usage);
        g_replay->going = false;
        return 2;
    }
    ::clear();
    g_replay->engine =
        std::make_unique<quillfen::ReplayEngine>(settings, recordingAdd, &::clear, g_replay->sink);
    return 0;
}

__attribute__((export_name("replayFeed"))) int replayFeed(std::size_t size) {
    Replay& r = *g_replay;
    if (r.going) {
        feedPiece(r, std::string_view(g_input.data(), size));
    }
    return r.going ? 1 : 0;
}

__attribute__((export_name("replayFinish"))) int replayFinish() {
    Replay& r = *g_replay;
    const int status = r.engine->finish();
    // A last line without a line end is the one after the last line end.
    r.sink.takeRows(r.linesEnded + 1);
    return status;
}

__attribute__((export_name("replayDrain"))) void replayDrain() {
    g_replay->sink.drain();
}

__attribute__((export_name("replayOutput"))) const char* replayOutput() {
    return g_replay->sink.output_.data();
}
// Only the lines ended so far: the rest stays for the next drain.
__attribute__((export_name("replayOutputSize"))) std::size_t replayOutputSize() {
    return g_replay->sink.scanned();
}
__attribute__((export_name("replayMessages"))) const char* replayMessages() {
    return g_replay->sink.messages_.data();
}
__attribute__((export_name("replayMessagesSize"))) std::size_t replayMessagesSize() {
    return g_replay->sink.messages_.size();
}
__attribute__((export_name("replayRows"))) const Row* replayRows() {
    return g_replay->sink.rows_.data();
}
__attribute__((export_name("replayRowCount"))) std::size_t replayRowCount() {
    return g_replay->sink.rows_.size();
}
__attribute__((export_name("replaySeriesNames"))) const char* replaySeriesNames() {
    return g_replay->sink.names_.data();
}
__attribute__((export_name("replaySeriesNamesSize"))) std::size_t replaySeriesNamesSize() {
    return g_replay->sink.names_.size();
}

}  // extern "C"
