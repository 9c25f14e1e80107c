/*
 * Turns option text into replay settings and checks the finished set for values that cannot work
 * together. Each parser that can fail returns an empty string on success or the whole message to
 * show, except parseDelimiter, which signals failure with a zero character. checkSettings looks at
 * the settings as a whole, so it also catches values that were filled in without these parsers.
 */
#include "replay_settings.h"

#include <charconv>

#include "replay_line.h"

namespace quillfen {

namespace {

const char* const kDelimiterRule =
    "--delimiter takes one character that is not part of a number, a quote or a comment, such as ';', tab or "
    "space";

}  // namespace

std::string Column::shown() const {
    return byName() ? inQuotes(name) : std::to_string(number);
}

bool isPossibleDelimiter(char c) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up. Refusing those keeps
    // a delimiter from being one byte of a longer UTF-8 character. Space is 0x20 and passes.
    const auto byte = static_cast<unsigned char>(c);
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return !(alphanumeric || (byte < 0x20 && c != '\t') || byte >= 0x7f || c == '"' || c == '.' || c == '+' ||
             c == '-' || c == '#');
}

std::string parseColumn(std::string_view text, const char* option, Column& column) {
    if (text.empty()) {
        return std::string(option) + " names an empty column";
    }
    if (text.find_first_not_of("0123456789") != std::string_view::npos) {
        // Zero in number is what makes byName() true, so it is reset in case the column held a
        // number before.
        column.name.assign(text);
        column.number = 0;
        return std::string();
    }
    // Nine digits at most fit a 32-bit size, so the conversion below cannot overflow and its
    // result needs no check. A text of zeros only is refused because 0 would mean a name; 007
    // gives 7.
    if (text.size() > 9 || text.find_first_not_of('0') == std::string_view::npos) {
        return std::string(option) + ": there is no column " + std::string(text) +
               "; columns are counted from 1";
    }
    // Not std::stoul: its exceptions would bring the C library's stdio into
    // the WebAssembly module, which imports nothing.
    std::from_chars(text.data(), text.data() + text.size(), column.number);
    return std::string();
}

std::string parseColumns(std::string_view text, Column (&columns)[2], std::string_view option) {
    // The default format splits at commas, whatever delimiter the input itself uses.
    LineParser parser;
    std::string why;
    const std::string shown(option);
    if (!parser.split(text, why)) {
        return shown + " " + inQuotes(text) + ": " + why;
    }
    if (parser.fields().size() != 2) {
        return shown + " takes two columns X,Y, found " + std::to_string(parser.fields().size()) + ": " +
               inQuotes(text);
    }
    for (int i = 0; i < 2; ++i) {
        // On an error in the second column, the first has already been stored.
        const std::string error = parseColumn(parser.fields()[i], shown.c_str(), columns[i]);
        if (!error.empty()) {
            return error;
        }
    }
    return std::string();
}

char parseDelimiter(std::string_view text) {
    if (text == "tab" || text == "\\t") {
        return '\t';
    }
    if (text == "space") {
        return kSpaceDelimiter;
    }
    // Zero is free to mean failure, since isPossibleDelimiter() refuses it as a control character.
    return text.size() == 1 && isPossibleDelimiter(text[0]) ? text[0] : '\0';
}

std::string parseDelimiterOption(std::string_view text, char& delimiter) {
    // Overwritten even on failure, with zero.
    delimiter = parseDelimiter(text);
    return delimiter == '\0' ? std::string(kDelimiterRule) + ": " + inQuotes(text) : std::string();
}

std::string checkSettings(const ReplaySettings& settings) {
    if (!isPossibleDelimiter(settings.delimiter)) {
        return kDelimiterRule;
    }
    if (settings.decimalComma && settings.delimiter == ',') {
        return "--decimal-comma needs a --delimiter other than the comma, such as ';'";
    }
    if (settings.maxSeries == 0) {
        return "--max-series takes a number from 1 to 999999999, found 0";
    }
    // Columns not asked for stay null: a default Column has number 0 and an empty name, and would
    // be reported below.
    const Column* chosen[3] = {settings.columnsGiven ? &settings.columns[0] : nullptr,
                               settings.columnsGiven ? &settings.columns[1] : nullptr,
                               settings.seriesGiven ? &settings.series : nullptr};
    for (const Column* column : chosen) {
        if (column != nullptr && column->byName() && column->name.empty()) {
            return std::string(column == &settings.series ? "--series" : "--columns") +
                   " names an empty column";
        }
    }
    return std::string();
}

std::string parseMissing(std::string_view text, const char* option, Missing& missing) {
    if (text == "skip") {
        missing = Missing::kSkip;
    } else if (text == "nan") {
        missing = Missing::kNan;
    } else {
        return std::string(option) + " takes skip or nan, found " + inQuotes(text);
    }
    return std::string();
}

std::string parseClearOnRise(std::string_view text, const char* option, double& delta) {
    double value = 0.0;
    // Written as a negated comparison so that nan, which readDecimal() accepts, is refused too;
    // inf passes.
    if (!readDecimal(text, value) || !(value >= 0.0)) {
        return std::string(option) + " takes a level difference of at least 0, such as 0.2, found " +
               inQuotes(text);
    }
    delta = value;
    return std::string();
}

}  // namespace quillfen
