// quillfen-replay: feeds a recorded series to the library, as a host would,
// and prints the interval that add() wrote for every sample.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "buffered_output.h"
#include "library_loader.h"
#include "line_reader.h"
#include "replay_line.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace {

// A longer line is refused: memory stays bounded whatever the input, such
// as /dev/zero or a file that never ends a line.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

constexpr const char* kUsage =
    "usage: quillfen-replay [--library PATH] [FILE]\n"
    "\n"
    "Replays a series of samples through the library and prints, for each\n"
    "sample, the interval until the next check as CSV: x,y,interval. An\n"
    "empty line marks where a 'clear' ended a series.\n"
    "\n"
    "FILE holds one sample a line as x,y; a line 'clear' starts a new series;\n"
    "empty lines and lines starting with # are skipped, and so is a first\n"
    "line of two names such as time,level. Lines end with LF, CR LF or CR\n"
    "and hold at most 1048576 bytes. Without FILE, or with -, the samples\n"
    "are read from standard input; each result is written as soon as no\n"
    "more input is waiting.\n"
    "\n"
    "  --library PATH  load the library from PATH instead of the one\n"
    "                  installed beside this program\n"
    "  -h, --help      print this text\n"
    "  --              end of the options: a FILE that follows may start with -\n"
    "\n"
    "Exit status: 0 on success, 1 on a bad input line (reported as\n"
    "FILE:LINE: reason, after every result before it), 2 on a usage error,\n"
    "an input that cannot be read, an output that cannot be written or a\n"
    "library that cannot be loaded.\n";

int usageError(const char* what, const char* arg) {
    std::fprintf(stderr, "quillfen-replay: %s%s\ntry 'quillfen-replay --help'\n", what, arg);
    return 2;
}

int writeFailed(const quillfen::BufferedOutput& out) {
    std::fprintf(stderr, "quillfen-replay: cannot write the output: %s\n", std::strerror(out.writeError()));
    return 2;
}

int openInput(const char* path) {
#ifdef _WIN32
    const int fd = _open(path, _O_RDONLY | _O_BINARY);
    // Windows refuses to open a folder with EACCES, which would read as a
    // question of permissions.
    struct stat st {};
    if (fd < 0 && errno == EACCES && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
    }
    return fd;
#else
    return ::open(path, O_RDONLY | O_BINARY);
#endif
}

