/*
 * Turns a date and time text into Unix seconds by moving one position through it: date, optional
 * time, optional zone, and anything left over makes it bad. Days, time and zone are added up as
 * whole integers, while the fraction stays text until unixSeconds joins both into one decimal, so
 * nothing is rounded before the final conversion. A text that starts as a date but fails gets its
 * reason in why. The functions share no changing state.
 */
#include "iso_time.h"

#include "replay_line.h"

namespace quillfen {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exactly count digits at pos, as a number; false if any is not a digit.
bool digitsAt(std::string_view text, std::size_t pos, std::size_t count, unsigned& value) {
    if (pos + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!isDigit(text[i])) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

bool isLeapYear(unsigned year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must be 1 to 12, since it indexes the table; readIsoTime checks it before the day.
unsigned daysInMonth(unsigned year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::string twoDigits(unsigned n) {
    return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

const char* const kForm = "is not a date and time as ISO 8601 writes them, such as 2024-03-04T00:00:00Z";

}  // namespace

// Needs a digit first, so the number -5 is no date, while 12-x passes and gets its reason from
// readIsoTime.
bool looksLikeDate(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i != 0 && i < text.size() && text[i] == '-';
}

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years from March, so that February's leap day ends one.
    year -= month <= 2 ? 1 : 0;
    // Integer division drops toward zero, so a negative year is moved down by 399 first: -1 gives
    // era -1 and year 399 of it.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Counting March as month 0, (153 * m + 2) / 5 is the days before month m: 31 for April, 61
    // for May.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. 1970-01-01 counts in year 1969: era 4, day 135080 of
    // it, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool unixSeconds(std::int64_t seconds, std::string_view fraction, double& value) {
    for (const char c : fraction) {
        if (!isDigit(c)) {
            return false;
        }
    }
    // An all-zero fraction becomes empty here, so -5 with 000 stays -5; otherwise the last digit
    // is now 1 to 9, as the complement below needs.
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    // The instant as one decimal, read once: its double is the nearest.
    std::string text;
    if (seconds < 0 && !fraction.empty()) {
        // -5 + 0.25 is -4.75: the whole part one nearer zero, the fraction's
        // complement to one.
        // (the last digit is not 0, so 10^k - fraction takes no borrow).
        std::string complement(fraction);
        for (std::size_t i = 0; i < complement.size(); ++i) {
            // Each digit is taken from 9 and the last from 10: 007 becomes 993. The last is not 0,
            // so 10 minus it is still one digit.
            const int nines = i + 1 == complement.size() ? 10 : 9;
            complement[i] = static_cast<char>('0' + nines - (complement[i] - '0'));
        }
        // seconds + 1 is 0 or below: its own text has the minus but for -0.
        text = seconds + 1 == 0 ? std::string("-0") : std::to_string(seconds + 1);
        text += '.';
        text += complement;
    } else {
        text = std::to_string(seconds);
        if (!fraction.empty()) {
            text += '.';
            text.append(fraction);
        }
    }
    return readDecimal(text, value);
}

TimeReading readIsoTime(std::string_view text, double& seconds, std::string& why) {
    if (!looksLikeDate(text)) {
        return TimeReading::kNotTime;
    }
    why.clear();
    unsigned year = 0, month = 0, day = 0;
    // text[4] exists because looksLikeDate found a '-' after the leading digits; text[7] has the
    // size test before it.
    if (!digitsAt(text, 0, 4, year) || text[4] != '-' || !digitsAt(text, 5, 2, month) || text.size() < 8 ||
        text[7] != '-' || !digitsAt(text, 8, 2, day)) {
        why = kForm;
        return TimeReading::kBad;
    }
    if (month < 1 || month > 12) {
        why.assign("has month ").append(twoDigits(month)).append("; months are 01 to 12");
        return TimeReading::kBad;
    }
    if (day < 1 || day > daysInMonth(year, month)) {
        why.assign("has day ")
            .append(twoDigits(day))
            .append(", but ")
            .append(text.substr(0, 7))
            .append(" has ");
        why.append(std::to_string(daysInMonth(year, month))).append(" days");
        return TimeReading::kBad;
    }
    std::size_t pos = 10;
    unsigned hour = 0, minute = 0, second = 0;
    std::string_view fraction;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        if (!digitsAt(text, pos, 2, hour) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
            !digitsAt(text, pos + 3, 2, minute)) {
            why = kForm;
            return TimeReading::kBad;
        }
        pos += 5;
        if (pos < text.size() && text[pos] == ':') {
            if (!digitsAt(text, pos + 1, 2, second)) {
                why = kForm;
                return TimeReading::kBad;
            }
            pos += 3;
            if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                const std::size_t first = ++pos;
                while (pos < text.size() && isDigit(text[pos])) {
                    ++pos;
                }
                fraction = text.substr(first, pos - first);
                if (fraction.empty()) {
                    why = kForm;
                    return TimeReading::kBad;
                }
                // Counted as written, so ten decimals are refused even if the last is 0.
                if (fraction.size() > 9) {
                    why.assign("has ").append(std::to_string(fraction.size()));
                    why.append(" decimals of a second; times are read to nanoseconds, nine decimals");
                    return TimeReading::kBad;
                }
            }
        }
        // Ranges come after the form, so 25:xx is reported as malformed, not as hour 25. A leap
        // second written as 60 is refused below.
        if (hour > 23) {
            why.assign("has hour ").append(twoDigits(hour)).append("; hours are 00 to 23");
            return TimeReading::kBad;
        }
        if (minute > 59) {
            why.assign("has minute ").append(twoDigits(minute)).append("; minutes are 00 to 59");
            return TimeReading::kBad;
        }
        if (second > 59) {
            why.assign("has second ").append(twoDigits(second)).append("; seconds are 00 to 59");
            return TimeReading::kBad;
        }
    }
    std::int64_t offset = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && pos > 10 && (text[pos] == '+' || text[pos] == '-')) {
        // pos is past 10 only after a time was read, so a numeric offset behind a bare date falls
        // through to the whole-text check and is refused.
        const bool east = text[pos] == '+';
        unsigned zoneHours = 0, zoneMinutes = 0;
        if (!digitsAt(text, pos + 1, 2, zoneHours)) {
            why = kForm;
            return TimeReading::kBad;
        }
        pos += 3;
        // After a colon the minutes must follow; without one they may be missing, and a stray
        // digit, as in +013, is left for the whole-text check.
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!digitsAt(text, pos, 2, zoneMinutes)) {
                why = kForm;
                return TimeReading::kBad;
            }
            pos += 2;
        } else if (digitsAt(text, pos, 2, zoneMinutes)) {
            pos += 2;
        }
        if (zoneHours > 23 || zoneMinutes > 59) {
            why = "has a zone beyond -23:59 to +23:59";
            return TimeReading::kBad;
        }
        offset = static_cast<std::int64_t>(zoneHours * 3600 + zoneMinutes * 60);
        offset = east ? offset : -offset;
    }
    if (pos != text.size()) {
        why = kForm;
        return TimeReading::kBad;
    }
    // Local time east of UTC is ahead, so the offset is subtracted: 1970-01-01T01:00+01:00 gives 0
    // + 3600 - 3600 = 0.
    const std::int64_t whole = daysFromCivil(year, month, day) * 86400 +
                               static_cast<std::int64_t>(hour * 3600 + minute * 60 + second) - offset;
    if (!unixSeconds(whole, fraction, seconds)) {
        why = kForm;
        return TimeReading::kBad;
    }
    return TimeReading::kTime;
}

}  // namespace quillfen
