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
// emptied by replayDrain(). replayOptionTable() gives the engine's table of
// options, for the page's controls and link.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "option_table.h"
#include "quillfen.h"
#include "replay_driver.h"

namespace {

// One row of the output as the page places it. The output bytes of a row
// start at offset in the drained output; series is the engine's number for
// it, epoch counts the lines where every series was cleared (the output's
// empty lines) before it.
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
    void write(std::string_view output) override { output_.append(output); }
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
        row.epoch = static_cast<std::uint32_t>(r.epoch);
        if (withSeries_) {
            row.series = static_cast<std::uint32_t>(r.seriesNumber);
            // The engine numbers series in order of first appearance.
            if (r.seriesNumber == seriesCount_) {
                ++seriesCount_;
                quillfen::appendCsvField(names_, r.series);
                names_ += '\n';
            }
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
    const bool withSeries_;
    std::size_t seriesCount_ = 0;
};

struct Replay {
    explicit Replay(bool withSeries) : sink(withSeries) {}
    Collector sink;
    std::unique_ptr<quillfen::ReplayDriver> driver;
};

Replay* g_replay = nullptr;
std::vector<char> g_input;
// The engine's table of options, as text for the page.
std::string g_optionTable;

// The settings, one "name=value" a line with the names of the engine's
// table of options (a flag without =value), and name, the input's name in
// messages; read by the table's rules, with the command line's messages.
// Returns the usage error, or an empty string.
std::string readSettings(std::string_view text, quillfen::ReplaySettings& settings) {
    std::vector<quillfen::OptionValue> given;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t equals = line.find('=');
        const std::string_view name = line.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
        if (name == "name") {
            settings.inputName.assign(value);
        } else {
            given.push_back(quillfen::OptionValue{name, value});
        }
    }
    return quillfen::readReplayOptions(given, settings);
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
        return 2;
    }
    g_replay->driver = std::make_unique<quillfen::ReplayDriver>(settings, &::add, &::clear, g_replay->sink);
    return 0;
}

// Each piece goes to the driver whole, as the program's reads do: the
// results say which line they are.
__attribute__((export_name("replayFeed"))) int replayFeed(std::size_t size) {
    Replay& r = *g_replay;
    return r.driver && r.driver->feed(std::string_view(g_input.data(), size)) ? 1 : 0;
}

__attribute__((export_name("replayFinish"))) int replayFinish() {
    return g_replay->driver->finish();
}

// The engine's table of options (option_table.h), from which the page
// makes its controls and its link: one option a line, its name, kind,
// value name, default, choices and help separated by tabs.
__attribute__((export_name("replayOptionTable"))) const char* replayOptionTable() {
    if (g_optionTable.empty()) {
        g_optionTable = quillfen::replayOptionTable();
    }
    return g_optionTable.data();
}
__attribute__((export_name("replayOptionTableSize"))) std::size_t replayOptionTableSize() {
    return replayOptionTable() == nullptr ? 0 : g_optionTable.size();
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
