/*
 * Turns one line of a recording into a sample, a clear, a row of names, a skipped line or an error
 * with its message. LineParser::parse first tries readTwo, which reads a plain pair of numbers in
 * place; when that gives up, split cuts the line into fields, fieldsOf picks x and y by column,
 * and parseNumber or readIsoTime reads them. A parser carries state between lines: the kind of x
 * that the first sample set binds later ones, and its buffers and its result are reused, so a
 * result must be used before the next parse call.
 */
#include "replay_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "iso_time.h"

namespace quillfen {

namespace {

// Tells a column title from a broken number by the first character alone, so 'time' counts as a
// name while '5abc', '+abc' and empty text do not.
bool startsLikeAName(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // Any byte beyond ASCII starts a letter of UTF-8, as in время or Füllstand.
    const char c = text.front();
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and fail
    // the comparison.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The same two values from_chars returns, so that both builds of readDouble look alike to callers:
// ptr is just past the last character read, or the start if no number was found.
struct ReadResult {
    const char* ptr;
    std::errc ec;
};

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_to_chars)
// Most fields are plain decimals of a few digits, such as 1700000000 or
// 0.8125. Up to 15 digits, the digits as an integer and the power of ten
// are both exact doubles, so one division rounds as from_chars does; strtod,
// the slowest part of a replay in WebAssembly, is left the rest.
bool readPlainDecimal(const char* first, const char* last, double& value) {
    // The index is the count of decimals, which cannot pass the 15 digits allowed below, so the
    // last entry is 1e15.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = first != last && *first == '-';
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    bool point = false;
    for (const char* p = first + (negative ? 1 : 0); p != last; ++p) {
        if (isDigit(*p)) {
            // Leading zeros count as digits too, so a long run of them only sends the field to the
            // slower path; the integer stays far below the limit of 64 bits.
            if (++count > 15) {
                return false;
            }
            digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
            decimals += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A lone '-' or '.' has no digit and is left to the caller to refuse.
    if (count == 0) {
        return false;
    }
    // For 0.8125 the digits are 8125 and the decimals 4, giving 8125 / 10000. The sign is applied
    // afterwards, so that -0 keeps its sign, which an integer could not hold.
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// libc++ before 17 (WebAssembly's) has no from_chars for double: strtod in
// the C locale, held to what from_chars takes, which has no hexadecimal form.
ReadResult readDouble(const char* first, const char* last, double& value) {
    if (readPlainDecimal(first, last, value)) {
        return {last, std::errc()};
    }
    // strtod needs a terminating zero, which a field inside a line does not have, hence the copy.
    std::string text(first, last);
    const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
    // strtod would also skip leading blanks and take a plus, which from_chars refuses. Only a
    // digit, a point or the first letter of nan or inf may follow the optional minus.
    if (text.size() > sign && text[sign] != '.' && !isDigit(text[sign]) && text[sign] != 'n' &&
        text[sign] != 'N' && text[sign] != 'i' && text[sign] != 'I') {
        return {first, std::errc::invalid_argument};
    }
    // Cut after the zero, '0x10' reads as 0 and stops at the x, as from_chars does; the caller
    // then sees characters left over.
    if (text.size() > sign + 1 && text[sign] == '0' && (text[sign + 1] == 'x' || text[sign + 1] == 'X')) {
        text.resize(sign + 1);
    }
    char* stop = nullptr;
    errno = 0;
    const double read = std::strtod(text.c_str(), &stop);
    if (stop == text.c_str()) {
        return {first, std::errc::invalid_argument};
    }
    // The offset found in the copy is carried back to the caller's own text, because callers
    // compare ptr with their end.
    const char* ptr = first + (stop - text.c_str());
    // strtod may also set ERANGE for a tiny subnormal result, which is still a usable number. Only
    // a result that collapsed to zero or grew to infinity is out of range.
    if (errno == ERANGE && (read == 0.0 || std::isinf(read))) {
        return {ptr, std::errc::result_out_of_range};
    }
    value = read;
    return {ptr, std::errc()};
}
#else
// Reads as much of the text as forms a number and succeeds even with characters left, so a caller
// must compare ptr with last. No plus and no leading blanks are taken.
ReadResult readDouble(const char* first, const char* last, double& value) {
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    return {ptr, ec};
}
#endif

// kName: not a number and starting with a letter, such as a column title;
// kNotNumber: not a number at all.
enum class FieldStatus { kNumber, kName, kNotNumber, kEmpty, kJunk, kDecimalComma, kDecimalPoint, kRange };

// Declared ahead because parseNumber and parseWithDecimalComma call each other. The call back
// passes decimalComma as false, so it goes one level deep at most.
FieldStatus parseNumber(std::string_view text, bool decimalComma, bool percent, double& value);

// A decimal such as 77.62, written again with its point two places to the
// left (0.7762) into out, anything after its digits kept (an exponent, or
// what makes it no number). False for text that is no decimal, such as nan.
bool shiftedTwoLeft(std::string_view text, std::string& out) {
    // Works on the text instead of dividing the number by 100, so the value is rounded once, from
    // the decimal itself. A leading plus is not handled: callers strip it or turn it away first.
    std::size_t pos = text.empty() || text.front() != '-' ? 0 : 1;
    const std::size_t wholeStart = pos;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
    }
    const std::string_view whole = text.substr(wholeStart, pos - wholeStart);
    std::string_view fraction;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fractionStart = ++pos;
        while (pos < text.size() && isDigit(text[pos])) {
            ++pos;
        }
        fraction = text.substr(fractionStart, pos - fractionStart);
    }
    if (whole.empty() && fraction.empty()) {
        return false;
    }
    // The result is built while text is still being read, so out must not be the string that text
    // views.
    out.clear();
    if (wholeStart != 0) {
        out += '-';
    }
    // The count of whole digits that stay before the point: 12345.6 keeps 3 and becomes 123.456,
    // while 77.62 keeps none and gets a '0' there.
    const std::size_t point = whole.size() > 2 ? whole.size() - 2 : 0;
    if (point == 0) {
        out += '0';
    }
    out.append(whole.data(), point);
    out += '.';
    // Short whole parts are padded to two places, so 5 becomes 0.05 and .5 becomes 0.005.
    for (std::size_t i = whole.size(); i < 2; ++i) {
        out += '0';
    }
    out.append(whole.data() + point, whole.size() - point);
    out.append(fraction.data(), fraction.size());
    // The rest goes along unchanged, so '77.62abc' is still reported as having characters after
    // the number and '5e1' keeps its exponent.
    out.append(text.data() + pos, text.size() - pos);
    return true;
}

// With a decimal comma, the number is read with a point in its place; a
// point there would be a thousands separator, read as another number.
FieldStatus parseWithDecimalComma(std::string_view text, std::string_view digits, bool percent,
                                  double& value) {
    const std::size_t comma = digits.find(',');
    const std::size_t point = digits.find('.');
    // A point before the comma, as in '1.234,5', or without one is refused here. A point after the
    // comma, as in '1,234.5', turns into '1.234.5' and ends as junk. A title with a point in it is
    // still a name.
    if (point != std::string_view::npos && (comma == std::string_view::npos || point < comma)) {
        return startsLikeAName(text) ? FieldStatus::kName : FieldStatus::kDecimalPoint;
    }
    if (comma == std::string_view::npos) {
        return parseNumber(text, false, percent, value);
    }
    // digits is the tail of text, without its plus if it had one. The copy keeps that plus, so the
    // comma's position is moved by the length of what was cut off.
    std::string swapped(text.substr(0, text.size() - digits.size()));
    swapped.append(digits);
    swapped[text.size() - digits.size() + comma] = '.';
    const FieldStatus status = parseNumber(swapped, false, percent, value);
    // What was read is a comma's number: only its own faults are told.
    return status == FieldStatus::kDecimalComma ? FieldStatus::kJunk : status;
}

// Sorts a field into a number or the reason it is none. value may be written even when the text
// turns out to be junk, so it counts only with kNumber. The words nan and inf are numbers here,
// since readDouble takes them.
FieldStatus parseNumber(std::string_view text, bool decimalComma, bool percent, double& value) {
    if (text.empty()) {
        return FieldStatus::kEmpty;
    }
    std::string_view digits = text;
    // from_chars takes a leading minus but not a plus.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-' || digits.front() == '+') {
            return FieldStatus::kNotNumber;  // a sign with no number after it
        }
    }
    if (decimalComma) {
        return parseWithDecimalComma(text, digits, percent, value);
    }
    // Declared outside the condition because digits may view it until the end of the function.
    std::string shifted;
    if (percent && shiftedTwoLeft(digits, shifted)) {
        digits = shifted;
    }
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = readDouble(digits.data(), end, value);
    if (ec == std::errc() && ptr == end) {
        return FieldStatus::kNumber;
    }
    // Comes before the test for names and for leftover characters, so '1e999' is told as out of
    // range.
    if (ec == std::errc::result_out_of_range) {
        return FieldStatus::kRange;
    }
    // A title such as nanoseconds or information starts like nan or inf.
    if (startsLikeAName(text)) {
        return FieldStatus::kName;
    }
    // Reading ptr is allowed here: a successful read that reached the end has already returned.
    // The comma needs a digit behind it, so '12,5' gets the hint about --decimal-comma while '12,'
    // is plain junk.
    if (ec == std::errc() && *ptr == ',' && ptr + 1 != end && isDigit(ptr[1])) {
        return FieldStatus::kDecimalComma;
    }
    return ec == std::errc() ? FieldStatus::kJunk : FieldStatus::kNotNumber;
}

// Builds the message for x (index 0) or y (index 1). It quotes the field as it stood in the input,
// not the swapped or shifted copy that was read.
std::string describe(FieldStatus status, int index, std::string_view text) {
    const char* problem = "";
    switch (status) {
        case FieldStatus::kEmpty:
            return index == 0 ? "x is empty; to skip lines with an empty field, choose --missing skip"
                              : "y is empty; to skip lines with an empty field, choose --missing skip, or "
                                "--missing nan to add an empty level as NaN";
        case FieldStatus::kName:
        case FieldStatus::kNotNumber:
            problem = " is not a number";
            break;
        case FieldStatus::kJunk:
            problem = " has characters after the number";
            break;
        case FieldStatus::kDecimalComma:
            problem = " has a decimal comma; numbers take a decimal point, or a comma with --decimal-comma";
            break;
        case FieldStatus::kDecimalPoint:
            problem = " has a decimal point; with --decimal-comma numbers take a comma";
            break;
        case FieldStatus::kRange:
            problem = " is out of the double range";
            break;
        case FieldStatus::kNumber:
            break;
    }
    std::string message(index == 0 ? "x " : "y ");
    appendQuoted(message, text);
    message.append(problem);
    return message;
}

std::string countOf(std::size_t n) {
    return n == 1 ? std::string("one") : std::to_string(n);
}

}  // namespace

