// The replay program's command line: what it asks for, or the usage error.
#ifndef QUILLFEN_REPLAY_OPTIONS_H
#define QUILLFEN_REPLAY_OPTIONS_H

#include <string>
#include <vector>

#include "replay_settings.h"

namespace quillfen {

struct ReplayOptions {
    enum class Action { kReplay, kHelp, kVersion };
    Action action = Action::kReplay;
    // Empty: the library installed beside the program.
    std::string library;
    // "-" for standard input.
    std::string file = "-";
    ReplaySettings settings;
};

// The text of --help: the program's own lines around the help of each of
// the replay's options (option_table.h).
std::string replayUsage();

// Reads the command line, the program's name first, all of it UTF-8.
// Returns the usage error, or an empty string if options holds what was
// asked for.
std::string parseReplayOptions(const std::vector<std::string>& args, ReplayOptions& options);

}  // namespace quillfen

#endif
