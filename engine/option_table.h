// The replay's options, declared once: each row names an option, the kind
// of value it takes, its help and default, and the rule that reads its
// value into ReplaySettings. Every front end is made from this table:
//   - the program's command line (tools/replay/options.cpp: CLI11 options
//     and the option lines of --help),
//   - the Python package's keyword arguments of quillfen.replay()
//     (python/quillfen/_native.cpp hands the table to _replay.py, which
//     turns each kind of Python value into the text below),
//   - the page's controls and link (tools/playground/replay_module.cpp
//     exports the table; playground.js builds both from it).
// Every front end hands the values over as the command line writes them
// (name, text), and readReplayOptions() applies them by these rules, with
// the program's messages.
//
// Adding an option:
//   1. what it asks for in ReplaySettings (replay_settings.h), and the engine
//      doing it (replay_engine.cpp), with their tests;
//   2. one row in kReplayOptions (option_table.cpp): its name as on the
//      command line without "--", its kind (a new kind also needs its
//      Python conversion in quillfen/_replay.py and its control in
//      playground.js), the name of its value, its default as text, the
//      values offered (the page lists them), the lines of its help in
//      --help's width, and its rule, a function that reads the text into
//      the settings and returns the usage error or an empty string (a
//      check that needs other options too goes in checkSettings());
//   3. the manual page (tools/replay/quillfen-replay.1) and docs/replay.md,
//      which tests/man_page holds in step with --help.
#ifndef QUILLFEN_OPTION_TABLE_H
#define QUILLFEN_OPTION_TABLE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "replay_settings.h"

namespace quillfen {

// What an option's value is, as each front end takes it.
enum class OptionKind {
    kFlag,     // no value: given or not (Python bool; a checkbox)
    kText,     // a text (Python str)
    kColumn,   // one column, a name or a number counted from 1 (Python str or int)
    kColumns,  // two columns X,Y (Python a pair of columns)
    kCount,    // a number from 1 (Python int)
    kNumber,   // a real number (Python int or float, written in its shortest form)
};

// The kind as the front ends name it: "flag", "text", "column", "columns",
// "count", "number".
std::string_view kindName(OptionKind kind);

struct ReplayOption {
    // As on the command line without "--": "max-series". Python's keyword
    // has '_' for '-'.
    std::string_view name;
    OptionKind kind;
    // The value's name in help, "N"; empty for a flag.
    std::string_view valueName;
    // The value taken when the option is not given, as text; empty where
    // not giving it means something else (no --series: no series column).
    std::string_view defaultValue;
    // Values offered to choose from, separated by spaces, or empty.
    std::string_view choices;
    // The help, lines of --help's width joined by '\n'.
    std::string_view help;
    // Reads the value (empty for a flag) into settings. shownAs is the
    // option as the front end's messages name it ("--columns"). Returns the
    // usage error, or an empty string.
    std::string (*read)(std::string_view text, const std::string& shownAs, ReplaySettings& settings);
};

// Every option, in the order of --help; the rules apply in this order too.
const std::vector<ReplayOption>& replayOptions();

// The row of that name, or nullptr.
const ReplayOption* findReplayOption(std::string_view name);

// One option as a front end was given it: its name as in the table, and
// its value as the command line writes it (empty for a flag).
struct OptionValue {
    std::string_view name;
    std::string_view text;
};

// How a front end's messages name an option: the command line's "--" and
// the name, unless the front end has its own (Python's "columns").
using OptionShown = std::string (*)(std::string_view name);
std::string commandLineName(std::string_view name);

// Applies the values given to settings by the table's rules, in the
// table's order (the last value of a name holds), then checkSettings().
// Returns the first usage error, or an empty string.
std::string readReplayOptions(const std::vector<OptionValue>& given, ReplaySettings& settings,
                              OptionShown shown = commandLineName);

// The help of one option as --help writes it: "  --name VALUE", the help's
// lines from column 20 on.
void appendOptionHelp(std::string& out, std::string_view name, std::string_view valueName,
                      std::string_view help);

// The table as text for a front end that is not C++ (the page): one option
// a line, its fields name, kind, value name, default, choices and help
// (its lines joined by spaces), separated by tabs.
std::string replayOptionTable();

}  // namespace quillfen

#endif
