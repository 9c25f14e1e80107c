/*
 * Keeps the replay's options as rows of data, each with a function that reads its text into
 * ReplaySettings, so that parsing, lookup, help and export all walk one list. readReplayOptions
 * refuses unknown names, then runs the rules of the options given, and ends with checkSettings. A
 * rule returns an empty string for success and the usage error otherwise, and the first error ends
 * the reading. The table does not change once built; only the caller's settings and output strings
 * do.
 */
#include "option_table.h"

#include <charconv>

#include "result_writer.h"

namespace quillfen {

namespace {

// columnsGiven is set even if the parse fails; readReplayOptions returns the error at once.
// Without the flag the engine ignores settings.columns and picks the columns itself.
std::string readColumns(std::string_view text, const std::string& shownAs, ReplaySettings& settings) {
    settings.columnsGiven = true;
    return parseColumns(text, settings.columns, shownAs);
}

std::string readSeries(std::string_view text, const std::string& shownAs, ReplaySettings& settings) {
    settings.seriesGiven = true;
    return parseColumn(text, shownAs.c_str(), settings.series);
}

std::string readMaxSeries(std::string_view text, const std::string& shownAs, ReplaySettings& settings) {
    // Digits only, so a sign or a blank is refused; at most nine of them, so the value fits 32
    // bits and from_chars cannot overflow; and not all zeros. 0010 passes as 10, 000 does not.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos ||
        text.find_first_not_of('0') == std::string_view::npos) {
        return shownAs + " takes a number from 1 to 999999999, found " + inQuotes(text);
    }
    std::from_chars(text.data(), text.data() + text.size(), settings.maxSeries);
    return std::string();
}

std::string readDelimiter(std::string_view text, const std::string&, ReplaySettings& settings) {
    return parseDelimiterOption(text, settings.delimiter);
}

// A flag's text is not looked at: being given is what turns it on, so a front end whose value is
// false must leave the option out.
std::string readDecimalComma(std::string_view, const std::string&, ReplaySettings& settings) {
    settings.decimalComma = true;
    return std::string();
}

std::string readPercent(std::string_view, const std::string&, ReplaySettings& settings) {
    settings.percent = true;
    return std::string();
}

std::string readMissing(std::string_view text, const std::string& shownAs, ReplaySettings& settings) {
    return parseMissing(text, shownAs.c_str(), settings.missing);
}

std::string readClearOnRise(std::string_view text, const std::string& shownAs, ReplaySettings& settings) {
    return parseClearOnRise(text, shownAs.c_str(), settings.clearOnRise);
}

// The engine then goes on after a bad line, but its exit status still becomes 1.
std::string readKeepGoing(std::string_view, const std::string&, ReplaySettings& settings) {
    settings.keepGoing = true;
    return std::string();
}

}  // namespace

std::string_view kindName(OptionKind kind) {
    switch (kind) {
        case OptionKind::kFlag:
            return "flag";
        case OptionKind::kText:
            return "text";
        case OptionKind::kColumn:
            return "column";
        case OptionKind::kColumns:
            return "columns";
        case OptionKind::kCount:
            return "count";
        case OptionKind::kNumber:
            return "number";
    }
    // Reached only by a value that is no enumerator; without a default case, compilers can warn of
    // a kind the switch lacks.
    return "";
}

