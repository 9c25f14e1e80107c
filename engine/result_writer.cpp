#include "result_writer.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace quillfen {

namespace {

// The length of the UTF-8 character at the start of text that a message may
// show as it is, or 0: a malformed sequence, a control character (C1
// included) or the invisible byte order mark.
std::size_t printableUtf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return lead >= 0x20 && lead < 0x7f ? 1 : 0;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3fu);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= least[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    const bool shown = code >= 0xa0 && code != 0xfeff;
    return valid && shown ? length : 0;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    constexpr std::size_t kShown = 40;
    out += '\'';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = printableUtf8(text.substr(i));
        if (i + (length == 0 ? 1 : length) > kShown) {
            break;
        }
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out += '\'';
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

void appendResultLine(std::string& out, const ReplayResult& result, bool withSeries) {
    if (withSeries) {
        appendCsvField(out, result.series);
        out += ',';
    }
    if (!result.xText.empty()) {
        // A time as the recording wrote it: the output lines up with the input.
        appendCsvField(out, result.xText);
    }
    // Written in place: room for the longest three numbers, then cut to size.
    const std::size_t at = out.size();
    out.resize(at + 3 * kShortestMaxChars + 3);
    char* const first = &out[at];
    char* p = result.xText.empty() ? writeShortest(first, result.x) : first;
    *p++ = ',';
    p = writeShortest(p, result.y);
    *p++ = ',';
    p = writeShortest(p, result.interval);
    *p++ = '\n';
    out.resize(at + static_cast<std::size_t>(p - first));
}

}  // namespace quillfen
