/*
 * Turns the bridge's command line into a BridgeOptions or the text of one usage error.
 * parseBridgeOptions lets CLI11 sort the arguments into fields and strings, then checks them in a
 * fixed order and returns at the first mistake, handing the broker to parseBrokerUrl and the
 * subscription to checkFilter. An empty string means success in all three; help and version also
 * return it, so the caller must look at action before using the rest. Fields are written along the
 * way, so after an error options may be partly filled. The files named are not opened here.
 */
#include "bridge_options.h"

#include <CLI/CLI.hpp>
#include <string_view>

#include "replay_line.h"
#include "replay_settings.h"

namespace quillfen {

// The defaults in this text are written by hand: the ports repeat parseBrokerUrl, and QoS 1 and
// retain repeat BridgeOptions. A change there needs one here.
const char* const kBridgeUsage =
    "usage: quillfen-mqtt --broker URL --subscribe FILTER --publish TEMPLATE [--id NAME] [--state FILE] "
    "[--username NAME] [--password-file FILE] [--cafile FILE] [--cert FILE] [--key FILE] [--qos N] "
    "[--no-retain] [--percent] [--errors TOPIC] [--max-series N] [--library PATH]\n"
    "\n"
    "Answers every tank's reading from an MQTT broker with the interval until\n"
    "its next check: each tank is a series with a window of its own, and each\n"
    "reading's interval is published, as the replay program writes it, on the\n"
    "tank's own topic, with QoS 1 and retained (a sensor that wakes finds the\n"
    "last answer waiting).\n"
    "\n"
    "A reading's payload is LEVEL, taken at the time the bridge receives it\n"
    "(Unix time in seconds, to the millisecond), or TIME,LEVEL, one line of a\n"
    "recording with the device's own time, a number or an ISO 8601 date and\n"
    "time such as 2024-03-04T00:00:00Z (read as Unix seconds); numbers are\n"
    "read as the replay program reads them. A TIME,LEVEL reading equal to its\n"
    "tank's last one is a delivery again: it is answered again, not added. A\n"
    "payload that is not a reading is reported on standard error with its\n"
    "topic (at most ten reports in a burst, then one a second) and skipped.\n"
    "\n"
    "  --broker URL          mqtt://HOST[:PORT] (port 1883) or mqtts://HOST[:PORT]\n"
    "                        (TLS, port 8883)\n"
    "  --subscribe FILTER    the readings' topics, such as plant/+/level: the level\n"
    "                        '+' matches names the tank; without a '+' the whole\n"
    "                        topic does; subscribed with QoS 1\n"
    "  --publish TEMPLATE    the answers' topic, {tank} standing for the tank, such\n"
    "                        as plant/{tank}/next_check\n"
    "  --id NAME             the client identifier of a persistent session: the\n"
    "                        broker keeps the readings that arrive while the bridge\n"
    "                        is away; without it, a clean session\n"
    "  --state FILE          keep every tank's last nine readings in FILE across\n"
    "                        restarts: each batch is appended to FILE.journal and\n"
    "                        synced before the broker is told a reading has\n"
    "                        arrived, and FILE is rewritten whole (never torn)\n"
    "                        now and then\n"
    "  --username NAME       log in to the broker as NAME\n"
    "  --password-file FILE  with the password in the first line of FILE\n"
    "  --cafile FILE         the certificate authority that signed the broker's\n"
    "                        certificate (PEM), for mqtts://\n"
    "  --cert FILE           the bridge's own certificate (PEM), where the broker\n"
    "                        asks for one\n"
    "  --key FILE            the private key of --cert (PEM)\n"
    "  --qos N               publish the answers with QoS N, 0, 1 or 2 (default 1)\n"
    "  --no-retain           publish the answers without the retain flag\n"
    "  --percent             levels are percentages: 77.62 is read as 0.7762\n"
    "  --errors TOPIC        also publish each report of a payload that is not a\n"
    "                        reading to TOPIC\n"
    "  --max-series N        hold at most N tanks (default 10000); a reading of one\n"
    "                        more is reported and skipped\n"
    "  --library PATH        load the library from PATH instead of the one\n"
    "                        installed beside this program\n"
    "  --version             print the version\n"
    "  -h, --help            print this text\n"
    "\n"
    "The bridge runs until SIGTERM or SIGINT. It reconnects to a broker that\n"
    "goes away, waiting longer each time up to 30 seconds.\n"
    "\n"
    "Exit status: 0 on SIGTERM or SIGINT, 1 when the broker refuses the\n"
    "connection (a wrong name or password, an identifier it does not take),\n"
    "2 on a usage error, a password file, certificate or state file that\n"
    "cannot be read, a state file that cannot be written or a library that\n"
    "cannot be loaded.\n";

std::string parseBrokerUrl(const std::string& url, BrokerAddress& address) {
    std::string_view rest = url;
    // The scheme sets the default port first; the end of the function overrides it if the URL
    // names one. The comparison is case-sensitive, and substr merely shortens when the URL is
    // shorter than the prefix.
    if (rest.substr(0, 7) == "mqtt://") {
        address.tls = false;
        address.port = 1883;
        rest.remove_prefix(7);
    } else if (rest.substr(0, 8) == "mqtts://") {
        address.tls = true;
        address.port = 8883;
        rest.remove_prefix(8);
    } else {
        return "--broker takes mqtt://HOST[:PORT] or mqtts://HOST[:PORT], found " + inQuotes(url);
    }
    // One closing slash is tolerated. Anything more of a path remains in rest and is refused by
    // the checks below.
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    std::string_view port;
    // The brackets keep an IPv6 address's own colons apart from the one before the port.
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return "--broker: the IPv6 address in " + inQuotes(url) + " has no closing ']'";
        }
        // In [::1]:9000 the bracket closes at index 4: the host is the 3 characters from index 1,
        // and removing 5 leaves :9000.
        address.host.assign(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return "--broker: " + inQuotes(url) + " has characters after the host";
        }
        // An empty rest means no port was given and the default holds; a lone ':' leaves rest
        // non-empty but port empty, which is an error.
        port = rest.empty() ? rest : rest.substr(1);
        if (!rest.empty() && port.empty()) {
            return "--broker: " + inQuotes(url) + " has an empty port";
        }
    } else {
        // Without a colon rfind gives npos, and substr(0, npos) takes the whole rest as the host.
        const std::size_t colon = rest.rfind(':');
        address.host.assign(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) {
                return "--broker: " + inQuotes(url) + " has an empty port";
            }
        }
    }
    // Applies to both forms of host. It refuses user@host, a path, a query and a fragment, which
    // would otherwise end up inside the host name.
    if (address.host.empty() || address.host.find_first_of("/@?#") != std::string::npos) {
        return "--broker: " + inQuotes(url) + " has no host, or more than a host and a port";
    }
    if (!port.empty()) {
        // The order matters: stoi runs only on one to five digits, so it can neither throw nor
        // overflow. 99999 still reaches the range test and fails there.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535) {
            return "--broker: the port " + inQuotes(port) + " is not a number from 1 to 65535";
        }
        address.port = std::stoi(std::string(port));
    }
    return std::string();
}

