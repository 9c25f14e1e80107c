// quillfen-mqtt: answers every tank's reading from an MQTT broker with the
// interval until its next check.
//
// The order of the work is what makes a restart exact. The readings come
// on one connection and the answers leave on another, so that the two can
// be held apart: the readings the socket holds are read and answered, the
// state file is written, the answers are sent and the broker confirms
// them, and only then are the readings acknowledged. A bridge killed at any
// moment has either saved a reading and handed its answer over, or left the
// reading unacknowledged, and the broker delivers the unacknowledged ones
// again, to be answered again. Saving a batch is appending what it added to
// the state file's journal; the whole file is written now and then.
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
#include "state_journal.h"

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

class Bridge;

// One connection to the broker and its reconnections, waiting longer each
// time up to 30 seconds.
struct Link {
    Bridge* bridge = nullptr;
    const char* role = "";
    mosquitto* mosq = nullptr;
    bool haveSocket = false;
    bool connected = false;
    bool firstAttempt = true;
    bool outage = false;
    double backoff = 0.5;
    double nextAttempt = 0.0;
};

class Bridge {
  public:
    Bridge(const quillfen::BridgeOptions& options, const quillfen::LoadedLibrary& library)
        : options_(options),
          topics_(options.subscribe, options.publish),
          tanks_(library.add, library.clear, options.maxSeries) {
        format_.percent = options.percent;
    }
    ~Bridge() {
        for (Link* link : {&readings_, &answers_}) {
            if (link->mosq != nullptr) {
                mosquitto_destroy(link->mosq);
            }
        }
        mosquitto_property_free_all(&properties_);
    }

    int run();

  private:
    static void onConnect(mosquitto*, void* link, int rc, int flags, const mosquitto_property*) {
        static_cast<void>(flags);
        Link& l = *static_cast<Link*>(link);
        l.bridge->connected(l, rc);
    }
    static void onDisconnect(mosquitto*, void* link, int rc, const mosquitto_property*) {
        Link& l = *static_cast<Link*>(link);
        l.connected = false;
        if (rc != 0 && !stopRequested) {
            l.bridge->lost(l, mosquitto_strerror(rc));
        }
    }
    static void onMessage(mosquitto*, void* link, const mosquitto_message* message,
                          const mosquitto_property*) {
        static_cast<Link*>(link)->bridge->received(*message);
    }
    static void onPublish(mosquitto*, void* link, int mid, int reason, const mosquitto_property*) {
        static_cast<Link*>(link)->bridge->confirmed(mid, reason);
    }

    int setUp();
    int setUpLink(Link& link, const char* role, const std::string& id, bool persistent);
    void connected(Link& link, int rc);
    void lost(Link& link, const std::string& why);
    // False where the bridge cannot go on, with the status in status_.
    bool keepConnected(Link& link);
    void received(const mosquitto_message& message);
    void confirmed(int mid, int reason);
    void publish(const std::string& topic, std::string_view payload, bool retain);
    void answer(std::string_view tank, double interval);
    void report(std::string_view topic, const std::string& why);
    bool saveState();
    // The whole state file written anew, and an empty journal after it.
    bool compact();
    int loadState();

    const quillfen::BridgeOptions& options_;
    quillfen::BridgeTopics topics_;
    quillfen::BridgeTanks tanks_;
    quillfen::LineFormat format_;
    std::unique_ptr<quillfen::StateFile> state_;
    std::unique_ptr<quillfen::StateJournal> journal_;
    // The journal's generation, in the state file it follows.
    unsigned long generation_ = 0;
    // A journal longer than this is folded into the state file: a few
    // seconds of readings at 10,000 a second, read again in milliseconds.
    static constexpr std::size_t kJournalLimit = 4u << 20;
    std::string stateText_;
    mosquitto_property* properties_ = nullptr;
    Link readings_;
    Link answers_;
    std::string password_;
    ReportLimit limit_;
    // Answers (and reports) sent with QoS 1 or 2 that the broker has not
    // confirmed yet: the readings' acknowledgements wait for them.
    std::size_t unconfirmed_ = 0;
    // Readings taken in the batch being read.
    static constexpr std::size_t kBatch = 1000;
    std::size_t batch_ = 0;
    bool outage_ = false;
    double lastLoss_ = 0.0;
    int refusal_ = 0;
    int status_ = 0;
};

