// The MQTT bridge under load: TANKS tanks, RATE readings a second for
// SECONDS, TIME,LEVEL payloads with QoS 1, sent by one client and the
// answers taken by another. Prints how many readings were answered and the
// time from publishing a reading to receiving its answer (50th, 99th and
// 100th percentile). bench/mqtt_load.py starts the broker and the bridge.
//
// usage: quillfen_mqtt_load PORT TANKS RATE SECONDS
#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Answers {
    std::mutex lock;
    // Per tank, the times its readings were published, oldest first: a
    // tank's answers come in the order of its readings.
    std::vector<std::deque<Clock::time_point>> sent;
    std::vector<double> latencies;  // milliseconds
    std::atomic<long> answered{0};
    std::atomic<long> unmatched{0};
};

int tankOf(const char* topic) {
    // plant/tNNNN/next_check
    return std::atoi(topic + 7);
}

void onAnswer(mosquitto*, void* data, const mosquitto_message* message) {
    auto& answers = *static_cast<Answers*>(data);
    const Clock::time_point now = Clock::now();
    if (message->retain) {
        return;
    }
    const int tank = tankOf(message->topic);
    std::lock_guard<std::mutex> guard(answers.lock);
    if (tank < 0 || tank >= static_cast<int>(answers.sent.size()) || answers.sent[tank].empty()) {
        ++answers.unmatched;
        return;
    }
    answers.latencies.push_back(
        std::chrono::duration<double, std::milli>(now - answers.sent[tank].front()).count());
    answers.sent[tank].pop_front();
    ++answers.answered;
}

mosquitto* client(const char* id, int port, void* data) {
    mosquitto* m = mosquitto_new(id, true, data);
    mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_max_inflight_messages_set(m, 1000);
    if (mosquitto_connect(m, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "quillfen_mqtt_load: cannot connect to 127.0.0.1:%d\n", port);
        std::exit(2);
    }
    mosquitto_loop_start(m);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: quillfen_mqtt_load PORT TANKS RATE SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int tanks = std::atoi(argv[2]);
    const long rate = std::atol(argv[3]);
    const long seconds = std::atol(argv[4]);
    mosquitto_lib_init();
    Answers answers;
    answers.sent.resize(static_cast<std::size_t>(tanks));
    answers.latencies.reserve(static_cast<std::size_t>(rate * seconds));

    mosquitto* listener = client("load-answers", port, &answers);
    mosquitto_message_callback_set(listener, onAnswer);
    mosquitto_subscribe(listener, nullptr, "plant/+/next_check", 1);
    mosquitto* sensor = client("load-sensors", port, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Readings in steps of 1 ms, each tank's a falling level a minute apart.
    const long total = rate * seconds;
    const Clock::time_point start = Clock::now();
    std::vector<long> step(static_cast<std::size_t>(tanks), 0);
    char topic[64];
    char payload[64];
    for (long i = 0; i < total; ++i) {
        const auto due = start + std::chrono::microseconds(i * 1000000 / rate);
        if (Clock::now() < due) {
            std::this_thread::sleep_until(due);
        }
        const int tank = static_cast<int>(i % tanks);
        const long n = step[tank]++;
        const double level = 1.0 - static_cast<double>(n % 200) * 0.0045 - 0.0001 * (tank % 7);
        std::snprintf(topic, sizeof topic, "plant/t%04d/level", tank);
        std::snprintf(payload, sizeof payload, "%ld,%.4f", 1700000000 + n * 60, level);
        {
            std::lock_guard<std::mutex> guard(answers.lock);
            answers.sent[tank].push_back(Clock::now());
        }
        mosquitto_publish(sensor, nullptr, topic, static_cast<int>(std::string(payload).size()), payload, 1,
                          false);
    }
    const double sending = std::chrono::duration<double>(Clock::now() - start).count();
    // Every answer, or ten seconds more.
    for (int i = 0; i < 1000 && answers.answered.load() < total; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<double> l;
    {
        std::lock_guard<std::mutex> guard(answers.lock);
        l = answers.latencies;
    }
    std::sort(l.begin(), l.end());
    const auto at = [&](double q) {
        return l.empty() ? 0.0 : l[static_cast<std::size_t>(q * (l.size() - 1))];
    };
    std::printf("readings %ld in %.1f s (%.0f a second), answered %ld, unmatched %ld\n", total, sending,
                total / sending, answers.answered.load(), answers.unmatched.load());
    std::printf("publish to answer: p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.2f ms\n", at(0.5),
                at(0.99), at(0.999), at(1.0));
    mosquitto_loop_stop(sensor, true);
    mosquitto_loop_stop(listener, true);
    mosquitto_lib_cleanup();
    return answers.answered.load() == total ? 0 : 1;
}