namespace {

// Walks the filter level by level between slashes, checking where wildcards stand and counting the
// '+' levels. plant/+/level passes with one; a filter with none passes too, while plant/a+/level
// fails because its second level is more than the wildcard.
std::string checkFilter(const std::string& filter) {
    if (filter.empty()) {
        return "--subscribe FILTER is empty";
    }
    std::size_t pluses = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = filter.find('/', start);
        const std::string_view level = std::string_view(filter).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        if (level.find_first_of("+#") != std::string_view::npos && level.size() != 1) {
            return "--subscribe: the level " + inQuotes(level) + " of " + inQuotes(filter) +
                   " holds a wildcard and more; '+' and '#' stand for whole levels";
        }
        // A further slash means a further level, so plant/# passes and plant/#/level does not.
        if (level == "#" && end != std::string::npos) {
            return "--subscribe: '#' must be the last level of " + inQuotes(filter);
        }
        pluses += level == "+" ? 1 : 0;
        if (end == std::string::npos) {
            break;
        }
        // After a trailing slash start equals the filter's length. substr allows that and yields
        // one last, empty level, which passes.
        start = end + 1;
    }
    // Tested after the loop so that the message can give the full count.
    if (pluses > 1) {
        return "--subscribe: " + inQuotes(filter) + " has " + std::to_string(pluses) +
               " '+' levels; the one '+' names the tank";
    }
    return std::string();
}

}  // namespace

