#include "bridge_payload.h"

namespace quillfen {

namespace {

// The engine's messages call the fields x and y; a payload's are the time
// and the level.
std::string renamed(const std::string& message) {
    if (message.compare(0, 2, "x ") == 0) {
        return "the time " + message.substr(2);
    }
    if (message.compare(0, 2, "y ") == 0) {
        return "the level " + message.substr(2);
    }
    return message;
}

}  // namespace

bool readPayload(std::string_view payload, double arrival, const LineFormat& format, Reading& reading,
                 std::string& why) {
    if (payload.size() > kMaxPayloadBytes) {
        why = "the payload of " + std::to_string(payload.size()) + " bytes is not a reading (at most " +
              std::to_string(kMaxPayloadBytes) + ")";
        return false;
    }
    // One line, as a shell's echo sends it, may end with its line break.
    if (!payload.empty() && payload.back() == '\n') {
        payload.remove_suffix(1);
    }
    if (!payload.empty() && payload.back() == '\r') {
        payload.remove_suffix(1);
    }
    if (payload.empty()) {
        why = "the payload is empty, not a reading";
        return false;
    }
    for (const char c : payload) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
            why = "the payload is binary, not a reading: " + inQuotes(payload);
            return false;
        }
    }
    const bool timed = payload.find(',') != std::string_view::npos;
    const std::size_t first = payload.find_first_not_of(" \t");
    if (!timed && (first == std::string_view::npos || payload[first] == '#')) {
        why = "the payload is blank or a comment, not a reading: " + inQuotes(payload);
        return false;
    }
    // LEVEL alone is read as the level of a line with a time before it.
    const std::string line = timed ? std::string(payload) : "0," + std::string(payload);
    // A parser of its own: a recording's first time decides whether every
    // later one is a number or a date, and each payload is a recording.
    LineParser parser(format);
    const ReplayLine& read = parser.parse(line);
    switch (read.kind) {
        case LineKind::kSample:
            reading.timed = timed;
            reading.x = timed ? read.x : arrival;
            reading.y = read.y;
            return true;
        case LineKind::kSkip:
            why = "the payload is blank or a comment, not a reading: " + inQuotes(payload);
            return false;
        case LineKind::kClear:
        case LineKind::kNames:
        case LineKind::kMissing:
        case LineKind::kSeriesClear:
            why = "the payload " + inQuotes(payload) + " is not a reading: LEVEL or TIME,LEVEL";
            return false;
        case LineKind::kError:
            break;
    }
    if (read.message.compare(0, 19, "expected two fields") == 0) {
        why = "expected LEVEL or TIME,LEVEL, found " + inQuotes(payload);
    } else {
        why = renamed(read.message);
    }
    return false;
}

}  // namespace quillfen
