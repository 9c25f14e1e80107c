// quillfen-mqtt: answers every tank's reading from an MQTT broker with the
// interval until its next check.
//
// The order of the work is what makes a restart exact: the readings the
// socket holds are read and answered, then the state file is written, and
// only then are the broker's acknowledgements and the answers sent. A bridge
// killed at any moment has either saved a reading or left it
// unacknowledged, and the broker delivers the unacknowledged ones again.
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_options.h"
#include "bridge_payload.h"
#include "bridge_tanks.h"
#include "bridge_topics.h"
#include "library_loader.h"
#include "replay_line.h"
#include "state_file.h"

#ifndef QUILLFEN_VERSION
#define QUILLFEN_VERSION "unknown"
#endif

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

void say(const std::string& text) {
    const std::string line = "quillfen-mqtt: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "quillfen-mqtt: %s\ntry 'quillfen-mqtt --help'\n", what.c_str());
    return 2;
}

// Unix time in seconds, to the millisecond.
double arrivalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return static_cast<double>(ms) / 1000.0;
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Reports of payloads that are not readings: ten in a burst, then one a
// second, with the count of those left out.
class ReportLimit {
  public:
    bool allow() {
        const double now = monotonicSeconds();
        tokens_ = std::min(kBurst, tokens_ + (now - last_));
        last_ = now;
        if (tokens_ >= 1.0) {
            tokens_ -= 1.0;
            return true;
        }
        ++left_;
        return false;
    }
    // How many were left out since the last one allowed, and starts counting anew.
    unsigned long takeLeftOut() {
        const unsigned long n = left_;
        left_ = 0;
        return n;
    }

  private:
    static constexpr double kBurst = 10.0;
    double tokens_ = kBurst;
    double last_ = monotonicSeconds();
    unsigned long left_ = 0;
};

bool permanentRefusal(int code) {
    // MQTT 5 reason codes: client identifier not valid, bad user name or
    // password, not authorized, banned, bad authentication method.
    return code == 0x85 || code == 0x86 || code == 0x87 || code == 0x8a || code == 0x8c;
}

class Bridge {
  public:
    Bridge(const quillfen::BridgeOptions& options, const quillfen::LoadedLibrary& library)
        : options_(options),
          topics_(options.subscribe, options.publish),
          tanks_(library.add, library.clear, options.maxSeries) {}
    ~Bridge() {
        if (mosq_ != nullptr) {
            mosquitto_destroy(mosq_);
        }
    }

    int run();

  private:
    static void onConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property*) {
        static_cast<Bridge*>(self)->connected(rc, flags);
    }
    static void onDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
        static_cast<Bridge*>(self)->disconnected(rc);
    }
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message,
                          const mosquitto_property*) {
        static_cast<Bridge*>(self)->received(*message);
    }

    int setUp();
    void connected(int rc, int flags);
    void disconnected(int rc);
    void received(const mosquitto_message& message);
    void answer(std::string_view tank, double interval);
    void report(std::string_view topic, const std::string& why);
    bool saveState();
    void lost(const std::string& why);

    const quillfen::BridgeOptions& options_;
    quillfen::BridgeTopics topics_;
    quillfen::BridgeTanks tanks_;
    quillfen::LineParser parser_;
    std::unique_ptr<quillfen::StateFile> state_;
    std::string stateText_;
    mosquitto* mosq_ = nullptr;
    std::string password_;
    ReportLimit limit_;
    bool haveSocket_ = false;
    bool connected_ = false;
    bool everConnected_ = false;
    bool outage_ = false;
    int refusal_ = 0;
    std::string refusalText_;
    std::vector<std::size_t> answerAgain_;
};

void Bridge::connected(int rc, int flags) {
    static_cast<void>(flags);
    if (rc != 0) {
        if (permanentRefusal(rc)) {
            refusal_ = rc;
            refusalText_ = mosquitto_reason_string(rc);
        }
        return;
    }
    connected_ = true;
    if (outage_) {
        say("connected to the broker again");
        outage_ = false;
    }
    // Retained readings only with a subscription that is new to the
    // session: a retained LEVEL would otherwise come back, a new reading,
    // at every reconnect.
    mosquitto_subscribe_v5(mosq_, nullptr, options_.subscribe.c_str(), 1, MQTT_SUB_OPT_SEND_RETAIN_NEW,
                           nullptr);
    if (!everConnected_) {
        everConnected_ = true;
        for (const std::size_t tank : answerAgain_) {
            answer(tanks_.name(tank), tanks_.lastAnswer(tank));
        }
        answerAgain_.clear();
    }
}

void Bridge::disconnected(int rc) {
    connected_ = false;
    if (rc != 0 && !stopRequested) {
        lost(mosquitto_strerror(rc));
    }
}

void Bridge::lost(const std::string& why) {
    haveSocket_ = false;
    connected_ = false;
    if (!outage_) {
        outage_ = true;
        say("lost the connection to the broker (" + why + "); connecting again");
    }
}

