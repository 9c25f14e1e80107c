// A reading's payload: LEVEL, or TIME,LEVEL as one line of a recording,
// read by the replay program's rules: TIME a number or an ISO 8601 date and
// time, LEVEL a number or, with --percent, a percentage.
#ifndef QUILLFEN_BRIDGE_PAYLOAD_H
#define QUILLFEN_BRIDGE_PAYLOAD_H

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge_tanks.h"
#include "replay_line.h"

namespace quillfen {

// A reading is a few dozen bytes; anything much longer is not one.
inline constexpr std::size_t kMaxPayloadBytes = 256;

// Reads the payload into reading, a LEVEL taking arrival as its time; each
// payload on its own, as the one line of a recording. False, with what is
// wrong in why, for a payload that is not a reading.
bool readPayload(std::string_view payload, double arrival, const LineFormat& format, Reading& reading,
                 std::string& why);

}  // namespace quillfen

#endif
