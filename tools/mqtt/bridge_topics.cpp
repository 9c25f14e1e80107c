/*
 * Picks the tank's name out of a reading's topic and puts it into the topic for the answer. The
 * constructor finds once which level holds the '+', and tankOf() counts to that level in each
 * topic; it does not compare the other levels, so the caller checks the match first.
 */
#include "bridge_topics.h"

#include "replay_line.h"

namespace quillfen {

BridgeTopics::BridgeTopics(const std::string& filter, const std::string& publish) : publish_(publish) {
    std::size_t level = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = filter.find('/', start);
        // The level must be exactly "+". In site/+/level the second level matches, so plusLevel_
        // becomes 1.
        if (filter.compare(start, end == std::string::npos ? std::string::npos : end - start, "+") == 0) {
            plusLevel_ = level;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
        ++level;
    }
}

bool BridgeTopics::tankOf(std::string_view topic, std::string_view& tank, std::string& why) const {
    tank = topic;
    if (plusLevel_ != kWholeTopic) {
        std::size_t start = 0;
        for (std::size_t level = 0; level < plusLevel_ && start != std::string_view::npos; ++level) {
            start = topic.find('/', start);
            start = start == std::string_view::npos ? start : start + 1;
        }
        if (start == std::string_view::npos) {
            why = "the topic has no level for the '+' of --subscribe";
            return false;
        }
        const std::size_t end = topic.find('/', start);
        // With plusLevel_ 1, site/a7/level gives start 5 and end 7, so a7. The result points into
        // the topic's own characters and lasts only as long as they do.
        tank = topic.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    if (tank.empty()) {
        why = "the topic names no tank: its level for the '+' of --subscribe is empty";
        return false;
    }
    for (const char c : tank) {
        // Without the cast, bytes of UTF-8 letters could be negative and count as control
        // characters. A line feed in a name would split its line in the state file.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            why = "the tank " + inQuotes(tank) + " holds a control character";
            return false;
        }
    }
    return true;
}

std::string BridgeTopics::answerTopic(std::string_view tank) const {
    std::string topic;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = publish_.find("{tank}", start);
        topic.append(publish_, start, at == std::string::npos ? std::string::npos : at - start);
        if (at == std::string::npos) {
            return topic;
        }
        topic.append(tank);
        // Skips the six characters of {tank}. The search goes on in the template, so a tank itself
        // named {tank} is not replaced again.
        start = at + 6;
    }
}

}  // namespace quillfen
