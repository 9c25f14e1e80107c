#include "options.h"

#include <CLI/CLI.hpp>
#include <string_view>

#include "replay_line.h"

namespace quillfen {

const char* const kReplayUsage =
    "usage: quillfen-replay [--library PATH] [--columns X,Y] [--series COLUMN] [--max-series N] "
    "[--delimiter CHAR] [--decimal-comma] [--percent] [--missing skip|nan] [--clear-on-rise DELTA] "
    "[--keep-going] [FILE]\n"
    "\n"
    "Replays a series of samples through the library and prints, for each\n"
    "sample, the interval until the next check as CSV: x,y,interval. An\n"
    "empty line marks where every series is cleared: at a 'clear' and at a\n"
    "repeated header.\n"
    "\n"
    "FILE holds one sample a line as x,y; a line 'clear' starts every series\n"
    "anew; empty lines and lines starting with # are skipped, and so is a\n"
    "first line of names such as time,level, and any later line of the same\n"
    "fields, quoted or not (as where recordings were joined with cat), which\n"
    "clears every series too.\n"
    "Fields may be quoted as spreadsheets quote them (\"0.5\", with \"\" for a\n"
    "quote inside); numbers take a decimal point. Lines end with LF, CR LF or\n"
    "CR and hold at most 1048576 bytes. Without FILE, or with -, the samples\n"
    "are read from standard input; each result is written as soon as no\n"
    "more input is waiting. The output always has commas and decimal points.\n"
    "x may be a date and time as ISO 8601 writes it, such as\n"
    "2024-03-04T00:00:00Z or 2024-03-04 00:00:00.5+01:00 (a zone Z, +01:00,\n"
    "+0100 or -05:00; without one the time is UTC), read as Unix seconds;\n"
    "the output repeats it as written. Times are meant in seconds: the floor\n"
    "of 60 and the ceilings are seconds. With --series, a line whose level\n"
    "is the word clear clears that series alone. The first level above 1.5\n"
    "is warned of once: levels are fractions of full, unless --percent.\n"
    "\n"
    "  --library PATH    load the library from PATH instead of the one\n"
    "                    installed beside this program\n"
    "  --columns X,Y     read x and y from these columns, each a name from the\n"
    "                    header or a number counted from 1; lines may have any\n"
    "                    number of fields, and the others are ignored; a name\n"
    "                    the header has twice is chosen by number\n"
    "  --series COLUMN   each value of this column is a series of its own,\n"
    "                    wherever its lines are, replayed in a window of its\n"
    "                    own; each output line starts with the value, the\n"
    "                    header with the column's name; without --columns, x\n"
    "                    and y are the first two other columns\n"
    "  --max-series N    hold at most N series at once (default 10000); one\n"
    "                    more is a usage error\n"
    "  --delimiter CHAR  fields are separated by CHAR, such as ';' or 'tab',\n"
    "                    instead of a comma; 'space' for runs of spaces and\n"
    "                    tabs, as in aligned columns\n"
    "  --decimal-comma   numbers take a decimal comma (0,5), with a delimiter\n"
    "                    other than the comma\n"
    "  --percent         levels are percentages: 77.62 is read as 0.7762\n"
    "  --missing skip|nan  a line with an empty x or y field: skip it (their\n"
    "                    count is printed at the end), or add an empty level\n"
    "                    as NaN (an empty x stays a bad line); without it,\n"
    "                    an empty field is a bad line\n"
    "  --clear-on-rise DELTA  a level more than DELTA above its series' last\n"
    "                    level since it was cleared (a refill) clears that\n"
    "                    series before it is added\n"
    "  --keep-going      report a bad line, skip it and go on; the number of\n"
    "                    lines skipped is printed at the end\n"
    "  --version         print the version\n"
    "  -h, --help        print this text\n"
    "  --                end of the options: a FILE that follows may start with -\n"
    "\n"
    "Exit status: 0 on success, 1 on a bad input line (reported as\n"
    "FILE:LINE: reason, after every result before it; with --keep-going at\n"
    "the end, if any line was skipped), 2 on a usage error (more series than\n"
    "--max-series included), an input that cannot be read, an output that\n"
    "cannot be written or a library that cannot be loaded.\n";

std::string parseReplayOptions(const std::vector<std::string>& args, ReplayOptions& options) {
    CLI::App app;
    // Options start with - on Windows too, where a FILE may start with /.
    app.allow_windows_style_options(false);
    // As in most programs, a repeated option's last value holds.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    ReplaySettings& settings = options.settings;
    std::string columns;
    std::string series;
    std::string delimiter;
    const CLI::Option* libraryOption = app.add_option("--library", options.library)->type_name("PATH");
    const CLI::Option* columnsOption = app.add_option("--columns", columns)->type_name("X,Y");
    const CLI::Option* seriesOption = app.add_option("--series", series)->type_name("COLUMN");
    const CLI::Option* delimiterOption = app.add_option("--delimiter", delimiter)->type_name("CHAR");
    std::string maxSeries;
    const CLI::Option* maxSeriesOption = app.add_option("--max-series", maxSeries)->type_name("N");
    app.add_flag("--decimal-comma", settings.decimalComma);
    app.add_flag("--keep-going", settings.keepGoing);
    app.add_flag("--percent", settings.percent);
    std::string missing;
    const CLI::Option* missingOption = app.add_option("--missing", missing)->type_name("skip|nan");
    std::string rise;
    const CLI::Option* riseOption = app.add_option("--clear-on-rise", rise)->type_name("DELTA");
    const CLI::Option* versionOption = app.add_flag("--version");
    app.add_option("FILE", options.file);

    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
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

    if (delimiterOption->count() != 0) {
        const std::string error = parseDelimiterOption(delimiter, settings.delimiter);
        if (!error.empty()) {
            return error;
        }
    }
    if (libraryOption->count() != 0 && options.library.empty()) {
        return "--library PATH is empty";
    }
    settings.columnsGiven = columnsOption->count() != 0;
    if (settings.columnsGiven) {
        const std::string error = parseColumns(columns, settings.columns);
        if (!error.empty()) {
            return error;
        }
    }
    settings.seriesGiven = seriesOption->count() != 0;
    if (settings.seriesGiven) {
        const std::string error = parseColumn(series, "--series", settings.series);
        if (!error.empty()) {
            return error;
        }
    }
    if (maxSeriesOption->count() != 0) {
        if (maxSeries.empty() || maxSeries.size() > 9 ||
            maxSeries.find_first_not_of("0123456789") != std::string::npos ||
            maxSeries.find_first_not_of('0') == std::string::npos) {
            return "--max-series takes a number from 1 to 999999999, found " + inQuotes(maxSeries);
        }
        settings.maxSeries = std::stoul(maxSeries);
    }
    if (missingOption->count() != 0) {
        const std::string error = parseMissing(missing, "--missing", settings.missing);
        if (!error.empty()) {
            return error;
        }
    }
    if (riseOption->count() != 0) {
        const std::string error = parseClearOnRise(rise, "--clear-on-rise", settings.clearOnRise);
        if (!error.empty()) {
            return error;
        }
    }
    settings.inputName = options.file;
    return checkSettings(settings);
}

}  // namespace quillfen