void Bridge::connected(Link& link, int rc) {
    if (rc != 0) {
        if (permanentRefusal(rc)) {
            refusal_ = rc;
        }
        return;
    }
    link.connected = true;
    link.backoff = 0.5;
    link.outage = false;
    if (&link == &readings_) {
        // Retained readings only with a subscription that is new to the
        // session: a retained LEVEL would otherwise come back, a new
        // reading, at every reconnect.
        mosquitto_subscribe_v5(link.mosq, nullptr, options_.subscribe.c_str(), 1,
                               MQTT_SUB_OPT_SEND_RETAIN_NEW, nullptr);
    }
}

void Bridge::lost(Link& link, const std::string& why) {
    link.haveSocket = false;
    link.connected = false;
    lastLoss_ = monotonicSeconds();
    if (!link.outage) {
        link.outage = true;
        // One line for an outage, whichever connections it took.
        if (!outage_) {
            outage_ = true;
            say("lost the connection to the broker (" + std::string(link.role) + ": " + why +
                "); connecting again");
        }
    }
}

void Bridge::confirmed(int mid, int reason) {
    static_cast<void>(mid);
    if (unconfirmed_ != 0) {
        --unconfirmed_;
    }
    // Below 0x80 a reason is a success, such as "no matching subscribers".
    if (reason >= 0x80 && limit_.allow()) {
        say(std::string("the broker refused an answer: ") + mosquitto_reason_string(reason));
    }
}

void Bridge::publish(const std::string& topic, std::string_view payload, bool retain) {
    const int rc = mosquitto_publish(answers_.mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), options_.qos, retain);
    if (rc == MOSQ_ERR_SUCCESS && options_.qos > 0) {
        ++unconfirmed_;
    } else if (rc != MOSQ_ERR_SUCCESS && limit_.allow()) {
        say("cannot publish to " + quillfen::inQuotes(topic) + ": " + mosquitto_strerror(rc));
    }
}

void Bridge::answer(std::string_view tank, double interval) {
    char text[quillfen::kShortestMaxChars];
    const char* end = quillfen::writeShortest(text, interval);
    publish(topics_.answerTopic(tank), std::string_view(text, static_cast<std::size_t>(end - text)),
            options_.retain);
}

void Bridge::report(std::string_view topic, const std::string& why) {
    const std::string text = "topic " + quillfen::inQuotes(topic) + ": " + why;
    if (!options_.errorsTopic.empty()) {
        publish(options_.errorsTopic, text, false);
    }
    if (limit_.allow()) {
        const unsigned long left = limit_.takeLeftOut();
        say(text +
            (left == 0 ? std::string() : " (and " + std::to_string(left) + " more not shown before it)"));
    }
}

