// Dates and times read as Unix seconds, and levels read in percent: each
// the double nearest the exact value, rounded once.
#include "iso_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "bits.h"
#include "replay_line.h"

namespace {

using quillfen::readIsoTime;
using quillfen::TimeReading;

// The expected values are C++ literals: the compiler's own correctly
// rounded reading of the exact instant written as a decimal.
TEST(IsoTime, TimesAndZonesAreTheDoubleNearestTheInstant) {
    // A zone is taken off the written time to get UTC: midnight at -05:00 is 05:00 UTC, so
    // 1709510400 becomes 1709510400 + 18000 = 1709528400. Before 1970 the decimals still count
    // forward in time, so 23:59:59.75 on the last day of 1969 is -1 + 0.75 = -0.25.
    const struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"2024-03-04T00:00:00Z", 1709510400.0},
        {"2024-03-04 00:00:00", 1709510400.0},  // no zone: UTC
        {"2024-03-04t00:00:00z", 1709510400.0},
        {"2024-03-04", 1709510400.0},
        {"2024-03-04T00:00", 1709510400.0},
        {"2024-03-04T01:00:00+01:00", 1709510400.0},
        {"2024-03-04T01:00:00+0100", 1709510400.0},
        {"2024-03-04T01:00:00+01", 1709510400.0},
        {"2024-03-04T00:00:00-05:00", 1709528400.0},
        {"2024-03-03T19:00:00-05:00", 1709510400.0},
        {"2024-02-29T12:34:56+05:30", 1709190296.0},
        {"2024-03-04T00:00:00.5Z", 1709510400.5},
        {"2024-03-04T00:00:00,25Z", 1709510400.25},
        {"2024-03-04T00:00:00.123456789Z", 1709510400.123456789},
        {"2024-03-04T00:00:00.100000000Z", 1709510400.1},
        {"2024-03-04T00:00:00.000000001Z", 1709510400.000000001},
        {"2024-03-04T00:00:00.999999999+01:00", 1709506800.999999999},
        {"1970-01-01T00:00:00Z", 0.0},
        {"1970-01-01T00:00:00.1Z", 0.1},
        {"1969-12-31T23:59:59.75Z", -0.25},
        {"1969-12-31T23:59:59.9Z", -0.1},
        {"1969-12-31T23:59:59.000000001Z", -0.999999999},
        {"1900-01-01T00:00:00.000000001Z", -2208988799.999999999},
        {"1900-03-01T00:00Z", -2203891200.0},
        {"2000-02-29", 951782400.0},
        {"9999-12-31T23:59:59Z", 253402300799.0},
        {"0000-01-01T00:00:00Z", -62167219200.0},
    };
    for (const auto& c : cases) {
        // No case expects exactly -1.0, so a reading that reports kTime without storing a value
        // fails the comparison of bits.
        double seconds = -1.0;
        std::string why;
        EXPECT_EQ(readIsoTime(c.text, seconds, why), TimeReading::kTime) << c.text << ": " << why;
        // Bits show a result that is off by one unit in the last place, and would tell -0.0 from
        // the 0.0 expected at the start of 1970.
        EXPECT_EQ(bitsOf(seconds), bitsOf(c.seconds)) << c.text;
    }
}

