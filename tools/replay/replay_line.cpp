/*
 * Turns one line of a replay file into a typed result, and writes doubles and quoted text back
 * out. parse sorts out blank, comment and clear lines first, then has split cut the rest into
 * fields, parseNumber read x and y, and describe word what went wrong. The parser reuses its field
 * list, its buffer of unquoted text and its result from call to call, so what parse returns holds
 * only until the next call. Fields and the series are views, into either the caller's line or that
 * buffer, and the caller's text must stay alive while they are used.
 */
#include "replay_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace quillfen {

namespace {

bool startsLikeAName(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // Any byte beyond ASCII starts a letter of UTF-8, as in время or Füllstand.
    const char c = text.front();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Has the shape of what std::from_chars returns, so parseNumber works the same with either
// readDouble. ptr is the first character not read, or the start of the text if there was no
// number.
struct ReadResult {
    const char* ptr;
    std::errc ec;
};

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_to_chars)
// libc++ before 17 (WebAssembly's) has no from_chars for double: strtod in
// the C locale, held to what from_chars takes, which has no hexadecimal form.
ReadResult readDouble(const char* first, const char* last, double& value) {
    // strtod needs a terminating null, which a view into the middle of a line does not have.
    std::string text(first, last);
    const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
    // strtod would also skip leading blanks and take a plus sign. After an optional minus, only a
    // digit, a point, or the first letter of nan or inf may pass, so "-+5" is refused here.
    if (text.size() > sign && text[sign] != '.' && !isDigit(text[sign]) && text[sign] != 'n' &&
        text[sign] != 'N' && text[sign] != 'i' && text[sign] != 'I') {
        return {first, std::errc::invalid_argument};
    }
    // Cuts "0x10" down to "0", so that reading stops at the x and the caller sees characters left
    // over.
    if (text.size() > sign + 1 && text[sign] == '0' && (text[sign + 1] == 'x' || text[sign + 1] == 'X')) {
        text.resize(sign + 1);
    }
    char* stop = nullptr;
    errno = 0;
    const double read = std::strtod(text.c_str(), &stop);
    if (stop == text.c_str()) {
        return {first, std::errc::invalid_argument};
    }
    // stop points into the copy; its offset is carried over to the caller's text.
    const char* ptr = first + (stop - text.c_str());
    // strtod may set ERANGE for a subnormal such as 1e-310 too, which a double can still hold.
    // Only a result that became zero or infinite, as for 1e-400 or 1e400, is out of range.
    if (errno == ERANGE && (read == 0.0 || std::isinf(read))) {
        return {ptr, std::errc::result_out_of_range};
    }
    value = read;
    return {ptr, std::errc()};
}
#else
ReadResult readDouble(const char* first, const char* last, double& value) {
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    return {ptr, ec};
}
#endif

// kName: not a number and starting with a letter, such as a column title;
// kNotNumber: not a number at all.
enum class FieldStatus { kNumber, kName, kNotNumber, kEmpty, kJunk, kDecimalComma, kRange };

// value is meaningful only when kNumber is returned: for "1.5s" it may hold 1.5 although the
// status is kJunk.
FieldStatus parseNumber(std::string_view text, double& value) {
    if (text.empty()) {
        return FieldStatus::kEmpty;
    }
    // text keeps its plus for the later test for a name, so "+abc" is kNotNumber and not kName.
    std::string_view digits = text;
    // from_chars takes a leading minus but not a plus.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        // Without this, "+-5" would be read as -5.
        if (digits.empty() || digits.front() == '-' || digits.front() == '+') {
            return FieldStatus::kNotNumber;  // a sign with no number after it
        }
    }
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = readDouble(digits.data(), end, value);
    // Comes before the test for a name, so that a whole field of nan or inf counts as a number.
    if (ec == std::errc() && ptr == end) {
        return FieldStatus::kNumber;
    }
    if (ec == std::errc::result_out_of_range) {
        return FieldStatus::kRange;
    }
    // A title such as nanoseconds or information starts like nan or inf.
    if (startsLikeAName(text)) {
        return FieldStatus::kName;
    }
    // ptr can be read here: with no error and ptr at end, the function has already returned. "1,5"
    // stops at the comma with a digit after it, while "1," is kJunk.
    if (ec == std::errc() && *ptr == ',' && ptr + 1 != end && isDigit(ptr[1])) {
        return FieldStatus::kDecimalComma;
    }
    return ec == std::errc() ? FieldStatus::kJunk : FieldStatus::kNotNumber;
}