// args must begin with the program's name, because CLI11 skips the first element of argv. The
// order of the checks decides which mistake is reported when there are several.
std::string parseBridgeOptions(const std::vector<std::string>& args, BridgeOptions& options) {
    CLI::App app;
    // On Windows CLI11 would by default also read /name as an option.
    app.allow_windows_style_options(false);
    // As in most programs, a repeated option's last value holds.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Kept as text so that the checks below decide what is valid and word the error, instead of
    // CLI11's number conversion.
    std::string broker;
    std::string qos;
    std::string maxSeries;
    bool noRetain = false;
    // CLI11 writes each value straight into the variable bound here. The Option pointers are kept
    // for count(), which tells an option that was not given from one given an empty value.
    const CLI::Option* libraryOption = app.add_option("--library", options.library)->type_name("PATH");
    const CLI::Option* brokerOption = app.add_option("--broker", broker)->type_name("URL");
    app.add_option("--cafile", options.cafile)->type_name("FILE");
    app.add_option("--cert", options.certfile)->type_name("FILE");
    app.add_option("--key", options.keyfile)->type_name("FILE");
    const CLI::Option* idOption = app.add_option("--id", options.id)->type_name("NAME");
    app.add_option("--username", options.username)->type_name("NAME");
    app.add_option("--password-file", options.passwordFile)->type_name("FILE");
    const CLI::Option* subscribeOption =
        app.add_option("--subscribe", options.subscribe)->type_name("FILTER");
    const CLI::Option* publishOption = app.add_option("--publish", options.publish)->type_name("TEMPLATE");
    const CLI::Option* qosOption = app.add_option("--qos", qos)->type_name("N");
    app.add_flag("--no-retain", noRetain);
    app.add_flag("--percent", options.percent);
    const CLI::Option* errorsOption = app.add_option("--errors", options.errorsTopic)->type_name("TOPIC");
    const CLI::Option* maxSeriesOption = app.add_option("--max-series", maxSeries)->type_name("N");
    const CLI::Option* stateOption = app.add_option("--state", options.stateFile)->type_name("FILE");
    const CLI::Option* versionOption = app.add_flag("--version");

    // Holds pointers into the strings of args, which outlive the parse.
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to come first or --help would be
        // returned as an error.
        options.action = BridgeOptions::Action::kHelp;
        return std::string();
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    // Must precede the checks for required options, so that --version works alone. An unknown
    // option beside it has already failed in the parse.
    if (versionOption->count() != 0) {
        options.action = BridgeOptions::Action::kVersion;
        return std::string();
    }
    options.retain = !noRetain;
    // Required options are checked here and not declared as such to CLI11, whose parse would then
    // refuse a lone --version.
    if (brokerOption->count() == 0) {
        return "--broker URL is required";
    }
    std::string error = parseBrokerUrl(broker, options.broker);
    if (!error.empty()) {
        return error;
    }
    if (subscribeOption->count() == 0) {
        return "--subscribe FILTER is required";
    }
    error = checkFilter(options.subscribe);
    if (!error.empty()) {
        return error;
    }
    if (publishOption->count() == 0) {
        return "--publish TEMPLATE is required";
    }
    if (options.publish.find("{tank}") == std::string::npos) {
        return "--publish: " + inQuotes(options.publish) +
               " has no {tank}; each tank needs a topic of its own";
    }
    // MQTT allows wildcards in subscriptions only, not in a topic that is published to.
    if (options.publish.find_first_of("+#") != std::string::npos) {
        return "--publish: " + inQuotes(options.publish) + " holds a wildcard, '+' or '#'";
    }
    // An empty errorsTopic is accepted only when the option is absent.
    if (errorsOption->count() != 0 &&
        (options.errorsTopic.empty() || options.errorsTopic.find_first_of("+#") != std::string::npos)) {
        return "--errors: " + inQuotes(options.errorsTopic) + " is not a topic to publish to";
    }
    if (qosOption->count() != 0) {
        // Compared as text, so 01 or +1 is refused and the single character left converts
        // directly: '2' - '0' is 2. Without the option the default of 1 stays.
        if (qos != "0" && qos != "1" && qos != "2") {
            return "--qos takes 0, 1 or 2, found " + inQuotes(qos);
        }
        options.qos = qos[0] - '0';
    }
    // Replaces the 0 that BridgeOptions starts with; help, version and the errors above return
    // with that 0 still in place.
    options.maxSeries = kDefaultMaxSeries;
    if (maxSeriesOption->count() != 0) {
        // Nine digits at most keep stoul within even a 32-bit unsigned long. The last test refuses
        // a number made only of zeros, such as 000, while 007 is read as 7.
        if (maxSeries.empty() || maxSeries.size() > 9 ||
            maxSeries.find_first_not_of("0123456789") != std::string::npos ||
            maxSeries.find_first_not_of('0') == std::string::npos) {
            return "--max-series takes a number from 1 to 999999999, found " + inQuotes(maxSeries);
        }
        options.maxSeries = std::stoul(maxSeries);
    }
    // An empty library field means the installed one, so an explicit empty value, as from an unset
    // shell variable, would silently select the default.
    if (libraryOption->count() != 0 && options.library.empty()) {
        return "--library PATH is empty";
    }
    // Likewise an empty id stands for a clean session, which a caller asking for a persistent one
    // would not notice.
    if (idOption->count() != 0 && options.id.empty()) {
        return "--id NAME is empty";
    }
    if (stateOption->count() != 0 && options.stateFile.empty()) {
        return "--state FILE is empty";
    }
    if (options.broker.tls && options.cafile.empty()) {
        return "mqtts:// needs --cafile FILE, the authority that signed the broker's certificate";
    }
    // --key is not named here: given without --cert, it is caught by the next check.
    if (!options.broker.tls && (!options.cafile.empty() || !options.certfile.empty())) {
        return "--cafile and --cert are for mqtts://";
    }
    // The two comparisons differ exactly when one of the pair is given and the other is not.
    if (options.certfile.empty() != options.keyfile.empty()) {
        return "--cert and --key go together";
    }
    // The reverse is allowed: a username may come without a password file.
    if (!options.passwordFile.empty() && options.username.empty()) {
        return "--password-file needs --username";
    }
    return std::string();
}

}  // namespace quillfen
