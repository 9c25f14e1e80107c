/*
 * Writes each piece straight to the descriptor, looping because the system may accept only part of
 * it at a time.
 */
#include "output_file.h"

#include <cerrno>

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

bool OutputFile::write(std::string_view data) {
    std::size_t done = 0;
    while (error_ == 0 && done < data.size()) {
        const long wrote = writeSome(fd_, data.data() + done, data.size() - done);
        if (wrote > 0) {
            // An interrupted write matches no branch here and is simply tried again from the same
            // offset.
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR) {
            error_ = errno;
        } else if (wrote == 0) {
            // A write of 0 bytes sets no errno, so EIO stands in; without it the loop could spin.
            error_ = EIO;
        }
    }
    return error_ == 0;
}

}  // namespace quillfen