void Bridge::answer(std::string_view tank, double interval) {
    char text[quillfen::kShortestMaxChars];
    const char* end = quillfen::writeShortest(text, interval);
    const std::string topic = topics_.answerTopic(tank);
    mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(end - text), text, options_.qos,
                      options_.retain);
}

void Bridge::report(std::string_view topic, const std::string& why) {
    const std::string text = "topic " + quillfen::inQuotes(topic) + ": " + why;
    if (!options_.errorsTopic.empty()) {
        mosquitto_publish(mosq_, nullptr, options_.errorsTopic.c_str(), static_cast<int>(text.size()),
                          text.data(), options_.qos, false);
    }
    if (limit_.allow()) {
        const unsigned long left = limit_.takeLeftOut();
        say(text +
            (left == 0 ? std::string() : " (and " + std::to_string(left) + " more not shown before it)"));
    }
}

void Bridge::received(const mosquitto_message& message) {
    const std::string_view topic(message.topic);
    const std::string_view payload(static_cast<const char*>(message.payload),
                                   static_cast<std::size_t>(message.payloadlen));
    bool matches = false;
    if (mosquitto_topic_matches_sub(options_.subscribe.c_str(), message.topic, &matches) !=
            MOSQ_ERR_SUCCESS ||
        !matches) {
        report(topic, "the topic does not match --subscribe " + quillfen::inQuotes(options_.subscribe) +
                          " (a subscription an earlier run left in the session of this --id?)");
        return;
    }
    std::string why;
    std::string_view tank;
    if (!topics_.tankOf(topic, tank, why)) {
        report(topic, why);
        return;
    }
    quillfen::Reading reading;
    if (!quillfen::readPayload(payload, arrivalTime(), parser_, reading, why)) {
        report(topic, why);
        return;
    }
    double interval = 0.0;
    const int mid = message.qos > 0 ? message.mid : 0;
    switch (tanks_.take(tank, mid, reading, interval)) {
        case quillfen::BridgeTanks::Outcome::kTooMany:
            report(topic, "the tank " + quillfen::inQuotes(tank) + " is one more than --max-series " +
                              std::to_string(options_.maxSeries) + "; the reading is not added");
            return;
        case quillfen::BridgeTanks::Outcome::kAdded:
        case quillfen::BridgeTanks::Outcome::kAgain:
            answer(tank, interval);
            return;
    }
}

bool Bridge::saveState() {
    if (!state_ || !tanks_.changed()) {
        return true;
    }
    tanks_.save(stateText_);
    std::string error;
    if (!state_->write(stateText_, error)) {
        say(error);
        return false;
    }
    return true;
}