// Moves from the end of one field to the start of the next and tells whether there is one. With a
// space as delimiter, blanks at the end add no field; with another, '1,' returns true at the end
// of the line and split adds an empty second field.
bool LineParser::pastDelimiter(std::string_view line, std::size_t& pos) const {
    const std::size_t blanks = pos;
    while (pos < line.size() && isBlank(line[pos])) {
        ++pos;
    }
    if (format_.delimiter == ' ') {
        return pos < line.size() && pos != blanks;
    }
    if (pos < line.size()) {
        // split leaves pos at a delimiter, at a blank or at the end, so the character skipped here
        // is the delimiter.
        ++pos;
        return true;
    }
    return false;
}

// False means only that this path does not apply, not that the line is bad. x and y may already
// have been written then, so the caller must not use them.
bool LineParser::readTwo(std::string_view line, double& x, double& y) {
    // Most lines of a recording are two plain numbers: only the first
    // delimiter is looked for, and the numbers must take everything else,
    // which they cannot where a delimiter, a quote, a blank or a sign is
    // left. Anything else is read again the long way, for its message.
    const std::size_t at = line.find(format_.delimiter);
    if (at == std::string_view::npos) {
        return false;
    }
    std::size_t xEnd = at;
    while (xEnd != 0 && isBlank(line[xEnd - 1])) {
        --xEnd;
    }
    std::size_t yStart = at + 1;
    while (yStart != line.size() && isBlank(line[yStart])) {
        ++yStart;
    }
    const char* const first = line.data();
    const char* const last = first + line.size();
    // An empty x or y is left to the long way, which knows the choice for missing values. So is a
    // plus, which readDouble does not take but parseNumber does.
    if (xEnd == 0 || yStart == line.size() || first[0] == '+' || first[yStart] == '+') {
        return false;
    }
    const ReadResult xRead = readDouble(first, first + xEnd, x);
    // After a first x that was a date and time, a plain number is an error; parse finds that out
    // again and words it.
    if (xRead.ec != std::errc() || xRead.ptr != first + xEnd || xKind_ == TimeKind::kDateTime) {
        return false;
    }
    if (format_.percent) {
        // Writes into a member, so its storage can be used again from line to line. nan and inf
        // are no decimals and go the long way.
        if (!shiftedTwoLeft(line.substr(yStart), shifted_)) {
            return false;
        }
        const char* shiftedEnd = shifted_.data() + shifted_.size();
        const ReadResult yRead = readDouble(shifted_.data(), shiftedEnd, y);
        return yRead.ec == std::errc() && yRead.ptr == shiftedEnd;
    }
    const ReadResult yRead = readDouble(first + yStart, last, y);
    return yRead.ec == std::errc() && yRead.ptr == last;
}

