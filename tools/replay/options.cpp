/*
 * Builds the help text and reads the command line, both from the same option table, so a new row
 * shows up in each. CLI11 only splits the arguments and collects each table option's value as
 * text. The options actually given are then passed to readReplayOptions(), which fills the
 * settings or returns the usage error. The library path, the version flag and FILE belong to the
 * program itself and are handled here.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <string_view>

#include "option_table.h"

namespace quillfen {

namespace {

// The program's own text around the options' help, which comes from the
// table (option_table.h).
const char* const kAbout =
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
    "\n";
// Used both for the printed help and for the registered option, so the two agree.
const char* const kLibraryHelp =
    "load the library from PATH instead of the one\n"
    "installed beside this program";
// These options have no row in the table, so their help is written out by hand.
const char* const kClosing =
    "  --version         print the version\n"
    "  -h, --help        print this text\n"
    "  --                end of the options: a FILE that follows may start with -\n"
    "\n"
    "Exit status: 0 on success, 1 on a bad input line (reported as\n"
    "FILE:LINE: reason, after every result before it; with --keep-going at\n"
    "the end, if any line was skipped), 2 on a usage error (more series than\n"
    "--max-series included), an input that cannot be read, an output that\n"
    "cannot be written or a library that cannot be loaded.\n";

}  // namespace

// Lists the options in table order, first in the usage line and then with their help. An option
// with a value name appears as [--name VALUE], one without as [--name].
std::string replayUsage() {
    std::string usage = "usage: quillfen-replay [--library PATH] ";
    for (const ReplayOption& option : replayOptions()) {
        usage += "[--";
        usage.append(option.name);
        if (!option.valueName.empty()) {
            usage += ' ';
            usage.append(option.valueName);
        }
        usage += "] ";
    }
    usage += "[FILE]\n";
    usage += kAbout;
    appendOptionHelp(usage, "library", "PATH", kLibraryHelp);
    for (const ReplayOption& option : replayOptions()) {
        appendOptionHelp(usage, option.name, option.valueName, option.help);
    }
    usage += kClosing;
    return usage;
}

// Settles the requests in a fixed order: help, then a parse error, then the version, then the
// checks on values. So --version wins over an empty --library, but not over an unknown option.
std::string parseReplayOptions(const std::vector<std::string>& args, ReplayOptions& options) {
    CLI::App app;
    // Options start with - on Windows too, where a FILE may start with /.
    app.allow_windows_style_options(false);
    // As in most programs, a repeated option's last value holds.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // CLI11 copies the option defaults into an option when it is added, so the repeat policy above
    // has to be set before this first one.
    const CLI::Option* libraryOption =
        app.add_option("--library", options.library, kLibraryHelp)->type_name("PATH");
    // The replay's options, from the table: each value is taken as text and
    // read by the table's rule, as every front end's is.
    const std::vector<ReplayOption>& table = replayOptions();
    // Sized once and never grown: CLI11 keeps a reference to each element it is to fill, and a
    // reallocation would leave those dangling. Entry i of values and of given belongs to row i of
    // the table.
    std::vector<std::string> values(table.size());
    std::vector<const CLI::Option*> given;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ReplayOption& row = table[i];
        const std::string name = "--" + std::string(row.name);
        const std::string help(row.help);
        if (row.kind == OptionKind::kFlag) {
            given.push_back(app.add_flag(name, help));
        } else {
            CLI::Option* option =
                app.add_option(name, values[i], help)->type_name(std::string(row.valueName));
            if (!row.defaultValue.empty()) {
                // Sets only the text CLI11 shows as the default. values[i] stays empty, and an
                // option left out never reaches the settings through chosen.
                option->default_str(std::string(row.defaultValue));
            }
            given.push_back(option);
        }
    }
    const std::string versionHelp = "print the version";
    const CLI::Option* versionOption = app.add_flag("--version", versionHelp);
    // Without a FILE argument, options.file keeps its initial "-", which means standard input.
    app.add_option("FILE", options.file);

    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        // Points into args, which outlives the parse. The first entry is the program's name, which
        // CLI11 does not treat as an argument.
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
    // An omitted --library leaves the path empty as well, and that selects the installed library;
    // count() tells the two cases apart.
    if (libraryOption->count() != 0 && options.library.empty()) {
        return "--library PATH is empty";
    }
    std::vector<OptionValue> chosen;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Flags are passed on with an empty value, as their presence alone carries the meaning.
        // The entries follow table order, not the order on the command line.
        if (given[i]->count() != 0) {
            chosen.push_back(OptionValue{table[i].name, values[i]});
        }
    }
    // Messages about bad lines start with this name, as in data.csv:3: and the reason.
    options.settings.inputName = options.file;
    return readReplayOptions(chosen, options.settings);
}

}  // namespace quillfen
