// Dates and times as ISO 8601 writes them, such as 2024-03-04T00:00:00Z,
// read as Unix seconds: what a logger's or a historian's export holds in its
// time column. Plain C++ with no dependency, for any program that reads such
// times (the replay engine, a bridge from a message broker).
#ifndef QUILLFEN_ISO_TIME_H
#define QUILLFEN_ISO_TIME_H

#include <cstdint>
#include <string>
#include <string_view>

namespace quillfen {

enum class TimeReading {
    kTime,     // a date and time; seconds holds it
    kNotTime,  // does not start as a date: digits and then '-'
    kBad,      // starts as a date but is none; why says what is wrong
};

// Whether text starts as a date does: one or more digits, then '-'.
bool looksLikeDate(std::string_view text);

// Reads the whole of text as YYYY-MM-DD, then optionally 'T' (or 't' or
// one space) and hh:mm or hh:mm:ss, seconds with up to nine decimals after
// '.' or ',', and a zone: Z, +hh:mm, +hhmm or +hh (or '-'). Without a zone
// the time is UTC. seconds becomes the double nearest the exact instant in
// seconds since 1970-01-01T00:00:00Z. An impossible date or time (February
// 30, hour 25) is kBad with the reason, such as "2024-02 has 29 days".
TimeReading readIsoTime(std::string_view text, double& seconds, std::string& why);

// The double nearest the instant seconds + fraction, the fraction being the
// decimal digits given (0.fraction, any number of them), rounded once.
// False if fraction holds anything but digits.
bool unixSeconds(std::int64_t seconds, std::string_view fraction, double& value);

// Days from 1970-01-01 to the date, proleptic Gregorian; month 1 to 12.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);

}  // namespace quillfen

#endif
