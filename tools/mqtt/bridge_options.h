// The bridge's command line: the broker, the topics, the answers and the
// state file, or the usage error.
#ifndef QUILLFEN_BRIDGE_OPTIONS_H
#define QUILLFEN_BRIDGE_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

namespace quillfen {

struct BrokerAddress {
    bool tls = false;
    std::string host;
    int port = 0;
};

struct BridgeOptions {
    enum class Action { kRun, kHelp, kVersion };
    Action action = Action::kRun;
    // Empty: the library installed beside the program.
    std::string library;
    BrokerAddress broker;
    std::string cafile;
    std::string certfile;
    std::string keyfile;
    // Empty: a clean session under a name the broker makes up.
    std::string id;
    std::string username;
    std::string passwordFile;
    std::string subscribe;
    std::string publish;
    int qos = 1;
    bool retain = true;
    // Levels are percentages, as the replay program's --percent reads them.
    bool percent = false;
    std::string errorsTopic;
    std::size_t maxSeries = 0;
    std::string stateFile;
};

// The text of --help.
extern const char* const kBridgeUsage;

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (1883 and 8883 by default);
// HOST may be an IPv6 address in brackets. Returns the usage error, or an
// empty string.
std::string parseBrokerUrl(const std::string& url, BrokerAddress& address);

// Reads the command line, the program's name first. Returns the usage error,
// or an empty string if options holds what was asked for.
std::string parseBridgeOptions(const std::vector<std::string>& args, BridgeOptions& options);

}  // namespace quillfen

#endif