TEST(IsoTime, ImpossibleDatesAndOtherFormsSayWhatIsWrong) {
    // This one message covers texts whose shape is wrong, such as 2024-3-4 or a zone after a date
    // alone. A text of the right shape with a number out of range gets a message naming that
    // number instead.
    const std::string form = "is not a date and time as ISO 8601 writes them, such as 2024-03-04T00:00:00Z";
    // The last day allowed depends on the year as well as the month: 1900 is divisible by 100 but
    // not by 400, so its February has 28 days, while 2000-02-29 is accepted in the test above.
    const struct {
        const char* text;
        std::string why;
    } cases[] = {
        {"2024-02-30T00:00:00Z", "has day 30, but 2024-02 has 29 days"},
        {"2023-02-29", "has day 29, but 2023-02 has 28 days"},
        {"1900-02-29", "has day 29, but 1900-02 has 28 days"},
        {"2024-04-31", "has day 31, but 2024-04 has 30 days"},
        {"2024-03-00", "has day 00, but 2024-03 has 31 days"},
        {"2024-13-01", "has month 13; months are 01 to 12"},
        {"2024-00-01", "has month 00; months are 01 to 12"},
        {"2024-03-04T25:00:00Z", "has hour 25; hours are 00 to 23"},
        {"2024-03-04T24:00:00Z", "has hour 24; hours are 00 to 23"},
        {"2024-03-04T00:60:00Z", "has minute 60; minutes are 00 to 59"},
        {"2024-03-04T00:00:60Z", "has second 60; seconds are 00 to 59"},
        {"2024-03-04T00:00:00.1234567891Z",
         "has 10 decimals of a second; times are read to nanoseconds, nine decimals"},
        {"2024-03-04T00:00:00+24:00", "has a zone beyond -23:59 to +23:59"},
        {"2024-03-04T00:00:00+01:60", "has a zone beyond -23:59 to +23:59"},
        {"12-03-2024", form},
        {"1709510400-", form},
        {"2024-3-4", form},
        {"2024-03-04T", form},
        {"2024-03-04T0:00", form},
        {"2024-03-04T00:00:00.", form},
        {"2024-03-04T00:00:00Zx", form},
        {"2024-03-04T00:00:00+1", form},
        {"2024-03-04+01:00", form},
        {"2024-03-04  00:00", form},
    };
    for (const auto& c : cases) {
        double seconds = 0.0;
        std::string why;
        // kBad means the text was taken for a date and refused, kNotTime that it was not taken for
        // one. One character can decide: 1709510400- is kBad, and 1709510400 in the loop below is
        // kNotTime.
        EXPECT_EQ(readIsoTime(c.text, seconds, why), TimeReading::kBad) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
    // Numbers, names and a minus in front are no dates.
    for (const char* text : {"1709510400", "-2024-03-04", "time", "", "1e5", "2024"}) {
        double seconds = 0.0;
        std::string why;
        // The outcome alone is checked here; the content of why is left open for kNotTime.
        EXPECT_EQ(readIsoTime(text, seconds, why), TimeReading::kNotTime) << text;
    }
}

TEST(IsoTime, UnixSecondsRoundOnceFromAnyNumberOfDecimals) {
    // The calls share this variable, so each is asserted first: after a failed call the next
    // comparison would look at an older result.
    double value = 0.0;
    // 2^53 + 1 and a half: two roundings (the seconds, then the sum) would
    // give 2^53; the instant is nearer 2^53 + 2.
    ASSERT_TRUE(quillfen::unixSeconds(9007199254740993, "5", value));
    // From 2^53 to 2^54 doubles are 2 apart. 9007199254740993.5 lies between 9007199254740992 and
    // 9007199254740994, and is nearer the second.
    EXPECT_EQ(bitsOf(value), bitsOf(9007199254740994.0));
    // Below zero, the half gives -9007199254740993.5, whose nearest double is -9007199254740994,
    // the whole seconds passed in.
    ASSERT_TRUE(quillfen::unixSeconds(-9007199254740994, "5", value));
    EXPECT_EQ(bitsOf(value), bitsOf(-9007199254740994.0));
    // Twelve decimals are accepted here, though readIsoTime refuses a text with more than nine.
    ASSERT_TRUE(quillfen::unixSeconds(-1, "000000000000", value));
    EXPECT_EQ(bitsOf(value), bitsOf(-1.0));
    ASSERT_TRUE(quillfen::unixSeconds(1709510400, "123456789012", value));
    EXPECT_EQ(bitsOf(value), bitsOf(1709510400.123456789012));
    // The first character is a digit, so the refusal depends on checking the decimals past it.
    EXPECT_FALSE(quillfen::unixSeconds(0, "1a", value));
}

// The double nearest the written decimal divided by 100: dividing the read
// double by 100 is a second rounding, one bit off for 86.62.
TEST(Percent, LevelsAreTheDoubleNearestTheDecimalOverAHundred) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Levels are not held to 0 to 100 percent: -3.2 and 12345.678 are read like the others. The
    // row for -0 expects the sign of zero to survive, which a plain == on doubles could not see.
    const struct {
        const char* text;
        double level;
    } cases[] = {
        {"77.62", 0.7762},   {"86.62", 0.8662},
        {"100", 1.0},        {"5", 0.05},
        {"0", 0.0},          {"-0", -0.0},
        {"0.5", 0.005},      {".5", 0.005},
        {"5.", 0.05},        {"-3.2", -0.032},
        {"+77.62", 0.7762},  {"7.762e1", 0.7762},
        {"7762E-2", 0.7762}, {"12345.678", 123.45678},
        {"0.0000001", 1e-9}, {"nan", nan},
        {"-inf", -inf},      {"Infinity", inf},
    };
    for (const auto& c : cases) {
        double level = -1.0;
        ASSERT_TRUE(quillfen::readPercent(c.text, level)) << c.text;
        // NaN has many bit patterns and is unequal even to itself, so neither bits nor == would be
        // a fair check.
        if (std::isnan(c.level)) {
            EXPECT_TRUE(std::isnan(level)) << c.text;
        } else {
            EXPECT_EQ(bitsOf(level), bitsOf(c.level)) << c.text;
        }
    }
    // Guards the 86.62 row: if dividing afterwards gave the same bits as 0.8662, that row could no
    // longer tell one rounding from two.
    ASSERT_NE(bitsOf(86.62 / 100), bitsOf(0.8662));
    // The whole text must be a decimal number, so a percent sign at the end or a hexadecimal form
    // is refused. 1e400 is too large for a double and is refused too, although an infinity written
    // out as a word is accepted.
    for (const char* text : {"", "77.62%", "x", "1e400", "--5", "0x10"}) {
        double level = 0.0;
        EXPECT_FALSE(quillfen::readPercent(text, level)) << text;
    }
}

}  // namespace
