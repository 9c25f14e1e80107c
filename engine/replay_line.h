// One line of a replay file: a sample, `clear`, a comment or nothing. A
// sample's fields are CSV fields, quoted or not, between delimiters.
#ifndef QUILLFEN_REPLAY_LINE_H
#define QUILLFEN_REPLAY_LINE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "result_writer.h"

namespace quillfen {

enum class LineKind {
    kSkip,         // empty, blank or a # comment
    kClear,        // the word clear
    kSample,       // x and y read as numbers
    kNames,        // the x and y fields are both names, such as a header time,level
    kError,        // anything else; message says what is wrong
    kMissing,      // an empty x or y field, with Missing::kSkip
    kSeriesClear,  // with a series column, the level field holds the word clear
};

// What a line with an empty x or y field is.
enum class Missing {
    kBad,   // a bad line, whose message names --missing
    kSkip,  // no sample: kMissing
    kNan,   // an empty level is NaN; an empty time stays a bad line
};

// What the x column's first sample held: a column holds one kind.
enum class TimeKind { kUnknown, kNumber, kDateTime };

inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// How a line's fields are laid out. Columns are counted from 0 here.
struct LineFormat {
    // A space stands for runs of spaces and tabs, with none kept at either end.
    char delimiter = ',';
    // Numbers take a decimal comma instead of a point.
    bool decimalComma = false;
    std::size_t xColumn = 0;
    std::size_t yColumn = 1;
    std::size_t seriesColumn = kNoColumn;
    // Exactly two fields, x and y; otherwise a line may have any number of
    // fields as long as the chosen ones are there.
    bool twoFields = true;
    // Levels are read in percent (readPercent).
    bool percent = false;
    Missing missing = Missing::kBad;
};

struct ReplayLine {
    LineKind kind = LineKind::kSkip;
    double x = 0.0;
    double y = 0.0;
    // The series column's value, unquoted (kSample, kNames and
    // kSeriesClear only); valid until the next parse.
    std::string_view series;
    // x as the line wrote it where it is a date and time, such as
    // 2024-03-04T00:00:00Z, or empty where x is a number.
    std::string_view xText;
    std::string message;
};

// Splits lines into fields and reads samples from them. Reusing one parser
// keeps the memory of its field list and of unquoted text between lines.
class LineParser {
  public:
    explicit LineParser(LineFormat format = LineFormat{}) { setFormat(format); }

    // Parses a line without its line break (a trailing \r is ignored).
    // Numbers are read in the C locale: decimal or exponent form, or nan,
    // inf and infinity in any case, each with an optional sign. An x that
    // starts as a date (digits and '-') is read by readIsoTime(); the first
    // sample's x decides what every later x must be, a number or a date. A series
    // value that starts with a UTF-8 byte order mark is an error: the caller
    // takes the mark off where one belongs.
    const ReplayLine& parse(std::string_view line);

    // The fields of a line, unquoted and without the blanks around them;
    // false, with the reason in message, if its quoting is broken. Valid
    // until the next call of split or parse; after parse, only where the
    // line has more than x and y, or quotes.
    bool split(std::string_view line, std::string& message);
    const std::vector<std::string_view>& fields() const { return fields_; }

    void setFormat(const LineFormat& format) {
        format_ = format;
        // A delimiter that no number can hold, nor "nan(...)" with its
        // letters, digits and underscores.
        const char d = format.delimiter;
        quickTwo_ =
            format.twoFields && !format.decimalComma && (d == ',' || d == ';' || d == '\t' || d == '|');
    }
    const LineFormat& format() const { return format_; }

  private:
    bool isBlank(char c) const {
        return (c == ' ' || c == '\t') && (c != format_.delimiter || format_.delimiter == ' ');
    }
    bool isDelimiter(char c) const {
        return c == format_.delimiter || (format_.delimiter == ' ' && c == '\t');
    }
    std::string_view trim(std::string_view s) const {
        while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) {
            s.remove_prefix(1);
        }
        while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) {
            s.remove_suffix(1);
        }
        return s;
    }
    // x and y of a line of two plain numbers, or false for fieldsOf().
    bool readTwo(std::string_view line, double& x, double& y);
    // x and y by split(), or false with the reason in the result's message.
    bool fieldsOf(std::string_view content, std::string_view (&fields)[2]);
    // Past the delimiter that ends a field at pos, and any blanks around it;
    // false at the end of the line.
    bool pastDelimiter(std::string_view line, std::size_t& pos) const;

    LineFormat format_;
    bool quickTwo_ = false;
    TimeKind xKind_ = TimeKind::kUnknown;
    // The level's text moved two places, for percent on the quick path.
    std::string shifted_;
    ReplayLine result_;
    std::vector<std::string_view> fields_;
    // Quoted fields with a doubled "" inside, unquoted; reserved to the
    // line's length first, so that the views into it stay valid.
    std::string unquoted_;
};

// Reads the whole of text as a number as fields are read (C locale, a
// decimal point, nan and inf): the double nearest the decimal written.
// False if it is not one, or is beyond the double range.
bool readDecimal(std::string_view text, double& value);

// A level written in percent, such as 77.62: the text with its decimal
// point moved two places left (0.7762), read once, so the result is the
// double nearest the written decimal divided by 100. NaN and infinities are
// read as they are. False as for readDecimal.
bool readPercent(std::string_view text, double& value);

// Parses one line in the default format: x,y.
ReplayLine parseReplayLine(std::string_view line);

}  // namespace quillfen

#endif
