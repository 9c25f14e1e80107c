// Which tank a reading's topic names, and the topic of the tank's answers.
#ifndef QUILLFEN_BRIDGE_TOPICS_H
#define QUILLFEN_BRIDGE_TOPICS_H

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfen {

class BridgeTopics {
  public:
    // filter as --subscribe checked it: at most one '+'. publish holds
    // {tank} at least once.
    BridgeTopics(const std::string& filter, const std::string& publish);

    // The tank of a topic that matches the filter: the level the '+'
    // matches, or the whole topic. False, with the reason in why, for a
    // tank that is empty or holds a control character.
    bool tankOf(std::string_view topic, std::string_view& tank, std::string& why) const;

    // The publish template with every {tank} replaced by the tank.
    std::string answerTopic(std::string_view tank) const;

  private:
    static constexpr std::size_t kWholeTopic = static_cast<std::size_t>(-1);
    // The level of the '+', counted from 0, or kWholeTopic.
    std::size_t plusLevel_ = kWholeTopic;
    std::string publish_;
};

}  // namespace quillfen

#endif
