/*
 * Carries input from a file descriptor or a caller's pieces into the engine, with going_ keeping
 * the loop open until the engine or the sink stops it.
 */
#include "replay_driver.h"

#include <cerrno>
#include <vector>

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

bool ReplayDriver::feed(std::string_view piece) {
    if (going_) {
        going_ = engine_.feed(piece) && !sink_.failed();
    }
    return going_;
}

int ReplayDriver::readFrom(int fd, int& status) {
    // Not on the stack: a thread of a host may have little.
    std::vector<char> buffer(kPieceBytes);
    while (going_) {
        long got;
        do {
            got = readSome(fd, buffer.data(), buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            // Saved first, since interrupt() may write to the sink and change errno.
            const int error = errno;
            engine_.interrupt();
            return error;
        }
        if (got == 0) {
            break;
        }
        feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // With a failed sink status stays unset although 0 is returned, so the caller must ask the
    // sink too.
    if (!sink_.failed()) {
        status = engine_.finish();
    }
    return 0;
}

}  // namespace quillfen
