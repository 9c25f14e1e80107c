/*
 * Collects text in the buffer and empties it through flush() when it is full, so many small
 * appends need few system calls.
 */
#include "buffered_output.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quillfen {

namespace {

long writeSome(int fd, const char* data, std::size_t size) {
#ifdef _WIN32
    return _write(fd, data, static_cast<unsigned>(size));
#else
    return static_cast<long>(::write(fd, data, size));
#endif
}

}  // namespace

void BufferedOutput::append(std::string_view text) {
    while (!text.empty()) {
        // Guarantees at least one free byte, so each pass advances: with 6 bytes free, a 10-byte
        // text goes in as 6 and then 4.
        reserve(1);
        const std::size_t room = sizeof buffer_ - used_;
        const std::size_t n = text.size() < room ? text.size() : room;
        std::memcpy(buffer_ + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

bool BufferedOutput::flush() {
    std::size_t done = 0;
    while (error_ == 0 && done < used_) {
        const long wrote = writeSome(fd_, buffer_ + done, used_ - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR) {
            error_ = errno;
        } else if (wrote == 0) {
            error_ = EIO;
        }
    }
    // Emptied after a failure too, or append() would find no room and loop forever.
    used_ = 0;
    return error_ == 0;
}

}  // namespace quillfen