// Whether the input may make a read wait: anything but a regular file.
bool isLive(int fd) {
    struct stat st {};
    return fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

// The reason the input cannot be read at all, or 0: a closed descriptor,
// or a folder, which a read would only refuse after the header is out.
int unreadableReason(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string libraryPath;
    bool libraryGiven = false;
    const char* fileArg = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnded && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            quillfen::BufferedOutput out(1);
            out.append(kUsage);
            return out.flush() ? 0 : writeFailed(out);
        }
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && std::strcmp(arg, "--library") == 0) {
            if (i + 1 == argc) {
                return usageError("--library needs a PATH", "");
            }
            libraryPath = argv[++i];
            libraryGiven = true;
        } else if (!optionsEnded && std::strncmp(arg, "--library=", 10) == 0) {
            libraryPath = arg + 10;
            libraryGiven = true;
        } else if (!optionsEnded && arg[0] == '-' && arg[1] != '\0') {
            return usageError("unknown option ", arg);
        } else if (fileArg != nullptr) {
            return usageError("more than one FILE: ", arg);
        } else {
            fileArg = arg;
        }
    }
    if (libraryGiven && libraryPath.empty()) {
        return usageError("--library PATH is empty", "");
    }

    const bool fromStdin = fileArg == nullptr || std::strcmp(fileArg, "-") == 0;
    const char* inputName = fromStdin ? "-" : fileArg;
    const char* readableName = fromStdin ? "standard input" : fileArg;
    const int input = fromStdin ? 0 : openInput(fileArg);
    const int unreadable = input < 0 ? errno : unreadableReason(input);
    if (unreadable != 0) {
        std::fprintf(stderr, "quillfen-replay: cannot read %s: %s\n", readableName,
                     std::strerror(unreadable));
        return 2;
    }

    if (!libraryGiven) {
        std::string why;
        libraryPath = quillfen::defaultLibraryPath(why);
        if (libraryPath.empty()) {
            std::fprintf(stderr,
                         "quillfen-replay: cannot find the library beside this program (%s);\n"
                         "choose it with --library PATH\n",
                         why.c_str());
            return 2;
        }
    }
    quillfen::LoadedLibrary library;
    std::string reason;
    if (!library.open(libraryPath, reason)) {
        std::fprintf(stderr, "quillfen-replay: cannot load the library %s: %s\n", libraryPath.c_str(),
                     reason.c_str());
        return 2;
    }

    quillfen::BufferedOutput out(1);
    out.append("x,y,interval\n");
    // Before waiting on a pipe or a terminal, everything computed so far
    // goes out; a file is read without waiting and written in full blocks.
    const bool live = isLive(input);
    bool started = false;
    quillfen::LineReader reader(input, kMaxLineBytes, [&] {
        const bool ok = !live || !started || out.flush();
        started = true;
        return ok;
    });

    std::string_view line;
    unsigned long lineNumber = 0;
    bool seenContent = false;
    // Whether a sample has been printed since the last series break.
    bool seriesOpen = false;
    for (;;) {
        const quillfen::LineReader::Status status = reader.next(line);
        if (status == quillfen::LineReader::Status::kEnd) {
            break;
        }
        if (status == quillfen::LineReader::Status::kStopped) {
            return writeFailed(out);
        }
        if (status == quillfen::LineReader::Status::kReadError) {
            // Nothing read at all: the input was never there, so no header either.
            if (!reader.hasRead()) {
                out.discard();
            }
            if (!out.flush()) {
                return writeFailed(out);
            }
            std::fprintf(stderr, "quillfen-replay: error reading %s: %s\n", readableName,
                         std::strerror(reader.readError()));
            return 2;
        }
        ++lineNumber;
        if (status == quillfen::LineReader::Status::kTooLong) {
            if (!out.flush()) {
                return writeFailed(out);
            }
            std::fprintf(stderr, "%s:%lu: line longer than %lu bytes\n", inputName, lineNumber,
                         static_cast<unsigned long>(kMaxLineBytes));
            return 1;
        }
        // Files saved by spreadsheet programs often begin with a UTF-8 byte order mark.
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);
        }
        const quillfen::ReplayLine parsed = quillfen::parseReplayLine(line);
        if (parsed.kind == quillfen::LineKind::kSkip) {
            continue;
        }
        const bool first = !seenContent;
        seenContent = true;
        switch (parsed.kind) {
            case quillfen::LineKind::kClear:
                library.clear();
                // An empty line: CSV readers skip it, and gnuplot does not
                // join the points on either side of it.
                if (seriesOpen) {
                    out.append("\n");
                    seriesOpen = false;
                    if (out.failed()) {
                        return writeFailed(out);
                    }
                }
                break;
            case quillfen::LineKind::kSample: {
                double interval = 0.0;
                library.add(parsed.x, parsed.y, &interval);
                out.appendSample(parsed.x, parsed.y, interval);
                seriesOpen = true;
                if (out.failed()) {
                    return writeFailed(out);
                }
                break;
            }
            case quillfen::LineKind::kNames:
                if (first) {
                    break;  // a header such as time,level
                }
                [[fallthrough]];
            case quillfen::LineKind::kError:
            case quillfen::LineKind::kSkip:
                if (!out.flush()) {
                    return writeFailed(out);
                }
                std::fprintf(stderr, "%s:%lu: %s\n", inputName, lineNumber, parsed.message.c_str());
                return 1;
        }
    }
    return out.flush() ? 0 : writeFailed(out);
}
