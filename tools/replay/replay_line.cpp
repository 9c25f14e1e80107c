#include "replay_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace quillfen {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool startsLikeAName(std::string_view text) {
    if (text.size() > 1 && text.front() == '"') {
        text.remove_prefix(1);  // a quoted CSV title
    }
    const char c = text.front();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// kName: not a number and starting with a letter, such as a column title;
// kNotNumber: not a number at all.
enum class FieldStatus { kNumber, kName, kNotNumber, kEmpty, kJunk, kRange };

FieldStatus parseNumber(std::string_view text, double& value) {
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
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::general);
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
    return ec == std::errc() ? FieldStatus::kJunk : FieldStatus::kNotNumber;
}

// What was read, between quotes, with every byte that is not printable
// ASCII written as \xNN (a NUL would cut the message short, a control byte
// could drive the terminal). A long text is cut, and its length given.
void appendQuoted(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    constexpr std::size_t kShown = 40;
    out += '\'';
    for (const char c : text.substr(0, kShown)) {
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
    if (text.size() > kShown) {
        out += "... (";
        out += std::to_string(text.size());
        out += " bytes)";
    }
}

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

}  // namespace

ReplayLine parseReplayLine(std::string_view line) {
    ReplayLine result;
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
    const auto comma = content.find(',');
    if (comma == std::string_view::npos || content.find(',', comma + 1) != std::string_view::npos) {
        result.kind = LineKind::kError;
        const auto fields = 1 + std::count(content.begin(), content.end(), ',');
        result.message =
            "expected two fields x,y, found " + (fields == 1 ? std::string("one") : std::to_string(fields));
        result.message += ": ";
        appendQuoted(result.message, content);
        return result;
    }
    const std::string_view fields[2] = {trim(content.substr(0, comma)), trim(content.substr(comma + 1))};
    double values[2] = {0.0, 0.0};
    FieldStatus status[2];
    for (int i = 0; i < 2; ++i) {
        status[i] = parseNumber(fields[i], values[i]);
    }
    if (status[0] == FieldStatus::kName && status[1] == FieldStatus::kName) {
        result.kind = LineKind::kNames;
        result.message = describe(FieldStatus::kName, 0, fields[0]);
        return result;
    }
    for (int i = 0; i < 2; ++i) {
        if (status[i] != FieldStatus::kNumber) {
            result.kind = LineKind::kError;
            result.message = describe(status[i], i, fields[i]);
            return result;
        }
    }
    result.kind = LineKind::kSample;
    result.x = values[0];
    result.y = values[1];
    return result;
}

char* writeShortest(char* first, double value) {
    // Most intervals are a ceiling or the floor: whole numbers, whose
    // shortest form below 1e5 is their plain digits (std::to_chars prefers
    // fixed notation on a tie with the exponent form, e.g. 10000 and 1e+04).
    const double magnitude = value < 0.0 ? -value : value;
    if (magnitude >= 1.0 && magnitude < 1e5) {
        const auto whole = static_cast<std::uint32_t>(magnitude);
        if (static_cast<double>(whole) == magnitude) {
            char digits[8];
            char* end = digits + sizeof digits;
            char* p = end;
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
