/*
 * Reads a file whole into a string and replaces it through a temporary file beside it. A
 * replacement goes through fixed steps: write, sync, close, rename, then sync of the folder. A
 * failed step ends it at once with errno's reason, so the real path changes only after the new
 * bytes are synced. The folder's descriptor is opened by the first write() and kept for later ones
 * until the destructor.
 */
#include "state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillfen {

std::string systemReason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return false;
        }
        // A write may take only part of the text: if 4 of 10 bytes went, the next turn starts at
        // the fifth byte with 6 left.
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

StateFile::StateFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".tmp") {
    const std::size_t slash = path_.rfind('/');
    // "state" gives ".", "/state" gives "/", and "/var/q/state" gives "/var/q".
    folder_ = slash == std::string::npos ? std::string(".")
              : slash == 0               ? std::string("/")
                                         : path_.substr(0, slash);
}

StateFile::~StateFile() {
    if (folderFd_ >= 0) {
        ::close(folderFd_);
    }
}

bool StateFile::read(std::string& text, bool& exists, std::string& error) {
    text.clear();
    exists = false;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        error = systemReason("cannot read " + path_);
        return false;
    }
    exists = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = systemReason("cannot read " + path_);
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

bool StateFile::write(std::string_view text, std::string& error) {
    if (folderFd_ < 0) {
        folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ < 0) {
            error = systemReason("cannot open the folder " + folder_ + " of the state file");
            return false;
        }
    }
    // O_TRUNC discards what a failed earlier attempt left in the temporary file; the mode 0600
    // counts only when the file is created.
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = systemReason("cannot write " + temporary_);
        return false;
    }
    if (!writeAll(fd, text)) {
        // The reason is built before close(), which may change errno.
        error = systemReason("cannot write " + temporary_);
        ::close(fd);
        return false;
    }
    if (::fsync(fd) != 0) {
        error = systemReason("cannot sync " + temporary_);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = systemReason("cannot write " + temporary_);
        return false;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = systemReason("cannot rename " + temporary_ + " to " + path_);
        return false;
    }
    // The rename itself is on the disk only once the folder is.
    if (::fsync(folderFd_) != 0) {
        // The rename has already happened, so after this failure path_ names the new text although
        // the caller gets false.
        error = systemReason("cannot sync the folder " + folder_);
        return false;
    }
    return true;
}

}  // namespace quillfen