void Bridge::received(const mosquitto_message& message) {
    ++batch_;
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
    if (!quillfen::readPayload(payload, arrivalTime(), format_, reading, why)) {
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
    if (!state_ || tanks_.added().empty()) {
        return true;
    }
    if (journal_->appended() + tanks_.added().size() > kJournalLimit) {
        return compact();
    }
    std::string error;
    if (!journal_->append(tanks_.added(), error)) {
        say(error);
        return false;
    }
    tanks_.clearAdded();
    return true;
}

bool Bridge::compact() {
    // The state file first: a crash before the new journal replaces the old
    // one leaves an old journal, whose generation the new file has passed.
    tanks_.save(stateText_, generation_ + 1);
    std::string error;
    if (!state_->write(stateText_, error)) {
        say(error);
        return false;
    }
    ++generation_;
    if (!journal_->start(generation_, error)) {
        say(error);
        return false;
    }
    tanks_.clearAdded();
    return true;
}

int Bridge::loadState() {
    state_ = std::make_unique<quillfen::StateFile>(options_.stateFile);
    journal_ = std::make_unique<quillfen::StateJournal>(options_.stateFile + ".journal");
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
    error = tanks_.load(text, options_.stateFile, generation_);
    if (!error.empty()) {
        say(error);
        return 2;
    }
    std::string journalText;
    if (!journal_->read(journalText, exists, error)) {
        say(error);
        return 2;
    }
    quillfen::JournalText journal;
    if (exists) {
        error = quillfen::parseJournal(journalText, journal_->path(), journal);
        if (!error.empty()) {
            say(error);
            return 2;
        }
        if (journal.generation > generation_) {
            say(journal_->path() + ":1: the journal " + std::to_string(journal.generation) +
                " follows a state file that is not there: " + options_.stateFile + " is of journal " +
                std::to_string(generation_));
            return 2;
        }
    }
    // An older journal is in the state file already.
    const bool current = exists && journal.generation == generation_;
    if (current) {
        for (const quillfen::JournalText::Record& record : journal.records) {
            error = tanks_.replay(record.text, journal_->path(), record.firstLine);
            if (!error.empty()) {
                say(error);
                return 2;
            }
        }
        if (journal.droppedAt != 0) {
            say(journal_->path() + ":" + std::to_string(journal.droppedAt) +
                ": a batch cut short by a crash, never acknowledged, is dropped");
        }
    }
    tanks_.restoreWindows();
    if (current && (!journal.records.empty() || journal.droppedAt != 0)) {
        return compact() ? 0 : 2;
    }
    if (!journal_->start(generation_, error)) {
        say(error);
        return 2;
    }
    return 0;
}

int Bridge::setUpLink(Link& link, const char* role, const std::string& id, bool persistent) {
    link.bridge = this;
    link.role = role;
    link.mosq = mosquitto_new(id.empty() ? nullptr : id.c_str(), !persistent, &link);
    if (link.mosq == nullptr) {
        say(std::string("cannot make the MQTT client: ") + std::strerror(errno));
        return 2;
    }
    mosquitto* m = link.mosq;
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // What a loop call would send waits in the client's queue until the
    // loop below writes it: the readings' acknowledgements above all.
    mosquitto_threaded_set(m, true);
    mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
    // No more readings in flight than BridgeTanks remembers.
    mosquitto_int_option(m, MOSQ_OPT_RECEIVE_MAXIMUM, 1000);
    mosquitto_connect_v5_callback_set(m, onConnect);
    mosquitto_disconnect_v5_callback_set(m, onDisconnect);
    mosquitto_message_v5_callback_set(m, onMessage);
    mosquitto_publish_v5_callback_set(m, onPublish);
    if (!options_.username.empty()) {
        mosquitto_username_pw_set(m, options_.username.c_str(),
                                  options_.passwordFile.empty() ? nullptr : password_.c_str());
    }
    if (options_.broker.tls) {
        const int rc =
            mosquitto_tls_set(m, options_.cafile.c_str(), nullptr,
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
        const int status = loadState();
        if (status != 0) {
            return status;
        }
    }
    mosquitto_lib_init();
    const bool persistent = !options_.id.empty();
    if (persistent) {
        // The readings' session outlives every disconnection.
        mosquitto_property_add_int32(&properties_, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 0xffffffffu);
    }
    int status = setUpLink(readings_, "readings", options_.id, persistent);
    if (status == 0) {
        status = setUpLink(answers_, "answers", persistent ? options_.id + "/answers" : std::string(), false);
    }
    return status;
}

bool Bridge::keepConnected(Link& link) {
    if (link.haveSocket) {
        return true;
    }
    if (monotonicSeconds() < link.nextAttempt) {
        return true;
    }
    const int rc = link.firstAttempt ? mosquitto_connect_bind_v5(link.mosq, options_.broker.host.c_str(),
                                                                 options_.broker.port, 30, nullptr,
                                                                 &link == &readings_ ? properties_ : nullptr)
                                     : mosquitto_reconnect(link.mosq);
    if (rc == MOSQ_ERR_SUCCESS) {
        link.firstAttempt = false;
        link.haveSocket = true;
        return true;
    }
    if (rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_EAI || rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_TLS ||
        rc == MOSQ_ERR_CONN_LOST) {
        lost(link, rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
        link.nextAttempt = monotonicSeconds() + link.backoff;
        link.backoff = std::min(link.backoff * 2, 30.0);
        return true;
    }
    say(std::string("cannot connect to the broker: ") + mosquitto_strerror(rc));
    status_ = 2;
    return false;
}

int Bridge::run() {
    status_ = setUp();
    if (status_ != 0) {
        return status_;
    }
    while (!stopRequested) {
        if (refusal_ != 0) {
            say(std::string("the broker refuses the connection: ") + mosquitto_reason_string(refusal_));
            return 1;
        }
        if (!keepConnected(readings_) || !keepConnected(answers_)) {
            return status_;
        }
        if (outage_ && readings_.connected && answers_.connected && monotonicSeconds() - lastLoss_ > 1.0) {
            say("connected to the broker again");
            outage_ = false;
        }
        // The next readings only once the answers to the last are confirmed.
        const bool reading = unconfirmed_ == 0 && readings_.haveSocket;
        pollfd p[2] = {{-1, 0, 0}, {-1, 0, 0}};
        if (readings_.haveSocket) {
            p[0].fd = mosquitto_socket(readings_.mosq);
            // A broker that goes away is seen at once, answers pending or not.
            p[0].events = static_cast<short>((reading ? POLLIN : POLLRDHUP) |
                                             (reading && mosquitto_want_write(readings_.mosq) ? POLLOUT : 0));
        }
        if (answers_.haveSocket) {
            p[1].fd = mosquitto_socket(answers_.mosq);
            p[1].events = static_cast<short>(POLLIN | (mosquitto_want_write(answers_.mosq) ? POLLOUT : 0));
        }
        const bool waiting = !readings_.haveSocket || !answers_.haveSocket;
        const int ready = poll(p, 2, waiting ? 100 : 1000);
        if (ready < 0 && errno != EINTR) {
            say(std::string("poll: ") + std::strerror(errno));
            return 2;
        }
        if (answers_.haveSocket && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // The broker's confirmations of the answers.
            int rc = MOSQ_ERR_SUCCESS;
            for (int i = 0; i < 100000 && rc == MOSQ_ERR_SUCCESS; ++i) {
                rc = mosquitto_loop_read(answers_.mosq, 1);
                int left = 0;
                if (rc != MOSQ_ERR_SUCCESS || ioctl(p[1].fd, FIONREAD, &left) != 0 || left <= 0) {
                    break;
                }
            }
            if (rc != MOSQ_ERR_SUCCESS) {
                lost(answers_, mosquitto_strerror(rc));
            }
        }
        if (readings_.haveSocket && (p[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            // What the socket holds now, as one batch: a stream that never
            // pauses is cut into batches of at most kBatch readings or 2 ms.
            int rc = MOSQ_ERR_SUCCESS;
            batch_ = 0;
            const double until = monotonicSeconds() + 0.002;
            for (int i = 0;
                 i < 100000 && rc == MOSQ_ERR_SUCCESS && batch_ < kBatch && monotonicSeconds() < until; ++i) {
                rc = mosquitto_loop_read(readings_.mosq, 1);
                int left = 0;
                if (rc != MOSQ_ERR_SUCCESS || ioctl(p[0].fd, FIONREAD, &left) != 0 || left <= 0) {
                    break;
                }
            }
            if (rc != MOSQ_ERR_SUCCESS) {
                lost(readings_, mosquitto_strerror(rc));
            }
        }
        // The answers leave first, so that the broker confirms them while
        // the state file is written: an answer given twice is the same text.
        if (answers_.haveSocket && mosquitto_want_write(answers_.mosq)) {
            const int rc = mosquitto_loop_write(answers_.mosq, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                lost(answers_, mosquitto_strerror(rc));
            }
        }
        // Before any acknowledgement of what was just read leaves.
        if (!saveState()) {
            return 2;
        }
        if (readings_.haveSocket && unconfirmed_ == 0 && mosquitto_want_write(readings_.mosq)) {
            const int rc = mosquitto_loop_write(readings_.mosq, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                lost(readings_, mosquitto_strerror(rc));
            }
        }
        for (Link* link : {&readings_, &answers_}) {
            if (link->haveSocket) {
                const int rc = mosquitto_loop_misc(link->mosq);
                if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
                    lost(*link, mosquitto_strerror(rc));
                }
            }
        }
    }
    // Stopped: the state is saved already. The answers go out and are
    // confirmed, then the acknowledgements; the session is left for the
    // next run.
    const double end = monotonicSeconds() + 5.0;
    while (answers_.haveSocket && readings_.haveSocket && unconfirmed_ != 0 && monotonicSeconds() < end) {
        if (mosquitto_want_write(answers_.mosq)) {
            mosquitto_loop_write(answers_.mosq, 1);
        }
        pollfd p{mosquitto_socket(answers_.mosq), POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && mosquitto_loop_read(answers_.mosq, 1) != MOSQ_ERR_SUCCESS) {
            break;
        }
    }
    for (Link* link : {&readings_, &answers_}) {
        if (!link->haveSocket || (link == &readings_ && unconfirmed_ != 0)) {
            continue;
        }
        for (int i = 0; i < 100 && mosquitto_want_write(link->mosq); ++i) {
            if (mosquitto_loop_write(link->mosq, 1) != MOSQ_ERR_SUCCESS) {
                break;
            }
            pollfd p{mosquitto_socket(link->mosq), POLLOUT, 0};
            poll(&p, 1, 10);
        }
        mosquitto_disconnect(link->mosq);
        mosquitto_loop_write(link->mosq, 1);
    }
    // The journal folded in: the next start reads one file.
    if (state_ && journal_->appended() != 0 && !compact()) {
        return 2;
    }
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
