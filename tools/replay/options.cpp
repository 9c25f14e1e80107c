#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>

#include "replay_line.h"

namespace quillfen {

const char* const kReplayUsage =
    "usage: quillfen-replay [--library PATH] [--columns X,Y] [--series COLUMN] [--delimiter CHAR] "
    "[--keep-going] [FILE]\n"
    "\n"
    "Replays a series of samples through the library and prints, for each\n"
    "sample, the interval until the next check as CSV: x,y,interval. An\n"
    "empty line marks where a series ends: at a 'clear', at a change of the\n"
    "--series column's value, and at a repeated header.\n"
    "\n"
    "FILE holds one sample a line as x,y; a line 'clear' starts a new series;\n"
    "empty lines and lines starting with # are skipped, and so is a first\n"
    "line of names such as time,level, and any later line of the same\n"
    "fields, quoted or not (as where recordings were joined with cat), which\n"
    "starts a new series.\n"
    "Fields may be quoted as spreadsheets quote them (\"0.5\", with \"\" for a\n"
    "quote inside); numbers take a decimal point. Lines end with LF, CR LF or\n"
    "CR and hold at most 1048576 bytes. Without FILE, or with -, the samples\n"
    "are read from standard input; each result is written as soon as no\n"
    "more input is waiting.\n"
    "\n"
    "  --library PATH    load the library from PATH instead of the one\n"
    "                    installed beside this program\n"
    "  --columns X,Y     read x and y from these columns, each a name from the\n"
    "                    header or a number counted from 1; lines may have any\n"
    "                    number of fields, and the others are ignored; a name\n"
    "                    the header has twice is chosen by number\n"
    "  --series COLUMN   a change of this column's value from one line to the\n"
    "                    next starts a new series, as a 'clear' does; each\n"
    "                    output line starts with the value, the header with the\n"
    "                    column's name; without --columns, x and y are the first\n"
    "                    two other columns\n"
    "  --delimiter CHAR  fields are separated by CHAR, such as ';' or 'tab',\n"
    "                    instead of a comma\n"
    "  --keep-going      report a bad line, skip it and go on; the number of\n"
    "                    lines skipped is printed at the end\n"
    "  --version         print the version\n"
    "  -h, --help        print this text\n"
    "  --                end of the options: a FILE that follows may start with -\n"
    "\n"
    "Exit status: 0 on success, 1 on a bad input line (reported as\n"
    "FILE:LINE: reason, after every result before it; with --keep-going at\n"
    "the end, if any line was skipped), 2 on a usage error, an input that\n"
    "cannot be read, an output that cannot be written or a library that\n"
    "cannot be loaded.\n";

namespace {

// The column's text as given, or an error message.
std::string parseColumn(std::string_view text, const char* option, Column& column) {
    if (text.empty()) {
        return std::string(option) + " names an empty column";
    }
    if (text.find_first_not_of("0123456789") != std::string_view::npos) {
        column.name.assign(text);
        column.number = 0;
        return std::string();
    }
    if (text.size() > 9 || text.find_first_not_of('0') == std::string_view::npos) {
        return std::string(option) + ": there is no column " + std::string(text) +
               "; columns are counted from 1";
    }
    column.number = std::stoul(std::string(text));
    return std::string();
}

// The delimiter, or 0 if text names none that can be told from the
// numbers and quotes in a field.
char parseDelimiter(const std::string& text) {
    if (text == "tab" || text == "\\t") {
        return '\t';
    }
    if (text.size() != 1) {
        return '\0';
    }
    const char c = text[0];
    const auto byte = static_cast<unsigned char>(c);
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alphanumeric || (byte < 0x20 && c != '\t') || byte >= 0x7f || c == '"' || c == '.' || c == '+' ||
        c == '-' || c == '#') {
        return '\0';
    }
    return c;
}

}  // namespace

