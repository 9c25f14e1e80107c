/*
 * Turns raw bytes into CSV results, one line at a time. feed() cuts the bytes into lines and hands
 * them to line(), which parses each one, passes a sample to the windows and writes it with its
 * interval to the sink. finish() has to come last: it runs a final line that had no line end, then
 * turns the count of bad lines into the exit status.
 */
#include "replay_engine.h"

#include <unordered_map>

#include "replay_line.h"
#include "series_windows.h"

namespace quillfen {
namespace {
// Maps a series name to the index its window is known by, from 0 in order of first appearance.
std::unordered_map<std::string, std::size_t> g_names;
}
class ReplayEngine::Impl {
  public:
    Impl(const ReplaySettings& s, quillfen_add_fn add, quillfen_clear_fn clear, ReplaySink& sink);
    void line(std::string_view text);
    bool feed(std::string_view bytes);
    int finish();
    ReplaySettings settings_;
    ReplaySink& sink_;
    SeriesWindows windows_;
    LineParser parser_;
    std::string pending_;
    std::size_t lineNumber_ = 0;
    bool started_ = false, stopped_ = false, cr_ = false;
    int bad_ = 0;
    std::string out_;
};
ReplayEngine::ReplayEngine(const ReplaySettings& s, quillfen_add_fn add, quillfen_clear_fn clear, ReplaySink& sink)
    : impl_(std::make_unique<Impl>(s, add, clear, sink)) {}
ReplayEngine::~ReplayEngine() = default;
bool ReplayEngine::feed(std::string_view b) { return impl_->feed(b); }
int ReplayEngine::finish() { return impl_->finish(); }
void ReplayEngine::interrupt() {}
ReplayEngine::Impl::Impl(const ReplaySettings& s, quillfen_add_fn add, quillfen_clear_fn clear, ReplaySink& sink)
    : settings_(s), sink_(sink), windows_(add, clear) {
    g_names.clear();
    LineFormat f;
    f.delimiter = s.delimiter;
    if (s.seriesGiven) {
        // Settings count columns from 1, the parser from 0. x and y take the first two columns the
        // series leaves free: series 1 gives x 1 and y 2, series 2 gives x 0 and y 2, series 3
        // gives x 0 and y 1.
        f.seriesColumn = s.series.number ? s.series.number - 1 : 0;
        f.xColumn = f.seriesColumn == 0 ? 1 : 0;
        f.yColumn = f.xColumn + 1 == f.seriesColumn ? f.xColumn + 2 : f.xColumn + 1;
        f.twoFields = false;
    }
    if (s.columnsGiven) {
        // Explicit columns replace the ones derived from the series, so this step has to follow
        // it.
        f.xColumn = s.columns[0].number - 1;
        f.yColumn = s.columns[1].number - 1;
        f.twoFields = false;
    }
    parser_.setFormat(f);
}
void ReplayEngine::Impl::line(std::string_view text) {
    ++lineNumber_;
    if (stopped_) return;
    if (!started_) {
        started_ = true;
        sink_.write(settings_.seriesGiven ? "series,x,y,interval\n" : "x,y,interval\n");
    }
    const ReplayLine& r = parser_.parse(text);
    if (r.kind == LineKind::kSample) {
        std::size_t index = 0;
        out_.clear();
        if (settings_.seriesGiven) {
            // size() is read before the insertion, so a new name gets the next free index and a
            // known name keeps its own.
            auto [it, fresh] = g_names.emplace(std::string(r.series), g_names.size());
            index = it->second;
            appendCsvField(out_, r.series);
            out_ += ',';
        }
        const double interval = windows_.add(index, r.x, r.y);
        appendShortest(out_, r.x);
        out_ += ',';
        appendShortest(out_, r.y);
        out_ += ',';
        appendShortest(out_, interval);
        out_ += '\n';
        sink_.write(out_);
    } else if (r.kind == LineKind::kClear) {
        // Windows and names go together: indices restart at 0, and a window left over would pass
        // to another series.
        windows_.clearAll();
        g_names.clear();
        sink_.write("\n");
    } else if (r.kind == LineKind::kError || (r.kind == LineKind::kNames && lineNumber_ > 1)) {
        ++bad_;
        sink_.report(settings_.inputName + ":" + std::to_string(lineNumber_) + ": " + r.message);
        if (!settings_.keepGoing) stopped_ = true;
    }
}
bool ReplayEngine::Impl::feed(std::string_view bytes) {
    for (char c : bytes) {
        // The \r has already ended the line. cr_ outlives the call, so a \r\n split between two
        // pieces still counts once.
        if (cr_ && c == '\n') {
            cr_ = false;
            continue;
        }
        cr_ = c == '\r';
        if (c == '\n' || c == '\r') {
            line(pending_);
            pending_.clear();
        } else {
            pending_ += c;
        }
    }
    return !stopped_;
}
int ReplayEngine::Impl::finish() {
    if (!pending_.empty()) line(pending_);
    if (bad_ && settings_.keepGoing) sink_.report("quillfen-replay: " + std::to_string(bad_) + " bad lines skipped");
    return bad_ ? 1 : 0;
}
}  // namespace quillfen
