// The replay engine's series on arbitrary recordings: interleaving several
// series' rows never changes any series' intervals. The bytes choose the
// rows (a series and its x and y, or a clear of every series); the engine
// replays them once interleaved with a series column, and once for each
// series alone as plain x,y lines with the same clears. Every series' lines
// must be the same, bit for bit, in the same order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "quillfen.h"
#include "replay_engine.h"
#include "replay_line.h"

namespace {

struct Lines : quillfen::ReplaySink {
    std::string output;
    void write(std::string_view bytes) override { output.append(bytes); }
    void report(std::string_view message) override {
        // A level above 1.5 is warned of once, as a percentage may be; that is no fault.
        if (message.find(" is above 1.5; levels are fractions of full") != std::string_view::npos) {
            return;
        }
        std::fprintf(stderr, "unexpected message: %.*s\n", static_cast<int>(message.size()), message.data());
        std::abort();
    }
};

// The sample lines of a replay, without the header and the empty lines.
std::vector<std::string> replay(const quillfen::ReplaySettings& settings, const std::string& input) {
    Lines sink;
    quillfen::ReplayEngine engine(settings, add, clear, sink);
    engine.feed(input);
    if (engine.finish() != 0) {
        std::abort();
    }
    std::vector<std::string> lines;
    std::size_t at = sink.output.find('\n') + 1;
    for (std::size_t end; (end = sink.output.find('\n', at)) != std::string::npos; at = end + 1) {
        if (end != at) {
            lines.push_back(sink.output.substr(at, end - at));
        }
    }
    return lines;
}

// A value from the next bytes: mostly levels and times that make the fit
// do something, sometimes any double at all.
double value(const std::uint8_t*& data, const std::uint8_t* end) {
    static const double kChosen[] = {0.0,   0.9,  0.5,   0.45, 0.2,   0.1,   0.05,
                                     100.0, 60.0, 1.7e9, -1.0, 1e300, 1e-300};
    if (data == end) {
        return 0.0;
    }
    const std::uint8_t b = *data++;
    if (b == 0xff && end - data >= 8) {
        double any;
        std::memcpy(&any, data, sizeof any);
        data += 8;
        return any;
    }
    if (b == 0xfe) {
        return __builtin_nan("");
    }
    if (b >= 0xc0) {
        return static_cast<double>(b - 0xc0) * 100.0;  // times, repeated too
    }
    return kChosen[b % (sizeof kChosen / sizeof kChosen[0])] * (1.0 + static_cast<double>(b >> 4) / 64.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t* const end = data + size;
    const std::size_t count = 2 + *data++ % 4;
    std::string interleaved;
    std::vector<std::string> alone(count);
    std::vector<std::size_t> order;
    while (data != end) {
        const std::uint8_t row = *data++;
        if (row % 16 == 15) {
            interleaved += "clear\n";
            for (std::string& text : alone) {
                text += "clear\n";
            }
            continue;
        }
        const std::size_t series = row % count;
        std::string sample;
        quillfen::appendShortest(sample, value(data, end));
        sample += ',';
        quillfen::appendShortest(sample, value(data, end));
        sample += '\n';
        interleaved += "s" + std::to_string(series) + "," + sample;
        alone[series] += sample;
        order.push_back(series);
    }
    quillfen::ReplaySettings bySeries;
    bySeries.seriesGiven = true;
    bySeries.series.number = 1;
    const std::vector<std::string> together = replay(bySeries, interleaved);
    std::vector<std::vector<std::string>> each;
    for (const std::string& text : alone) {
        each.push_back(replay(quillfen::ReplaySettings{}, text));
    }
    if (together.size() != order.size()) {
        std::abort();
    }
    std::vector<std::size_t> next(count, 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t series = order[i];
        const std::string expected = "s" + std::to_string(series) + "," + each[series].at(next[series]++);
        if (together[i] != expected) {
            std::fprintf(stderr, "row %zu: '%s' interleaved, '%s' alone\n", i, together[i].c_str(),
                         expected.c_str());
            std::abort();
        }
    }
    return 0;
}
