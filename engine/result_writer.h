// What a replay writes: result lines, CSV fields and the numbers in them,
// and the quoting of what was read in messages. The line reader quotes with
// these, the engine and the sinks that keep text write with them.
#ifndef QUILLFEN_RESULT_WRITER_H
#define QUILLFEN_RESULT_WRITER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfen {

// One sample's result, as numbers, for a sink that keeps them.
struct ReplayResult {
    // The sample's line in the input, counted from 1.
    unsigned long line;
    // The series column's value as read (no quotes), or empty without one.
    std::string_view series;
    // The series' number, counted from 0 in order of first appearance; a
    // series keeps it for the whole replay, through every clear. 0 without a
    // series column.
    std::size_t seriesNumber;
    // How many times every series was cleared before this result: the
    // output's empty lines before its line.
    std::size_t epoch;
    double x;
    double y;
    double interval;
    // x as the line wrote it where it is a date and time, which the output
    // repeats; empty where x is a number.
    std::string_view xText = {};
};

// Appends a result's output line as the replay writes it: x,y,interval and
// a line end, after the series value as a CSV field and a comma if
// withSeries. The engine's own lines and a sink that takes results as
// numbers but keeps the text too both come from here.
void appendResultLine(std::string& out, const ReplayResult& result, bool withSeries);

// Appends text as a CSV field: as it is, or between quotes with every quote
// doubled when it holds a comma, a quote, a CR or an LF.
void appendCsvField(std::string& out, std::string_view text);

// Appends text between single quotes, as messages show what was read: as
// UTF-8 where it is valid UTF-8 and printable, every other byte as \xNN, and
// a text longer than 40 bytes cut before a character, with its length given.
void appendQuoted(std::string& out, std::string_view text);
// The same as a string of its own (not "quoted": std::quoted would be found
// for a std::string argument).
std::string inQuotes(std::string_view text);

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
