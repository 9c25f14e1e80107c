// quillfen-replay.wasm: the replay engine and the library in one module, for
// the playground's worker. The worker writes the settings and then each
// piece of the input into the module's memory, and after each call takes
// what came out: the output bytes, exactly what quillfen-replay writes, the
// messages, and for every result row what the page needs to place it (the
// input line it came from, its series, and x, y and the interval exactly
// as add() gave them).
//
// Everything is reached through these functions, in this order:
//   replayInput(size) -> room for the next piece of input (or the settings)
//   replayStart(size) -> 0, or 2 with the usage error in the messages
//   replayFeed(size)  -> 1 while the replay goes on, 0 once it has stopped
//   replayFinish()    -> the exit status
// and after each of the last three the output, messages and rows below,
// emptied by replayDrain().
#include <cstddef>
#include <cstdint>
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

// Takes each result as numbers for its row and writes its line with the
// engine's own formatter, so that the output is the program's, byte for
// byte.
class Collector : public quillfen::ReplaySink {
  public:
    explicit Collector(bool withSeries) : withSeries_(withSeries) {}

    // With results taken as numbers, only the header and the empty lines
    // where every series is cleared come here.
    void write(std::string_view output) override {
        for (const char c : output) {
            if (c != '\n') {
                continue;
            }
            if (!headerEnded_) {
                headerEnded_ = true;
            } else {
                ++epoch_;
                // The engine numbers its series anew from here.
                pageNumbers_.clear();
            }
        }
        output_.append(output);
    }
    void report(std::string_view message) override {
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
            message.remove_suffix(1);
        }
        messages_.append(message);
        messages_ += '\n';
    }
    bool takesResults() const override { return true; }
    void result(const quillfen::ReplayResult& r) override {
        Row row{};
        row.x = r.x;
        row.y = r.y;
        row.interval = r.interval;
        row.line = static_cast<std::uint32_t>(r.line);
        row.offset = static_cast<std::uint32_t>(output_.size());
        row.epoch = epoch_;
        if (withSeries_) {
            row.series = pageNumber(r);
        }
        quillfen::appendResultLine(output_, r, withSeries_);
        rows_.push_back(row);
    }

    void drain() {
        output_.clear();
        messages_.clear();
        rows_.clear();
        names_.clear();
    }

    std::string output_;
    std::string messages_;
    std::vector<Row> rows_;
    // The series first seen since the last drain, as printed, one a line.
    std::string names_;

  private:
    // The page numbers a series once over the whole replay, where the engine
    // numbers it anew after every clear: its name is looked up only the
    // first time the engine's number for it comes since the last clear.
    std::uint32_t pageNumber(const quillfen::ReplayResult& r) {
        if (r.seriesNumber < pageNumbers_.size()) {
            return pageNumbers_[r.seriesNumber];
        }
        auto it = series_.find(r.series);
        if (it == series_.end()) {
            it = series_.emplace(std::string(r.series), static_cast<std::uint32_t>(series_.size())).first;
            quillfen::appendCsvField(names_, r.series);
            names_ += '\n';
        }
        pageNumbers_.resize(r.seriesNumber + 1, it->second);
        return it->second;
    }

    const bool withSeries_;
    bool headerEnded_ = false;
    std::uint32_t epoch_ = 0;
    // Looked up by a result's series, without a string of its own.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> series_;
    // By the engine's number since the last clear, the page's.
    std::vector<std::uint32_t> pageNumbers_;
};

struct Replay {
    explicit Replay(bool withSeries) : sink(withSeries) {}
    Collector sink;
    std::unique_ptr<quillfen::ReplayEngine> engine;
    bool going = true;
};

Replay* g_replay = nullptr;
std::vector<char> g_input;

// The settings, one "name=value" a line with the command line's option
// names (columns, series, delimiter, decimal-comma, keep-going, percent,
// missing, clear-on-rise; a flag without =value) and name, the input's name
// in messages; the usage error, or an empty string.
std::string readSettings(std::string_view text, quillfen::ReplaySettings& settings) {
    std::optional<std::string_view> columns;
    std::optional<std::string_view> series;
    std::optional<std::string_view> delimiter;
    std::optional<std::string_view> missing;
    std::optional<std::string_view> rise;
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
        } else if (name == "percent") {
            settings.percent = true;
        } else if (name == "missing") {
            missing = value;
        } else if (name == "clear-on-rise") {
            rise = value;
        } else if (name == "name") {
            settings.inputName.assign(value);
        }
    }
    // The values are read as quillfen-replay's command line reads them, with
    // its messages.
    if (delimiter) {
        const std::string error = quillfen::parseDelimiterOption(*delimiter, settings.delimiter);
        if (!error.empty()) {
            return error;
        }
    }
    settings.columnsGiven = columns.has_value();
    if (settings.columnsGiven) {
        const std::string error = quillfen::parseColumns(*columns, settings.columns);
        if (!error.empty()) {
            return error;
        }
    }
    settings.seriesGiven = series.has_value();
    if (settings.seriesGiven) {
        const std::string error = quillfen::parseColumn(*series, "--series", settings.series);
        if (!error.empty()) {
            return error;
        }
    }
    if (missing) {
        const std::string error = quillfen::parseMissing(*missing, "--missing", settings.missing);
        if (!error.empty()) {
            return error;
        }
    }
    if (rise) {
        const std::string error = quillfen::parseClearOnRise(*rise, "--clear-on-rise", settings.clearOnRise);
        if (!error.empty()) {
            return error;
        }
    }
    return quillfen::checkSettings(settings);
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
    quillfen::ReplaySettings settings{};
    settings.delimiter = ',';
    settings.inputName = "-";
    const std::string usage = readSettings(std::string_view(g_input.data(), size), settings);
    delete g_replay;
    g_replay = new Replay(settings.seriesGiven);
    if (!usage.empty()) {
        g_replay->sink.report("quillfen-replay: " + usage);
        g_replay->going = false;
        return 2;
    }
    g_replay->engine = std::make_unique<quillfen::ReplayEngine>(settings, &::add, &::clear, g_replay->sink);
    return 0;
}

// Each piece goes to the engine whole: the results say which line they are.
__attribute__((export_name("replayFeed"))) int replayFeed(std::size_t size) {
    Replay& r = *g_replay;
    if (r.going) {
        r.going = r.engine->feed(std::string_view(g_input.data(), size));
    }
    return r.going ? 1 : 0;
}

__attribute__((export_name("replayFinish"))) int replayFinish() {
    return g_replay->engine->finish();
}

__attribute__((export_name("replayDrain"))) void replayDrain() {
    g_replay->sink.drain();
}

__attribute__((export_name("replayOutput"))) const char* replayOutput() {
    return g_replay->sink.output_.data();
}
// The engine hands over whole lines only, before each call returns.
__attribute__((export_name("replayOutputSize"))) std::size_t replayOutputSize() {
    return g_replay->sink.output_.size();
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
