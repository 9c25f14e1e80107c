// quillfen-replay: feeds a recorded series to the library, as a host would,
// and prints the interval that add() wrote for every sample.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "library_loader.h"
#include "replay_line.h"

namespace {

constexpr const char* kUsage =
    "usage: quillfen-replay [--library PATH] [FILE]\n"
    "\n"
    "Replays a series of samples through the library and prints, for each\n"
    "sample, the interval until the next check as CSV: x,y,interval.\n"
    "\n"
    "FILE holds one sample a line as x,y; a line 'clear' starts a new series;\n"
    "empty lines and lines starting with # are skipped, and so is a first\n"
    "line of two names such as time,level. Without FILE, or with -, the\n"
    "samples are read from standard input.\n"
    "\n"
    "  --library PATH  load the library from PATH instead of the one\n"
    "                  installed beside this program\n"
    "  --help          print this text\n"
    "\n"
    "Exit status: 0 on success, 1 on a bad input line (reported as\n"
    "FILE:LINE: reason), 2 on a usage error, an unreadable FILE or a\n"
    "library that cannot be loaded.\n";

int usageError(const char* what, const char* arg) {
    std::fprintf(stderr, "quillfen-replay: %s%s\ntry 'quillfen-replay --help'\n", what, arg);
    return 2;
}

// Reads lines of any length from a stream, without their line break. A line
// that lies whole in the buffer is handed out in place; only one that spans
// a refill is copied, so the common case moves no bytes.
class LineReader {
  public:
    explicit LineReader(std::FILE* stream) : stream_(stream) {}

    // The view stays valid until the next call.
    bool next(std::string_view& line) {
        carry_.clear();
        for (;;) {
            if (pos_ == len_) {
                len_ = std::fread(buffer_, 1, sizeof buffer_, stream_);
                pos_ = 0;
                if (len_ == 0) {
                    line = carry_;
                    return !carry_.empty();
                }
            }
            const char* start = buffer_ + pos_;
            const auto* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
            if (nl != nullptr) {
                const auto length = static_cast<std::size_t>(nl - start);
                pos_ += length + 1;
                if (carry_.empty()) {
                    line = std::string_view(start, length);
                } else {
                    carry_.append(start, length);
                    line = carry_;
                }
                return true;
            }
            carry_.append(start, len_ - pos_);
            pos_ = len_;
        }
    }

    bool failed() const { return std::ferror(stream_) != 0; }

  private:
    std::FILE* stream_;
    char buffer_[1 << 16];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::string carry_;
};

// Output gathered in a fixed buffer and written in large blocks.
class Output {
  public:
    ~Output() { flush(); }
    void append(std::string_view text) {
        reserve(text.size());
        for (const char c : text) {
            buffer_[used_++] = c;
        }
    }
    // One sample's line: x,y,interval.
    void appendSample(double x, double y, double interval) {
        reserve(3 * quillfen::kShortestMaxChars + 3);
        char* p = buffer_ + used_;
        p = quillfen::writeShortest(p, x);
        *p++ = ',';
        p = quillfen::writeShortest(p, y);
        *p++ = ',';
        p = quillfen::writeShortest(p, interval);
        *p++ = '\n';
        used_ = static_cast<std::size_t>(p - buffer_);
    }
    void flush() {
        write();
        std::fflush(stdout);
    }

  private:
    void reserve(std::size_t bytes) {
        if (sizeof buffer_ - used_ < bytes) {
            write();
        }
    }
    void write() {
        if (used_ != 0) {
            std::fwrite(buffer_, 1, used_, stdout);
            used_ = 0;
        }
    }

    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string libraryPath;
    const char* fileArg = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--library") == 0) {
            if (i + 1 == argc) {
                return usageError("--library needs a PATH", "");
            }
            libraryPath = argv[++i];
        } else if (std::strncmp(arg, "--library=", 10) == 0) {
            libraryPath = arg + 10;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError("unknown option ", arg);
        } else if (fileArg != nullptr) {
            return usageError("more than one FILE: ", arg);
        } else {
            fileArg = arg;
        }
    }

    const bool fromStdin = fileArg == nullptr || std::strcmp(fileArg, "-") == 0;
    const char* inputName = fromStdin ? "-" : fileArg;
    std::FILE* input = fromStdin ? stdin : std::fopen(fileArg, "rb");
    if (input == nullptr) {
        std::fprintf(stderr, "quillfen-replay: cannot read %s: %s\n", fileArg, std::strerror(errno));
        return 2;
    }

    if (libraryPath.empty()) {
        libraryPath = quillfen::defaultLibraryPath();
    }
    quillfen::LoadedLibrary library;
    std::string reason;
    if (!library.open(libraryPath, reason)) {
        std::fprintf(stderr, "quillfen-replay: cannot load the library %s: %s\n", libraryPath.c_str(),
                     reason.c_str());
        return 2;
    }

    Output out;
    out.append("x,y,interval\n");
    LineReader reader(input);
    std::string_view line;
    unsigned long lineNumber = 0;
    bool seenContent = false;
    while (reader.next(line)) {
        ++lineNumber;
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
                break;
            case quillfen::LineKind::kSample: {
                double interval = 0.0;
                library.add(parsed.x, parsed.y, &interval);
                out.appendSample(parsed.x, parsed.y, interval);
                break;
            }
            case quillfen::LineKind::kNames:
                if (first) {
                    break;  // a header such as time,level
                }
                [[fallthrough]];
            case quillfen::LineKind::kError:
            case quillfen::LineKind::kSkip:
                out.flush();
                std::fprintf(stderr, "%s:%lu: %s\n", inputName, lineNumber, parsed.message.c_str());
                return 1;
        }
    }
    if (reader.failed()) {
        out.flush();
        std::fprintf(stderr, "quillfen-replay: error reading %s\n", inputName);
        return 2;
    }
    out.flush();
    if (std::ferror(stdout) != 0) {
        std::fprintf(stderr, "quillfen-replay: error writing the output\n");
        return 2;
    }
    return 0;
}
