// Lines from a file descriptor, each at most a given length, ended by \n,
// \r\n or a lone \r.
#ifndef QUILLFEN_LINE_READER_H
#define QUILLFEN_LINE_READER_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillfen {

class LineReader {
  public:
    enum class Status {
        kLine,       // a line, without its line end
        kEnd,        // no more input
        kTooLong,    // the line has more than maxLine bytes; the next call
                     // goes on after its end, reading the rest but holding none of it
        kReadError,  // readError() says why
        kStopped,    // beforeRead asked to stop
    };

    // beforeRead, if set, runs before every read of the descriptor, which may
    // wait for input; returning false stops the reader.
    LineReader(int fd, std::size_t maxLine, std::function<bool()> beforeRead = {});
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The view stays valid until the next call.
    Status next(std::string_view& line);

    int readError() const { return error_; }
    // Whether any read has returned, data or the end, without an error.
    bool hasRead() const { return hasRead_; }

  private:
    Status fill();

    int fd_;
    std::size_t maxLine_;
    std::function<bool()> beforeRead_;
    // Read what is there rather than waiting for a full block: a pipe or a
    // terminal hands out each line as it comes.
    char buffer_[1 << 16];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    // The previous line ended with \r: a \n right after it belongs to it.
    bool afterCarriageReturn_ = false;
    bool hasRead_ = false;
    // Within a line too long to hold: everything up to its end is dropped.
    bool skipping_ = false;
    int error_ = 0;
    // A line that spans reads; never more than maxLine_ bytes.
    std::string carry_;
};

}  // namespace quillfen

#endif
