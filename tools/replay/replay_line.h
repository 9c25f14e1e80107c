// One line of a replay file: `x,y`, `clear`, a comment or nothing.
#ifndef QUILLFEN_REPLAY_LINE_H
#define QUILLFEN_REPLAY_LINE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfen {

enum class LineKind {
    kSkip,    // empty, blank or a # comment
    kClear,   // the word clear
    kSample,  // x,y
    kNames,   // two fields that are both names, such as a header time,level
    kError,   // anything else; message says what is wrong
};

struct ReplayLine {
    LineKind kind = LineKind::kSkip;
    double x = 0.0;
    double y = 0.0;
    std::string message;
};

// Parses one line without its line break (a trailing \r is ignored).
// Numbers are read in the C locale: decimal or exponent form, or nan, inf
// and infinity in any case, each with an optional sign.
ReplayLine parseReplayLine(std::string_view line);

// Room enough for the shortest form of any double, such as
// -2.2250738585072014e-308 (24 characters).
inline constexpr std::size_t kShortestMaxChars = 32;

// Writes the shortest text that reads back to exactly this double at first,
// which has room for kShortestMaxChars, and returns the end of it.
char* writeShortest(char* first, double value);

// Appends the shortest text that reads back to exactly this double.
void appendShortest(std::string& out, double value);

}  // namespace quillfen

#endif