bool LineParser::split(std::string_view line, std::string& message) {
    fields_.clear();
    unquoted_.clear();
    // Fields with doubled quotes are views into this buffer, and a reallocation would leave
    // earlier ones dangling. The unquoted text of all fields together is no longer than the line,
    // so this reserve is enough.
    unquoted_.reserve(line.size());
    std::size_t pos = 0;
    if (format_.delimiter == ' ') {
        // Runs of blanks: none before the first field or after the last.
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        if (pos == line.size()) {
            return true;
        }
    }
    for (;;) {
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        if (pos < line.size() && line[pos] == '"') {
            // RFC 4180: a quote inside is doubled; only blanks may follow the closing one.
            const std::size_t open = pos++;
            std::size_t closed = std::string_view::npos;
            bool doubled = false;
            // Looks for the closing quote and steps over doubled ones as a pair. Delimiters met on
            // the way belong to the field.
            for (std::size_t i = pos; i < line.size(); ++i) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        doubled = true;
                        ++i;
                    } else {
                        closed = i;
                        break;
                    }
                }
            }
            if (closed == std::string_view::npos) {
                message =
                    "field " + std::to_string(fields_.size() + 1) + " opens a quote that is not closed: ";
                appendQuoted(message, line.substr(open));
                return false;
            }
            std::string_view value = line.substr(pos, closed - pos);
            // Only a field with doubled quotes needs a copy: '"a""b"' is stored as a"b. Others
            // stay views into the line.
            if (doubled) {
                const std::size_t first = unquoted_.size();
                for (std::size_t i = 0; i < value.size(); ++i) {
                    unquoted_ += value[i];
                    // Quotes inside value come in pairs, so skipping one more character after a
                    // quote drops its twin.
                    i += value[i] == '"' ? 1 : 0;
                }
                value = std::string_view(unquoted_).substr(first);
            }
            pos = closed + 1;
            // With a space as delimiter these blanks must stay, because pastDelimiter takes them
            // as the proof that a delimiter was there.
            if (format_.delimiter != ' ') {
                while (pos < line.size() && isBlank(line[pos])) {
                    ++pos;
                }
            }
            if (pos < line.size() && !isDelimiter(line[pos]) && !isBlank(line[pos])) {
                message = "field " + std::to_string(fields_.size() + 1) +
                          " has characters after its closing quote: ";
                appendQuoted(message, line.substr(open));
                return false;
            }
            fields_.push_back(value);
        } else if (format_.delimiter == ' ') {
            const std::size_t next = line.find_first_of(" \t", pos);
            const std::size_t stop = next == std::string_view::npos ? line.size() : next;
            fields_.push_back(line.substr(pos, stop - pos));
            pos = stop;
        } else {
            const std::size_t next = line.find(format_.delimiter, pos);
            const std::size_t stop = next == std::string_view::npos ? line.size() : next;
            fields_.push_back(trim(line.substr(pos, stop - pos)));
            pos = stop;
        }
        if (!pastDelimiter(line, pos)) {
            return true;
        }
    }
}