std::string parseReplayOptions(const std::vector<std::string>& args, ReplayOptions& options) {
    CLI::App app;
    // Left over are unknown options and a second FILE, told apart below.
    app.allow_extras();
    // Options start with - on Windows too, where a FILE may start with /.
    app.allow_windows_style_options(false);
    // As in most programs, a repeated option's last value holds.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string library;
    std::string columns;
    std::string series;
    std::string delimiter;
    const CLI::Option* libraryOption = app.add_option("--library", library)->type_name("PATH");
    const CLI::Option* columnsOption = app.add_option("--columns", columns)->type_name("X,Y");
    const CLI::Option* seriesOption = app.add_option("--series", series)->type_name("COLUMN");
    const CLI::Option* delimiterOption = app.add_option("--delimiter", delimiter)->type_name("CHAR");
    app.add_flag("--keep-going", options.keepGoing);
    const CLI::Option* versionOption = app.add_flag("--version");
    app.add_option("FILE", options.file);

    // CLI11 takes the arguments last first, without the program's name.
    // On the way, two forms it reads otherwise than a user means them:
    // --name= is an empty value, where it would take the next argument as
    // the value, and a switch takes no value, where it would read
    // --keep-going=no as the switch turned off.
    std::vector<std::string> reversed;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const CLI::Option* option = !optionsEnded && name.size() > 2 && name.compare(0, 2, "--") == 0
                                        ? app.get_option_no_throw(name)
                                        : nullptr;
        optionsEnded = optionsEnded || arg == "--";
        if (option == nullptr) {
            reversed.push_back(arg);
            continue;
        }
        const bool takesValue = option->get_items_expected_max() > 0;
        if (!takesValue && equals != std::string::npos) {
            return name + " takes no value: " + arg;
        }
        if (takesValue && equals == std::string::npos && i + 1 < args.size()) {
            // The value, whatever it looks like, as CLI11 takes it too.
            reversed.push_back(arg);
            reversed.push_back(args[++i]);
            continue;
        }
        if (takesValue && equals + 1 == arg.size()) {
            reversed.push_back(name);
            reversed.push_back(std::string());
            continue;
        }
        reversed.push_back(arg);
    }
    std::reverse(reversed.begin(), reversed.end());

    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        options.action = ReplayOptions::Action::kHelp;
        return std::string();
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    if (versionOption->count() != 0) {
        options.action = ReplayOptions::Action::kVersion;
        return std::string();
    }
    bool marked = false;
    for (const std::string& extra : app.remaining()) {
        if (extra == "--" && !marked) {
            marked = true;
        } else if (!marked && extra.size() > 1 && extra[0] == '-') {
            return "unknown option " + extra;
        } else {
            return "more than one FILE: " + extra;
        }
    }

    if (delimiterOption->count() != 0 && (options.delimiter = parseDelimiter(delimiter)) == '\0') {
        return "--delimiter takes one character that is not part of a number, a quote or a comment, such as "
               "';' or tab: " +
               inQuotes(delimiter);
    }
    if (libraryOption->count() != 0 && library.empty()) {
        return "--library PATH is empty";
    }
    options.library = library;
    options.columnsGiven = columnsOption->count() != 0;
    if (options.columnsGiven) {
        LineParser parser;
        std::string why;
        if (!parser.split(columns, why)) {
            return "--columns " + inQuotes(columns) + ": " + why;
        }
        if (parser.fields().size() != 2) {
            return "--columns takes two columns X,Y, found " + std::to_string(parser.fields().size()) + ": " +
                   inQuotes(columns);
        }
        for (int i = 0; i < 2; ++i) {
            const std::string error = parseColumn(parser.fields()[i], "--columns", options.columns[i]);
            if (!error.empty()) {
                return error;
            }
        }
    } else {
        options.columns[0].number = 1;
        options.columns[1].number = 2;
    }
    options.seriesGiven = seriesOption->count() != 0;
    if (options.seriesGiven) {
        return parseColumn(series, "--series", options.series);
    }
    return std::string();
}

}  // namespace quillfen
