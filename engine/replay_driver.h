// The one loop of a replay: pieces of input into the engine until its end,
// or until the engine or the sink stops it. The program and the Python
// package read a file or a stream with read(); the page's worker, which
// reads a browser's file in JavaScript, hands its pieces to feed() below.
#ifndef QUILLFEN_REPLAY_DRIVER_H
#define QUILLFEN_REPLAY_DRIVER_H

#include <cstddef>
#include <string_view>

#include "quillfen.h"
#include "replay_engine.h"
#include "replay_settings.h"

namespace quillfen {

class ReplayDriver {
  public:
    // The settings must have passed checkSettings() (readReplayOptions()
    // checks them).
    ReplayDriver(const ReplaySettings& settings, quillfen_add_fn add, quillfen_clear_fn clear,
                 ReplaySink& sink)
        : sink_(sink), engine_(settings, add, clear, sink) {}

    // The next piece of input. False once the replay has stopped, the
    // engine's way or because the sink failed(); later pieces are ignored.
    bool feed(std::string_view piece);

    // The end of the input: the engine's exit status (ReplayEngine::finish).
    int finish() { return engine_.finish(); }

    // Reads the file descriptor to its end, in pieces of kPieceBytes, and
    // finishes. Returns 0, or the errno of a failed read, after which the
    // replay is interrupted, not finished; status is the exit status once
    // finished. A sink that failed ends it early, with neither.
    int readFrom(int fd, int& status);

    // A piece: what a pipe or a terminal hands over at once, so that each
    // result goes out before the next read waits.
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 16;

  private:
    ReplaySink& sink_;
    ReplayEngine engine_;
    bool going_ = true;
};

}  // namespace quillfen

#endif
