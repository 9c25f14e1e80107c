// A whole number that is the whole of a field of the bridge's files.
#ifndef QUILLFEN_MQTT_WHOLE_NUMBER_H
#define QUILLFEN_MQTT_WHOLE_NUMBER_H

#include <charconv>
#include <string_view>
#include <system_error>

namespace quillfen {

// True where text is one number in base and nothing else; false for an
// empty text, a sign or a space, and a number too large for T (which
// from_chars reads to its end all the same).
template <typename T>
bool readWhole(std::string_view text, T& value, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace quillfen

#endif