bool LineParser::fieldsOf(std::string_view content, std::string_view (&fields)[2]) {
    std::string& message = result_.message;
    if (!split(content, message)) {
        return false;
    }
    const std::size_t count = fields_.size();
    if (format_.twoFields && count != 2) {
        message = "expected two fields x,y, found " + countOf(count) + ": ";
        appendQuoted(message, content);
        if (count > 2) {
            message += "; choose the columns with --columns X,Y";
        }
        return false;
    }
    // Columns count from 0, so the highest one in use plus one is the number of fields a line
    // needs: columns 0, 1 and 4 need five.
    std::size_t needed = format_.xColumn > format_.yColumn ? format_.xColumn : format_.yColumn;
    if (format_.seriesColumn != kNoColumn && format_.seriesColumn > needed) {
        needed = format_.seriesColumn;
    }
    if (count <= needed) {
        message =
            "expected at least " + std::to_string(needed + 1) + " fields, found " + countOf(count) + ": ";
        appendQuoted(message, content);
        return false;
    }
    // Blanks inside quotes, as in " 0.5 ", do not matter to a number.
    fields[0] = trim(fields_[format_.xColumn]);
    fields[1] = trim(fields_[format_.yColumn]);
    return true;
}

// The returned reference is to the parser's own result, which the next call overwrites. Its x and
// y are set only for a sample.
const ReplayLine& LineParser::parse(std::string_view line) {
    ReplayLine& result = result_;
    result.kind = LineKind::kSkip;
    result.series = std::string_view();
    result.message.clear();
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') {
        return result;
    }
    if (content == "clear") {
        result.kind = LineKind::kClear;
        return result;
    }
    // From here on, a return that does not set another kind is an error, and its message must be
    // filled in by then.
    result.kind = LineKind::kError;
    result.xText = std::string_view();
    if (quickTwo_ && readTwo(content, result.x, result.y)) {
        // readTwo has refused the line if the column holds dates, so this either sets the kind for
        // the first time or repeats it.
        xKind_ = TimeKind::kNumber;
        result.kind = LineKind::kSample;
        return result;
    }
    std::string_view fields[2];
    if (!fieldsOf(content, fields)) {
        return result;
    }
    if (format_.seriesColumn != kNoColumn) {
        result.series = fields_[format_.seriesColumn];
        // A refill of one series, in a long recording of many.
        if (fields[1] == "clear") {
            result.kind = LineKind::kSeriesClear;
            return result;
        }
    }
    double values[2] = {0.0, 0.0};
    FieldStatus status[2] = {FieldStatus::kNumber, FieldStatus::kNumber};
    std::string timeProblem;
    bool isTime = false;
    // Dates are tried first, since the start of one could be read as a number with characters
    // after it. A bad date is marked as junk and keeps its own wording in timeProblem for later.
    switch (readIsoTime(fields[0], values[0], timeProblem)) {
        case TimeReading::kTime:
            status[0] = FieldStatus::kNumber;
            isTime = true;
            break;
        case TimeReading::kBad:
            status[0] = FieldStatus::kJunk;
            break;
        case TimeReading::kNotTime:
            status[0] = parseNumber(fields[0], format_.decimalComma, false, values[0]);
            break;
    }
    status[1] = parseNumber(fields[1], format_.decimalComma, format_.percent, values[1]);
    // Both must be names: 'time,level' is a row of titles, but 'time,0.5' is an error. The message
    // is filled in all the same, worded as for a bad x.
    if (status[0] == FieldStatus::kName && status[1] == FieldStatus::kName) {
        result.kind = LineKind::kNames;
        result.message = describe(FieldStatus::kName, 0, fields[0]);
        return result;
    }
    if (status[0] == FieldStatus::kEmpty || status[1] == FieldStatus::kEmpty) {
        // Skipping wins over other faults of the line: with an empty x, even a y that is no number
        // is passed over.
        if (format_.missing == Missing::kSkip) {
            result.kind = LineKind::kMissing;
            return result;
        }
        // Only y can become NaN. An empty x keeps its status and is reported below, even if y was
        // empty too.
        if (format_.missing == Missing::kNan && status[1] == FieldStatus::kEmpty) {
            status[1] = FieldStatus::kNumber;
            values[1] = std::numeric_limits<double>::quiet_NaN();
        }
    }
    if (!timeProblem.empty()) {
        result.message = "x ";
        appendQuoted(result.message, fields[0]);
        result.message += ' ';
        result.message += timeProblem;
        return result;
    }
    // x is looked at first, so a line with two bad fields gets one message, about x.
    for (int i = 0; i < 2; ++i) {
        if (status[i] != FieldStatus::kNumber) {
            result.message = describe(status[i], i, fields[i]);
            return result;
        }
    }
    const TimeKind kind = isTime ? TimeKind::kDateTime : TimeKind::kNumber;
    // A mismatch leaves xKind_ as it was, so one stray line does not change what the following
    // lines are held to.
    if (xKind_ != TimeKind::kUnknown && kind != xKind_) {
        result.message = "x ";
        appendQuoted(result.message, fields[0]);
        result.message += isTime ? " is a date and time, but the column's first x was a number"
                                 : " is a number, but the column's first x was a date and time";
        return result;
    }
    // Only the start of the input, or of a recording joined to it, may have
    // one; anywhere else it would make a value that looks like another.
    if (result.series.substr(0, 3) == "\xEF\xBB\xBF") {
        result.message = "series ";
        appendQuoted(result.message, result.series);
        result.message += " starts with a byte order mark";
        return result;
    }
    // Set only once the line has passed every check; a bad first line does not decide the kind of
    // the column.
    xKind_ = kind;
    result.kind = LineKind::kSample;
    result.x = values[0];
    result.y = values[1];
    // A date is kept as it was written, beside its value in x; a number leaves this empty.
    result.xText = isTime ? fields[0] : std::string_view();
    return result;
}

// Takes a decimal point only. value is left alone on failure, so a caller can keep a default in
// it; nan and inf count as success.
bool readDecimal(std::string_view text, double& value) {
    double read = 0.0;
    if (parseNumber(text, false, false, read) != FieldStatus::kNumber) {
        return false;
    }
    value = read;
    return true;
}

// As readDecimal, but for a percentage: '77.62' gives 0.7762. nan and inf have no digits to shift
// and come through as they are.
bool readPercent(std::string_view text, double& value) {
    double read = 0.0;
    if (parseNumber(text, false, true, read) != FieldStatus::kNumber) {
        return false;
    }
    value = read;
    return true;
}

// Uses a new parser with its default format for each call, so the kind of x in an earlier line has
// no effect; a replay that must hold a column to one kind needs a single LineParser.
ReplayLine parseReplayLine(std::string_view line) {
    LineParser parser;
    return parser.parse(line);
}

}  // namespace quillfen