// Pointers to the rows stay valid until static objects are destroyed, and the views in them refer
// to string literals.
const std::vector<ReplayOption>& replayOptions() {
    // Built at first use, not at start-up: the WebAssembly module's globals
    // come before any call.
    static const std::vector<ReplayOption> options = {
        {"columns", OptionKind::kColumns, "X,Y", "", "",
         "read x and y from these columns, each a name from the\n"
         "header or a number counted from 1; lines may have any\n"
         "number of fields, and the others are ignored; a name\n"
         "the header has twice is chosen by number",
         readColumns},
        {"series", OptionKind::kColumn, "COLUMN", "", "",
         "each value of this column is a series of its own,\n"
         "wherever its lines are, replayed in a window of its\n"
         "own; each output line starts with the value, the\n"
         "header with the column's name; without --columns, x\n"
         "and y are the first two other columns",
         readSeries},
        {"max-series", OptionKind::kCount, "N", "10000", "",
         "hold at most N series at once (default 10000); one\n"
         "more is a usage error",
         readMaxSeries},
        {"delimiter", OptionKind::kText, "CHAR", ",", ", ; tab space |",
         "fields are separated by CHAR, such as ';' or 'tab',\n"
         "instead of a comma; 'space' for runs of spaces and\n"
         "tabs, as in aligned columns",
         readDelimiter},
        {"decimal-comma", OptionKind::kFlag, "", "", "",
         "numbers take a decimal comma (0,5), with a delimiter\n"
         "other than the comma",
         readDecimalComma},
        {"percent", OptionKind::kFlag, "", "", "", "levels are percentages: 77.62 is read as 0.7762",
         readPercent},
        {"missing", OptionKind::kText, "skip|nan", "", "skip nan",
         "a line with an empty x or y field: skip it (their\n"
         "count is printed at the end), or add an empty level\n"
         "as NaN (an empty x stays a bad line); without it,\n"
         "an empty field is a bad line",
         readMissing},
        {"clear-on-rise", OptionKind::kNumber, "DELTA", "", "",
         "a level more than DELTA above its series' last\n"
         "level since it was cleared (a refill) clears that\n"
         "series before it is added",
         readClearOnRise},
        {"keep-going", OptionKind::kFlag, "", "", "",
         "report a bad line, skip it and go on; the number of\n"
         "lines skipped is printed at the end",
         readKeepGoing},
    };
    return options;
}

const ReplayOption* findReplayOption(std::string_view name) {
    for (const ReplayOption& option : replayOptions()) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

std::string commandLineName(std::string_view name) {
    return "--" + std::string(name);
}

std::string readReplayOptions(const std::vector<OptionValue>& given, ReplaySettings& settings,
                              OptionShown shown) {
    // All names are checked before any rule runs, so an unknown one is reported first and leaves
    // settings untouched.
    for (const OptionValue& value : given) {
        if (findReplayOption(value.name) == nullptr) {
            return "there is no option " + shown(value.name);
        }
    }
    for (const ReplayOption& option : replayOptions()) {
        // Only the last value of a name is read: max-series given as 0 and then 5 takes 5, and the
        // 0 raises no error.
        const OptionValue* last = nullptr;
        for (const OptionValue& value : given) {
            if (value.name == option.name) {
                last = &value;
            }
        }
        if (last != nullptr) {
            const std::string error = option.read(last->text, shown(option.name), settings);
            if (!error.empty()) {
                return error;
            }
        }
    }
    return checkSettings(settings);
}

void appendOptionHelp(std::string& out, std::string_view name, std::string_view valueName,
                      std::string_view help) {
    constexpr std::size_t kHelpColumn = 20;
    const std::size_t start = out.size();
    out += "  --";
    out.append(name);
    if (!valueName.empty()) {
        out += ' ';
        out.append(valueName);
    }
    // Two spaces at least before the help, or the help on a line of its own.
    const std::size_t width = out.size() - start;
    // "  --delimiter CHAR" is 18 wide, so two spaces fill it to 20 and the help follows; "
    // --missing skip|nan" is 20 wide and its help moves to the next line.
    if (width + 2 > kHelpColumn) {
        out += '\n';
        out.append(kHelpColumn, ' ');
    } else {
        out.append(kHelpColumn - width, ' ');
    }
    // Runs at least once, so even an empty help ends its line; later lines are indented to the
    // same column.
    while (true) {
        const std::size_t end = help.find('\n');
        out.append(help.substr(0, end));
        out += '\n';
        if (end == std::string_view::npos) {
            break;
        }
        help.remove_prefix(end + 1);
        out.append(kHelpColumn, ' ');
    }
}

std::string replayOptionTable() {
    std::string table;
    for (const ReplayOption& option : replayOptions()) {
        // Each field is followed by a tab even when empty, so the help is the sixth field in every
        // row. No field may hold a tab itself.
        for (const std::string_view field :
             {option.name, kindName(option.kind), option.valueName, option.defaultValue, option.choices}) {
            table.append(field);
            table += '\t';
        }
        // A line break in the help would split the row, as rows end with one.
        for (const char c : option.help) {
            table += c == '\n' ? ' ' : c;
        }
        table += '\n';
    }
    return table;
}

}  // namespace quillfen
