// quillfen-replay: feeds a recorded series to the library, as a host would,
// and prints the interval that add() wrote for every sample.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include "library_loader.h"
#include "options.h"
#include "output_file.h"
#include "replay_driver.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

#ifndef QUILLFEN_VERSION
#define QUILLFEN_VERSION "unknown"
#endif

namespace {

// Messages go out as UTF-8; a Windows console is written in its own
// characters instead, where UTF-8 bytes would show as other letters.
void say(const std::string& text) {
#ifdef _WIN32
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        const std::wstring wide = quillfen::widen(text);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int usageError(const std::string& what) {
    say("quillfen-replay: " + what + "\ntry 'quillfen-replay --help'\n");
    return 2;
}

int writeFailed(const quillfen::OutputFile& out) {
    say(std::string("quillfen-replay: cannot write the output: ") + std::strerror(out.writeError()) + "\n");
    return 2;
}

int openInput(const std::string& path) {
#ifdef _WIN32
    const std::wstring wide = quillfen::widen(path);
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
    // Windows refuses to open a folder with EACCES, which would read as a
    // question of permissions.
    struct _stat64 st {};
    if (fd < 0 && errno == EACCES && _wstat64(wide.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR) != 0) {
        errno = EISDIR;
    }
    return fd;
#else
    return ::open(path.c_str(), O_RDONLY | O_BINARY);
#endif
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

// The command line as UTF-8: on Windows from the wide command line, which
// holds any file name, where argv has only the ANSI code page's letters.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 0; i < count; ++i) {
            args.push_back(quillfen::narrow(wide[i]));
        }
        LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

// The engine's output to standard output, its messages to standard error.
// After a failed write nothing more is written, and the messages that
// would follow results never written are not said either.
class ProgramSink : public quillfen::ReplaySink {
  public:
    explicit ProgramSink(quillfen::OutputFile& out) : out_(out) {}
    void write(std::string_view output) override { out_.write(output); }
    void report(std::string_view message) override {
        if (!out_.failed()) {
            say(std::string(message) + "\n");
        }
    }

    bool failed() const override { return out_.failed(); }

  private:
    quillfen::OutputFile& out_;
};

}  // namespace

int main(int argc, char** argv) {
    quillfen::ReplayOptions options;
    const std::string usage = quillfen::parseReplayOptions(arguments(argc, argv), options);
    if (!usage.empty()) {
        return usageError(usage);
    }
    quillfen::OutputFile out(1);
    if (options.action != quillfen::ReplayOptions::Action::kReplay) {
        out.write(options.action == quillfen::ReplayOptions::Action::kHelp
                      ? quillfen::replayUsage()
                      : std::string("quillfen-replay " QUILLFEN_VERSION "\n"));
        return out.failed() ? writeFailed(out) : 0;
    }

    const bool fromStdin = options.file == "-";
    const std::string readableName = fromStdin ? "standard input" : options.file;
    const int input = fromStdin ? 0 : openInput(options.file);
    const int unreadable = input < 0 ? errno : unreadableReason(input);
    if (unreadable != 0) {
        say("quillfen-replay: cannot read " + readableName + ": " + std::strerror(unreadable) + "\n");
        return 2;
    }

    std::string libraryPath = options.library;
    if (libraryPath.empty()) {
        std::string why;
        libraryPath = quillfen::defaultLibraryPath(why);
        if (libraryPath.empty()) {
            say("quillfen-replay: cannot find the library beside this program (" + why +
                ");\nchoose it with --library PATH\n");
            return 2;
        }
    }
    quillfen::LoadedLibrary library;
    std::string reason;
    if (!library.open(libraryPath, reason)) {
        say("quillfen-replay: cannot load the library " + libraryPath + ": " + reason + "\n");
        return 2;
    }

    // The driver hands over all the engine has made at the end of every
    // piece, so a pipe or a terminal sees each result before the next read
    // waits; a file is read and written in blocks.
    ProgramSink sink(out);
    quillfen::ReplayDriver driver(options.settings, library.add, library.clear, sink);
    int status = 0;
    const int readError = driver.readFrom(input, status);
    if (out.failed()) {
        return writeFailed(out);
    }
    if (readError != 0) {
        say("quillfen-replay: error reading " + readableName + ": " + std::strerror(readError) + "\n");
        return 2;
    }
    return status;
}