int Bridge::setUp() {
    if (!options_.passwordFile.empty()) {
        std::ifstream file(options_.passwordFile, std::ios::binary);
        if (!file || !std::getline(file, password_)) {
            say("cannot read the password file " + options_.passwordFile);
            return 2;
        }
        if (!password_.empty() && password_.back() == '\r') {
            password_.pop_back();
        }
    }
    if (!options_.stateFile.empty()) {
        state_ = std::make_unique<quillfen::StateFile>(options_.stateFile);
        std::string text;
        bool exists = false;
        std::string error;
        if (!state_->read(text, exists, error)) {
            say(error);
            return 2;
        }
        if (exists && text.empty()) {
            say(options_.stateFile + ": the state file is empty; a state file this bridge wrote never is");
            return 2;
        }
        error = tanks_.load(text, options_.stateFile);
        if (!error.empty()) {
            say(error);
            return 2;
        }
        answerAgain_ = tanks_.recentTanks();
    }

    mosquitto_lib_init();
    const bool persistent = !options_.id.empty();
    mosq_ = mosquitto_new(persistent ? options_.id.c_str() : nullptr, !persistent, this);
    if (mosq_ == nullptr) {
        say(std::string("cannot make the MQTT client: ") + std::strerror(errno));
        return 2;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Acknowledgements wait in the client's queue until the loop below
    // writes them, after the state file.
    mosquitto_threaded_set(mosq_, true);
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    // No more readings in flight than BridgeTanks remembers.
    mosquitto_int_option(mosq_, MOSQ_OPT_RECEIVE_MAXIMUM, 1000);
    mosquitto_connect_v5_callback_set(mosq_, onConnect);
    mosquitto_disconnect_v5_callback_set(mosq_, onDisconnect);
    mosquitto_message_v5_callback_set(mosq_, onMessage);
    if (!options_.username.empty()) {
        mosquitto_username_pw_set(mosq_, options_.username.c_str(),
                                  options_.passwordFile.empty() ? nullptr : password_.c_str());
    }
    if (options_.broker.tls) {
        const int rc =
            mosquitto_tls_set(mosq_, options_.cafile.c_str(), nullptr,
                              options_.certfile.empty() ? nullptr : options_.certfile.c_str(),
                              options_.keyfile.empty() ? nullptr : options_.keyfile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            say("cannot use --cafile " + options_.cafile +
                (options_.certfile.empty()
                     ? std::string()
                     : ", --cert " + options_.certfile + ", --key " + options_.keyfile) +
                ": " + mosquitto_strerror(rc));
            return 2;
        }
    }
    return 0;
}

int Bridge::run() {
    const int status = setUp();
    if (status != 0) {
        return status;
    }
    mosquitto_property* properties = nullptr;
    if (!options_.id.empty()) {
        // The session outlives every disconnection.
        mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 0xffffffffu);
    }
    const std::string& host = options_.broker.host;
    double backoff = 0.5;
    double nextAttempt = 0.0;
    bool firstAttempt = true;
    while (!stopRequested) {
        if (refusal_ != 0) {
            say("the broker refuses the connection: " + refusalText_);
            mosquitto_property_free_all(&properties);
            return 1;
        }
        if (!haveSocket_) {
            const double now = monotonicSeconds();
            if (now < nextAttempt) {
                poll(nullptr, 0, static_cast<int>((nextAttempt - now) * 1000) + 1);
                continue;
            }
            const int rc = firstAttempt ? mosquitto_connect_bind_v5(mosq_, host.c_str(), options_.broker.port,
                                                                    30, nullptr, properties)
                                        : mosquitto_reconnect(mosq_);
            if (rc == MOSQ_ERR_SUCCESS) {
                firstAttempt = false;
                haveSocket_ = true;
                backoff = 0.5;
            } else {
                if (rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_EAI || rc == MOSQ_ERR_NO_CONN ||
                    rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_CONN_LOST) {
                    lost(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
                } else {
                    say(std::string("cannot connect to the broker: ") + mosquitto_strerror(rc));
                    mosquitto_property_free_all(&properties);
                    return 2;
                }
                nextAttempt = monotonicSeconds() + backoff;
                backoff = std::min(backoff * 2, 30.0);
            }
            continue;
        }
        const int sock = mosquitto_socket(mosq_);
        if (sock < 0) {
            lost("no socket");
            continue;
        }
        pollfd p{sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0};
        const int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno != EINTR) {
            say(std::string("poll: ") + std::strerror(errno));
            return 2;
        }
        int rc = MOSQ_ERR_SUCCESS;
        if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // Everything the socket holds now, as one batch.
            for (int i = 0; i < 100000 && rc == MOSQ_ERR_SUCCESS; ++i) {
                rc = mosquitto_loop_read(mosq_, 1);
                int waiting = 0;
                if (rc != MOSQ_ERR_SUCCESS || ioctl(sock, FIONREAD, &waiting) != 0 || waiting <= 0) {
                    break;
                }
            }
        }
        // Before any acknowledgement of what was just read leaves.
        if (!saveState()) {
            mosquitto_property_free_all(&properties);
            return 2;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            lost(mosquitto_strerror(rc));
            continue;
        }
        if (mosquitto_want_write(mosq_)) {
            rc = mosquitto_loop_write(mosq_, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                lost(mosquitto_strerror(rc));
                continue;
            }
        }
        rc = mosquitto_loop_misc(mosq_);
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
            lost(mosquitto_strerror(rc));
        }
    }
    // Stopped: the state is saved already; what is queued goes out, then the
    // session is left for the next run.
    if (haveSocket_) {
        for (int i = 0; i < 100 && mosquitto_want_write(mosq_); ++i) {
            if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS) {
                break;
            }
            pollfd p{mosquitto_socket(mosq_), POLLOUT, 0};
            poll(&p, 1, 10);
        }
        mosquitto_disconnect(mosq_);
        mosquitto_loop_write(mosq_, 1);
    }
    mosquitto_property_free_all(&properties);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    quillfen::BridgeOptions options;
    const std::string usage =
        quillfen::parseBridgeOptions(std::vector<std::string>(argv, argv + argc), options);
    if (!usage.empty()) {
        return usageError(usage);
    }
    if (options.action == quillfen::BridgeOptions::Action::kHelp) {
        std::fputs(quillfen::kBridgeUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (options.action == quillfen::BridgeOptions::Action::kVersion) {
        std::fputs("quillfen-mqtt " QUILLFEN_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }

    std::string libraryPath = options.library;
    if (libraryPath.empty()) {
        std::string why;
        libraryPath = quillfen::defaultLibraryPath(why);
        if (libraryPath.empty()) {
            say("cannot find the library beside this program (" + why + ");\nchoose it with --library PATH");
            return 2;
        }
    }
    quillfen::LoadedLibrary library;
    std::string reason;
    if (!library.open(libraryPath, reason)) {
        say("cannot load the library " + libraryPath + ": " + reason);
        return 2;
    }

    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal ends the wait in poll().
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Bridge bridge(options, library);
    const int status = bridge.run();
    mosquitto_lib_cleanup();
    return status;
}
