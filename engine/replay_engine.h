// A replay of a recording through the library's two entries: the reading
// rules of a line, the header, the columns, the series and their windows,
// the results and the messages of bad lines. It reads no file and writes
// none: its input comes in pieces of any size and everything it makes goes
// to a sink, in order.
#ifndef QUILLFEN_REPLAY_ENGINE_H
#define QUILLFEN_REPLAY_ENGINE_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "quillfen.h"
#include "replay_settings.h"
#include "result_writer.h"

namespace quillfen {

class ReplaySink {
  public:
    virtual ~ReplaySink() = default;
    // The next bytes of the output CSV: the header, result lines, and an
    // empty line where every series is cleared.
    virtual void write(std::string_view output) = 0;
    // One message without its line end, such as
    // "data.csv:7: y '0.5x' has characters after the number"; every output
    // line before it has already been written.
    virtual void report(std::string_view message) = 0;
    // A bad line, with its number: a message as report() takes it.
    virtual void badLine(unsigned long line, std::string_view message) {
        static_cast<void>(line);
        report(message);
    }

    // True for a sink that takes each sample's result as numbers through
    // result(), where its output line would have been written: asked once,
    // when the engine is made. The header and the empty lines still come
    // through write(), in order with the results.
    virtual bool takesResults() const { return false; }
    virtual void result(const ReplayResult& result) { static_cast<void>(result); }

    // True once the sink can take nothing more, such as an output that
    // cannot be written: the driver (replay_driver.h) stops reading then.
    virtual bool failed() const { return false; }
};

class ReplayEngine {
  public:
    // The settings must have passed checkSettings(). The library's window is
    // cleared first: it may hold the samples of an earlier replay.
    ReplayEngine(const ReplaySettings& settings, quillfen_add_fn add, quillfen_clear_fn clear,
                 ReplaySink& sink);
    ~ReplayEngine();
    ReplayEngine(const ReplayEngine&) = delete;
    ReplayEngine& operator=(const ReplayEngine&) = delete;

    // The next bytes of the input. Lines end with LF, CR LF or CR, even
    // across pieces; a UTF-8 byte order mark at the start is skipped; a line
    // of more than kMaxLineBytes is a bad line. Everything made so far is
    // written to the sink before it returns. False once the replay has
    // stopped: later input is ignored.
    bool feed(std::string_view bytes);

    // The end of the input: the last line if it had no line end, the header
    // if nothing wrote it yet, and the count of skipped lines. Returns the
    // exit status: 0 if all was replayed, 1 after a bad line, 2 after a
    // usage error found in the input (a header without a named column, more
    // series than the limit, ...).
    int finish();

    // The input broke off (a read error): writes what is due, the header
    // once anything was fed, without taking a last unended line as a line.
    void interrupt();

    static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillfen

#endif