// index 0 stands for x and any other for y. For kJunk, 1 and "3s" the result is: y '3s' has
// characters after the number.
std::string describe(FieldStatus status, int index, std::string_view text) {
    const char* problem = "";
    switch (status) {
        case FieldStatus::kEmpty:
            return index == 0 ? "x is empty" : "y is empty";
        case FieldStatus::kName:
        case FieldStatus::kNotNumber:
            problem = " is not a number";
            break;
        case FieldStatus::kJunk:
            problem = " has characters after the number";
            break;
        case FieldStatus::kDecimalComma:
            problem = " has a decimal comma; numbers take a decimal point";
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

// Bytes outside printable ASCII are written as \x and two hex digits, a tab as \x09, so a message
// stays on one line. The cut at kShown may fall inside a UTF-8 letter, which does no harm as its
// bytes are written one by one.
void appendQuoted(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    constexpr std::size_t kShown = 40;
    out += '\'';
    for (const char c : text.substr(0, kShown)) {
        // Where char is signed, a byte such as 0xC3 would be negative and index outside hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += '\'';
    // Gives the full length, so a text of 100 bytes ends in "... (100 bytes)" after its first 40.
    if (text.size() > kShown) {
        out += "... (";
        out += std::to_string(text.size());
        out += " bytes)";
    }
}

std::string inQuotes(std::string_view text) {
    std::string s;
    appendQuoted(s, text);
    return s;
}

// Quotes the text only if it holds a comma, a quote or a line break character; a"b becomes "a""b".
void appendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

std::string_view LineParser::trim(std::string_view s) const {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// On failure message is set and fields_ holds only the fields before the bad one.
bool LineParser::split(std::string_view line, std::string& message) {
    fields_.clear();
    unquoted_.clear();
    // The unquoted text is never longer than the line, so the buffer does not reallocate while
    // fields_ holds views into it.
    unquoted_.reserve(line.size());
    const char delimiter = format_.delimiter;
    std::size_t pos = 0;
    for (;;) {
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        if (pos < line.size() && line[pos] == '"') {
            // RFC 4180: a quote inside is doubled; only blanks may follow the closing one.
            const std::size_t open = pos++;
            std::size_t closed = std::string_view::npos;
            bool doubled = false;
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
            // Only a value with doubled quotes needs copying; any other stays a view into the
            // line.
            if (doubled) {
                const std::size_t first = unquoted_.size();
                for (std::size_t i = 0; i < value.size(); ++i) {
                    unquoted_ += value[i];
                    // Steps over the second quote of a pair: a""b is copied as a"b.
                    i += value[i] == '"' ? 1 : 0;
                }
                // Earlier fields may already be in the buffer, so this one starts at first.
                value = std::string_view(unquoted_).substr(first);
            }
            pos = closed + 1;
            while (pos < line.size() && isBlank(line[pos])) {
                ++pos;
            }
            if (pos < line.size() && line[pos] != delimiter) {
                message = "field " + std::to_string(fields_.size() + 1) +
                          " has characters after its closing quote: ";
                appendQuoted(message, line.substr(open));
                return false;
            }
            fields_.push_back(value);
        } else {
            // A quote further inside an unquoted field is ordinary text.
            const std::size_t next = line.find(delimiter, pos);
            const std::size_t stop = next == std::string_view::npos ? line.size() : next;
            fields_.push_back(trim(line.substr(pos, stop - pos)));
            pos = stop;
        }
        // Tested before stepping over the delimiter, so "1,2," goes round once more and yields a
        // third, empty field.
        if (pos >= line.size()) {
            return true;
        }
        ++pos;  // past the delimiter
    }
}

// x and y are written only for kSample; with any other kind they may still hold an earlier sample.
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
    // From here each early return is an error unless it sets another kind.
    result.kind = LineKind::kError;
    if (!split(content, result.message)) {
        return result;
    }
    const std::size_t count = fields_.size();
    if (format_.twoFields && count != 2) {
        result.message = "expected two fields x,y, found " + countOf(count) + ": ";
        appendQuoted(result.message, content);
        if (count > 2) {
            result.message += "; choose the columns with --columns X,Y";
        }
        return result;
    }
    // The highest column index in use, counted from zero: with x in 0, y in 3 and the series in 5,
    // at least 6 fields are needed. The check below makes the indexing of fields_ valid.
    std::size_t needed = format_.xColumn > format_.yColumn ? format_.xColumn : format_.yColumn;
    if (format_.seriesColumn != kNoColumn && format_.seriesColumn > needed) {
        needed = format_.seriesColumn;
    }
    if (count <= needed) {
        result.message =
            "expected at least " + std::to_string(needed + 1) + " fields, found " + countOf(count) + ": ";
        appendQuoted(result.message, content);
        return result;
    }
    // Blanks inside quotes, as in " 0.5 ", do not matter to a number.
    const std::string_view fields[2] = {trim(fields_[format_.xColumn]), trim(fields_[format_.yColumn])};
    double values[2] = {0.0, 0.0};
    FieldStatus status[2];
    for (int i = 0; i < 2; ++i) {
        status[i] = parseNumber(fields[i], values[i]);
    }
    if (format_.seriesColumn != kNoColumn) {
        result.series = fields_[format_.seriesColumn];
    }
    // Both must be names: "time,5" goes on to the error that x is not a number.
    if (status[0] == FieldStatus::kName && status[1] == FieldStatus::kName) {
        result.kind = LineKind::kNames;
        result.message = describe(FieldStatus::kName, 0, fields[0]);
        return result;
    }
    // If both are bad, x is the one reported.
    for (int i = 0; i < 2; ++i) {
        if (status[i] != FieldStatus::kNumber) {
            result.message = describe(status[i], i, fields[i]);
            return result;
        }
    }
    // Only the start of the input, or of a recording joined to it, may have
    // one; anywhere else it would make a value that looks like another.
    if (result.series.substr(0, 3) == "\xEF\xBB\xBF") {
        result.message = "series ";
        appendQuoted(result.message, result.series);
        result.message += " starts with a byte order mark";
        return result;
    }
    result.kind = LineKind::kSample;
    result.x = values[0];
    result.y = values[1];
    return result;
}

// Returns a copy, since the parser and the result it refers to end with this call.
ReplayLine parseReplayLine(std::string_view line) {
    LineParser parser;
    return parser.parse(line);
}

// No terminating null is written; the returned end marks the length.
char* writeShortest(char* first, double value) {
    // Most intervals are a ceiling or the floor: whole numbers, whose
    // shortest form below 1e5 is their plain digits (std::to_chars prefers
    // fixed notation on a tie with the exponent form, e.g. 10000 and 1e+04).
    const double magnitude = value < 0.0 ? -value : value;
    // Zero, fractions below one, nan and large values go to std::to_chars. The upper bound also
    // keeps the cast in range and the digits to five.
    if (magnitude >= 1.0 && magnitude < 1e5) {
        const auto whole = static_cast<std::uint32_t>(magnitude);
        if (static_cast<double>(whole) == magnitude) {
            char digits[8];
            char* end = digits + sizeof digits;
            char* p = end;
            // Digits come out last first, so they fill the buffer from its end: 250 stores 0, 5, 2
            // and reads 250 from p.
            for (std::uint32_t n = whole; n != 0; n /= 10) {
                *--p = static_cast<char>('0' + n % 10);
            }
            if (value < 0.0) {
                *first++ = '-';
            }
            for (; p != end; ++p) {
                *first++ = *p;
            }
            return first;
        }
    }
    const auto [ptr, ec] = std::to_chars(first, first + kShortestMaxChars, value);
    return ec == std::errc() ? ptr : first;
}

void appendShortest(std::string& out, double value) {
    char buffer[kShortestMaxChars];
    out.append(buffer, writeShortest(buffer, value));
}

}  // namespace quillfen
