// quillfen-replay: feeds a recorded series to the library, as a host would,
// and prints the interval that add() wrote for every sample.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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

#include "buffered_output.h"
#include "library_loader.h"
#include "line_reader.h"
#include "options.h"
#include "replay_line.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

#ifndef QUILLFEN_VERSION
#define QUILLFEN_VERSION "unknown"
#endif

namespace {

// A longer line is refused: memory stays bounded whatever the input, such
// as /dev/zero or a file that never ends a line.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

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

int writeFailed(const quillfen::BufferedOutput& out) {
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

std::string_view withoutBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// x and y without --columns: the first two columns other than the series
// column, which may be anywhere.
void columnsBeside(std::size_t series, std::size_t& x, std::size_t& y) {
    x = series == 0 ? 1 : 0;
    y = x + 1 == series ? x + 2 : x + 1;
}

// "2 and 3", "2, 3 and 5": column numbers counted from 1.
std::string listOfColumns(const std::vector<std::size_t>& indexes) {
    std::string s;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (i != 0) {
            s += i + 1 == indexes.size() ? " and " : ", ";
        }
        s += std::to_string(indexes[i] + 1);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    quillfen::ReplayOptions options;
    const std::string usage = quillfen::parseReplayOptions(arguments(argc, argv), options);
    if (!usage.empty()) {
        return usageError(usage);
    }
    if (options.action != quillfen::ReplayOptions::Action::kReplay) {
        quillfen::BufferedOutput out(1);
        out.append(options.action == quillfen::ReplayOptions::Action::kHelp
                       ? quillfen::kReplayUsage
                       : "quillfen-replay " QUILLFEN_VERSION "\n");
        return out.flush() ? 0 : writeFailed(out);
    }
    const quillfen::Column* const columns = options.columns;
    const quillfen::Column& series = options.series;
    const bool columnsGiven = options.columnsGiven;
    const bool seriesGiven = options.seriesGiven;
    const bool keepGoing = options.keepGoing;
    const bool needsHeader = columns[0].byName() || columns[1].byName() || (seriesGiven && series.byName());

    const bool fromStdin = options.file == "-";
    const std::string& inputName = options.file;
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

    quillfen::BufferedOutput out(1);
    // The header goes out once the input has been read from; with --series
    // it names the column, which the input's own header may tell.
    std::string seriesName =
        seriesGiven ? (series.byName() ? series.name : std::to_string(series.number)) : "";
    bool headerOut = false;
    bool headerKnown = !seriesGiven;
    auto writeHeader = [&] {
        if (!headerOut) {
            std::string header;
            if (seriesGiven) {
                quillfen::appendCsvField(header, seriesName);
                header += ',';
            }
            header += "x,y,interval\n";
            out.append(header);
            headerOut = true;
        }
    };
    // Before waiting on a pipe or a terminal, everything computed so far
    // goes out; a file is read without waiting and written in full blocks.
    const bool live = isLive(input);
    bool started = false;
    quillfen::LineReader reader(input, kMaxLineBytes, [&] {
        if (started && headerKnown) {
            writeHeader();
        }
        const bool ok = !live || !started || out.flush();
        started = true;
        return ok;
    });

    // Columns given by number hold from the start, those by name once the
    // header is read.
    quillfen::LineFormat format;
    format.delimiter = options.delimiter;
    format.twoFields = !columnsGiven && !seriesGiven;
    format.xColumn = columns[0].byName() ? 0 : columns[0].number - 1;
    format.yColumn = columns[1].byName() ? 1 : columns[1].number - 1;
    format.seriesColumn = !seriesGiven ? quillfen::kNoColumn : series.byName() ? 0 : series.number - 1;
    if (seriesGiven && !columnsGiven && !series.byName()) {
        columnsBeside(format.seriesColumn, format.xColumn, format.yColumn);
    }
    quillfen::LineParser parser(format);

    std::string_view line;
    unsigned long lineNumber = 0;
    unsigned long skipped = 0;
    bool seenContent = false;
    // The first line's fields if it was a header: a line of the same fields,
    // quoted or not, is one again. Its own parser keeps a line's fields
    // intact while it is compared.
    bool headerSeen = false;
    std::vector<std::string> headerFields;
    // A header whose x and y are numbers, possible where --columns names them.
    bool headerIsSample = false;
    quillfen::LineParser headerParser(format);
    auto isRepeatedHeader = [&](std::string_view text) {
        // Recordings joined with cat: the next one's header, maybe with its mark.
        if (text.substr(0, 3) == kByteOrderMark) {
            text.remove_prefix(3);
        }
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        std::string why;
        if (!headerParser.split(text, why)) {
            return false;
        }
        const std::vector<std::string_view>& fields = headerParser.fields();
        return fields.size() == headerFields.size() &&
               std::equal(fields.begin(), fields.end(), headerFields.begin());
    };
    // Whether a sample has been printed since the last series break.
    bool seriesOpen = false;
    // The --series value of the current series, and its start of line.
    std::string seriesValue;
    bool seriesStarted = false;
    std::string seriesPrefix;

    auto breakSeries = [&] {
        // An empty line: CSV readers skip it, and gnuplot does not join the
        // points on either side of it.
        if (seriesOpen) {
            out.append("\n");
            seriesOpen = false;
        }
    };
    // A bad line: reported after everything before it; false ends the run.
    auto badLine = [&](const std::string& what) {
        writeHeader();
        if (!out.flush()) {
            return false;
        }
        say(inputName + ":" + std::to_string(lineNumber) + ": " + what + "\n");
        ++skipped;
        return keepGoing;
    };
    auto endOfRun = [&] {
        if (!out.flush()) {
            return writeFailed(out);
        }
        if (keepGoing && skipped != 0) {
            say("quillfen-replay: " + std::to_string(skipped) + (skipped == 1 ? " bad line" : " bad lines") +
                " skipped\n");
        }
        return skipped != 0 ? 1 : 0;
    };
    for (;;) {
        const quillfen::LineReader::Status status = reader.next(line);
        if (status == quillfen::LineReader::Status::kEnd) {
            writeHeader();
            return endOfRun();
        }
        if (status == quillfen::LineReader::Status::kStopped) {
            return writeFailed(out);
        }
        if (status == quillfen::LineReader::Status::kReadError) {
            // Nothing read at all: the input was never there, so no header either.
            if (reader.hasRead()) {
                writeHeader();
            }
            if (!out.flush()) {
                return writeFailed(out);
            }
            say("quillfen-replay: error reading " + readableName + ": " + std::strerror(reader.readError()) +
                "\n");
            return 2;
        }
        ++lineNumber;
        if (status == quillfen::LineReader::Status::kTooLong) {
            if (!badLine("line longer than " + std::to_string(kMaxLineBytes) + " bytes")) {
                return out.failed() ? writeFailed(out) : endOfRun();
            }
            continue;
        }
        // Files saved by spreadsheet programs often begin with a UTF-8 byte order mark.
        if (lineNumber == 1 && line.substr(0, 3) == kByteOrderMark) {
            line.remove_prefix(3);
        }
        if (!seenContent) {
            // The first line of fields: what the chosen columns refer to.
            const std::string_view content = withoutBlanks(line);
            if (content.empty() || content.front() == '#') {
                continue;
            }
            seenContent = true;
            std::string why;
            const bool split = content != "clear" && parser.split(line, why);
            if (needsHeader && !split) {
                say(inputName + ":" + std::to_string(lineNumber) + ": the header that " +
                    (columnsGiven && (columns[0].byName() || columns[1].byName()) ? "--columns"
                                                                                  : "--series") +
                    " names columns of is not a line of fields: " +
                    (why.empty() ? quillfen::inQuotes(content) : why) + "\n");
                return 2;
            }
            if (split) {
                const std::vector<std::string_view> fields = parser.fields();
                std::size_t index[3] = {quillfen::kNoColumn, quillfen::kNoColumn, quillfen::kNoColumn};
                const quillfen::Column* chosen[3] = {&columns[0], &columns[1],
                                                     seriesGiven ? &series : nullptr};
                for (int c = 0; c < 3; ++c) {
                    if (chosen[c] == nullptr) {
                        continue;
                    }
                    const char* option = c == 2 ? "--series" : "--columns";
                    if (chosen[c]->byName()) {
                        std::vector<std::size_t> matches;
                        for (std::size_t f = 0; f < fields.size(); ++f) {
                            if (fields[f] == chosen[c]->name) {
                                matches.push_back(f);
                            }
                        }
                        if (matches.empty()) {
                            say(inputName + ":" + std::to_string(lineNumber) + ": " + option +
                                ": no column " + chosen[c]->shown() + " in the header " +
                                quillfen::inQuotes(content) + "\n");
                            return 2;
                        }
                        // Taking one of them would be a guess.
                        if (matches.size() > 1) {
                            say(inputName + ":" + std::to_string(lineNumber) + ": " + option + ": column " +
                                chosen[c]->shown() + " is in the header " + quillfen::inQuotes(content) +
                                " more than once, as columns " + listOfColumns(matches) +
                                "; choose it by number\n");
                            return 2;
                        }
                        index[c] = matches.front();
                    } else if (chosen[c]->number > fields.size() && !format.twoFields &&
                               (c == 2 || columnsGiven)) {
                        say(inputName + ":" + std::to_string(lineNumber) + ": " + option + ": column " +
                            chosen[c]->shown() + " is beyond the " + std::to_string(fields.size()) +
                            (fields.size() == 1 ? " field" : " fields") + " of the first line " +
                            quillfen::inQuotes(content) + "\n");
                        return 2;
                    }
                }
                format.xColumn = index[0] != quillfen::kNoColumn ? index[0] : format.xColumn;
                format.yColumn = index[1] != quillfen::kNoColumn ? index[1] : format.yColumn;
                format.seriesColumn = index[2] != quillfen::kNoColumn ? index[2] : format.seriesColumn;
                if (seriesGiven && !columnsGiven) {
                    columnsBeside(format.seriesColumn, format.xColumn, format.yColumn);
                }
                parser.setFormat(format);
                headerParser.setFormat(format);
            }
            const quillfen::ReplayLine& first = parser.parse(line);
            if (needsHeader || first.kind == quillfen::LineKind::kNames) {
                if (seriesGiven && !series.byName() && format.seriesColumn < parser.fields().size()) {
                    seriesName.assign(parser.fields()[format.seriesColumn]);
                }
                headerIsSample = first.kind == quillfen::LineKind::kSample;
                headerParser.split(line, why);
                headerFields.assign(headerParser.fields().begin(), headerParser.fields().end());
                headerSeen = true;
                headerKnown = true;
                writeHeader();
                continue;
            }
            headerKnown = true;
            writeHeader();
        }
        const quillfen::ReplayLine& parsed = parser.parse(line);
        // Only a line that is no sample needs the closer look, unless the
        // header itself reads as one.
        if (headerSeen &&
            (parsed.kind == quillfen::LineKind::kNames || parsed.kind == quillfen::LineKind::kError ||
             (parsed.kind == quillfen::LineKind::kSample && headerIsSample)) &&
            isRepeatedHeader(line)) {
            library.clear();
            breakSeries();
            if (out.failed()) {
                return writeFailed(out);
            }
            continue;
        }
        switch (parsed.kind) {
            case quillfen::LineKind::kSkip:
                continue;
            case quillfen::LineKind::kClear:
                library.clear();
                breakSeries();
                break;
            case quillfen::LineKind::kSample: {
                if (seriesGiven && (!seriesStarted || parsed.series != seriesValue)) {
                    if (seriesStarted) {
                        library.clear();
                        breakSeries();
                    }
                    seriesStarted = true;
                    seriesValue.assign(parsed.series);
                    seriesPrefix.clear();
                    quillfen::appendCsvField(seriesPrefix, seriesValue);
                    seriesPrefix += ',';
                }
                double interval = 0.0;
                library.add(parsed.x, parsed.y, &interval);
                if (seriesGiven) {
                    out.append(seriesPrefix);
                }
                out.appendSample(parsed.x, parsed.y, interval);
                seriesOpen = true;
                break;
            }
            case quillfen::LineKind::kNames:
            case quillfen::LineKind::kError:
                if (!badLine(parsed.message)) {
                    return out.failed() ? writeFailed(out) : endOfRun();
                }
                break;
        }
        if (out.failed()) {
            return writeFailed(out);
        }
    }
}
