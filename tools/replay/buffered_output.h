// Output gathered in a fixed buffer and written to a file descriptor in
// large blocks, or sooner on flush(). The first failed write is kept and
// every later one is skipped, so the caller can stop at once.
#ifndef QUILLFEN_BUFFERED_OUTPUT_H
#define QUILLFEN_BUFFERED_OUTPUT_H

#include <cstddef>
#include <string_view>

#include "replay_line.h"

namespace quillfen {

class BufferedOutput {
  public:
    explicit BufferedOutput(int fd) : fd_(fd) {}
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;

    void append(std::string_view text);

    // One sample's line: x,y,interval.
    void appendSample(double x, double y, double interval) {
        reserve(3 * kShortestMaxChars + 3);
        char* p = buffer_ + used_;
        p = writeShortest(p, x);
        *p++ = ',';
        p = writeShortest(p, y);
        *p++ = ',';
        p = writeShortest(p, interval);
        *p++ = '\n';
        used_ = static_cast<std::size_t>(p - buffer_);
    }

    // Writes what is held; false if this or an earlier write failed.
    bool flush();
    // Drops what is held, unwritten.
    void discard() { used_ = 0; }

    bool failed() const { return error_ != 0; }
    int writeError() const { return error_; }

  private:
    void reserve(std::size_t bytes) {
        if (sizeof buffer_ - used_ < bytes) {
            flush();
        }
    }

    int fd_;
    int error_ = 0;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

}  // namespace quillfen

#endif
