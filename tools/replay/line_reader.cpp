/*
 * Cuts a descriptor's bytes into lines without waiting for more input than a line needs. next()
 * scans the current block and calls fill() when it is used up. A line within one block is returned
 * in place, while one that spans blocks is gathered in carry_. The flags for a preceding \r and
 * for an overlong line persist between calls, because either can straddle two reads.
 */
#include "line_reader.h"

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quillfen {

namespace {

long readSome(int fd, char* buffer, std::size_t size) {
#ifdef _WIN32
    return _read(fd, buffer, static_cast<unsigned>(size));
#else
    return static_cast<long>(::read(fd, buffer, size));
#endif
}

}  // namespace

LineReader::LineReader(int fd, std::size_t maxLine, std::function<bool()> beforeRead)
    : fd_(fd), maxLine_(maxLine), beforeRead_(std::move(beforeRead)) {}

LineReader::Status LineReader::fill() {
    if (beforeRead_ && !beforeRead_()) {
        return Status::kStopped;
    }
    long got;
    do {
        got = readSome(fd_, buffer_, sizeof buffer_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error_ = errno;
        return Status::kReadError;
    }
    hasRead_ = true;
    pos_ = 0;
    len_ = static_cast<std::size_t>(got);
    // At the end pos_ and len_ are both 0, so a further next() reads the descriptor again.
    return got == 0 ? Status::kEnd : Status::kLine;
}

LineReader::Status LineReader::next(std::string_view& line) {
    carry_.clear();
    for (;;) {
        if (pos_ == len_) {
            const Status filled = fill();
            if (filled == Status::kEnd) {
                // Input that stops without a line end still yields its last line; the end is
                // reported by the call after.
                line = carry_;
                return carry_.empty() ? Status::kEnd : Status::kLine;
            }
            if (filled != Status::kLine) {
                return filled;
            }
        }
        // A \r returns its line at once, since waiting to see whether \n follows could block on a
        // terminal.
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* start = buffer_ + pos_;
        const std::size_t available = len_ - pos_;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t before = newline != nullptr ? static_cast<std::size_t>(newline - start) : available;
        // Searched only up to the \n, so a \r of a later line is not taken for this one's end.
        const auto* carriageReturn = static_cast<const char*>(std::memchr(start, '\r', before));
        const char* end = carriageReturn != nullptr ? carriageReturn : newline;
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - start) : available;
        if (skipping_) {
            // The rest of a line too long to hold, read and dropped.
            pos_ += end != nullptr ? length + 1 : length;
            skipping_ = end == nullptr;
            afterCarriageReturn_ = carriageReturn != nullptr;
            continue;
        }
        // A line of exactly maxLine_ bytes passes: with a limit of 10 and 8 bytes carried, 2 more
        // fit and 3 do not. The result is returned before the line's end has been seen, and
        // skipping_ makes the next call drop the rest.
        if (carry_.size() + length > maxLine_) {
            carry_.clear();
            pos_ += end != nullptr ? length + 1 : length;
            skipping_ = end == nullptr;
            afterCarriageReturn_ = carriageReturn != nullptr;
            return Status::kTooLong;
        }
        if (end == nullptr) {
            carry_.append(start, length);
            pos_ = len_;
            continue;
        }
        pos_ += length + 1;
        afterCarriageReturn_ = carriageReturn != nullptr;
        if (carry_.empty()) {
            line = std::string_view(start, length);
        } else {
            carry_.append(start, length);
            line = carry_;
        }
        return Status::kLine;
    }
}

}  // namespace quillfen
