// What a replay is asked to do, apart from where its input, output and
// library come from: the command line's choices, or a host's own.
#ifndef QUILLFEN_REPLAY_SETTINGS_H
#define QUILLFEN_REPLAY_SETTINGS_H

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "replay_line.h"

namespace quillfen {

// The delimiter that stands for runs of spaces and tabs, as in columns
// aligned by a logger.
inline constexpr char kSpaceDelimiter = ' ';

// As many series as a replay holds at once unless told otherwise: about
// 200 bytes each and the name, so a few MiB at most.
inline constexpr std::size_t kDefaultMaxSeries = 10000;

// A column chosen by the user: a name from the header, or a number counted
// from 1 (a name of digits only is taken as a number).
struct Column {
    std::string name;
    std::size_t number = 0;
    bool byName() const { return number == 0; }
    // As messages show it: a name quoted, a number as it is.
    std::string shown() const;
};

struct ReplaySettings {
    // Without columns, x and y are the first two of exactly two fields, or
    // with a series column the first two other columns.
    bool columnsGiven = false;
    Column columns[2];
    bool seriesGiven = false;
    Column series;
    // ',', ';', '\t', '|', ... or kSpaceDelimiter.
    char delimiter = ',';
    // Numbers take a decimal comma (0,9); only with another delimiter.
    bool decimalComma = false;
    // A bad line is reported and skipped instead of ending the replay.
    bool keepGoing = false;
    // Levels are percentages (77.62 is 0.7762).
    bool percent = false;
    // What a line with an empty x or y is.
    Missing missing = Missing::kBad;
    // A level more than this above its series' last clears the series
    // first (SeriesWindows::setClearOnRise); NaN for never.
    double clearOnRise = std::numeric_limits<double>::quiet_NaN();
    std::size_t maxSeries = kDefaultMaxSeries;
    // The input as FILE:LINE messages name it.
    std::string inputName = "-";
};

// Whether the delimiter can be told from what a field holds: not a letter,
// a digit, a quote, a sign, '.', '#' or a control character other than tab.
bool isPossibleDelimiter(char c);

// A column as the user wrote it, a name or a number, for the choice that
// messages call option ("--columns"). Returns the usage error, or an empty
// string.
std::string parseColumn(std::string_view text, const char* option, Column& column);

// The value of --columns X,Y: two columns as fields of a line of the input,
// so "a,b",c names two; messages call the option option. Returns the usage
// error, or an empty string.
std::string parseColumns(std::string_view text, Column (&columns)[2], std::string_view option = "--columns");

// The delimiter the user named: one character, "tab" (or "\t") or "space";
// 0 if it names none that checkSettings() takes.
char parseDelimiter(std::string_view text);

// The value of --delimiter CHAR into delimiter. Returns the usage error,
// which shows the value, or an empty string.
std::string parseDelimiterOption(std::string_view text, char& delimiter);

// The value of --missing: skip or nan. Returns the usage error, naming
// option, or an empty string.
std::string parseMissing(std::string_view text, const char* option, Missing& missing);

// The value of --clear-on-rise DELTA: a number of at least 0, read as
// levels are. Returns the usage error, naming option, or an empty string.
std::string parseClearOnRise(std::string_view text, const char* option, double& delta);

// The usage error in these settings, such as --decimal-comma with the
// comma as delimiter, or an empty string.
std::string checkSettings(const ReplaySettings& settings);

}  // namespace quillfen

#endif
