// The readers of the option values that quillfen-replay, the Python package
// and the playground's module share, with the program's messages.
#include "replay_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "replay_line.h"

namespace quillfen {
namespace {

TEST(ReplaySettings, ColumnsAndDelimiterAsTheCommandLineReadsThem) {
    // The same two columns are used for every call, so what a successful parse stored has to be
    // checked before the next one.
    Column columns[2];
    // The comma inside the quotes does not separate: the text gives two columns, one by the name
    // a,b without its quotes, the other by the number 3.
    EXPECT_EQ(parseColumns("\"a,b\",3", columns), "");
    EXPECT_EQ(columns[0].name, "a,b");
    EXPECT_TRUE(columns[0].byName());
    EXPECT_EQ(columns[1].number, 3u);
    EXPECT_EQ(parseColumns("a,\"b", columns),
              "--columns 'a,\"b': field 2 opens a quote that is not closed: '\"b'");
    EXPECT_EQ(parseColumns("a", columns), "--columns takes two columns X,Y, found 1: 'a'");
    EXPECT_EQ(parseColumns("\"a,b\",c,d", columns),
              "--columns takes two columns X,Y, found 3: '\"a,b\",c,d'");
    EXPECT_EQ(parseColumns("0,1", columns), "--columns: there is no column 0; columns are counted from 1");
    EXPECT_EQ(parseColumns("a,", columns), "--columns names an empty column");
    Column series;
    // Nine digits, the largest column number accepted. The ten digits further down are refused
    // with the same message as column 0, not cut short or wrapped.
    EXPECT_EQ(parseColumn("999999999", "--series", series), "");
    EXPECT_EQ(series.number, 999999999u);
    EXPECT_EQ(parseColumn("1234567890", "--series", series),
              "--series: there is no column 1234567890; columns are counted from 1");

    const std::pair<const char*, char> delimiters[] = {
        {"tab", '\t'}, {"\\t", '\t'}, {"space", ' '}, {";", ';'}};
    for (const auto& [text, expected] : delimiters) {
        // Starts as a comma, which no pair expects, so a reader that left the delimiter untouched
        // would fail the check.
        char delimiter = ',';
        EXPECT_EQ(parseDelimiterOption(text, delimiter), "");
        EXPECT_EQ(delimiter, expected);
    }
    // Two characters, a quote and an empty value all get one message, which ends with the value as
    // it was given.
    for (const char* text : {"ab", "\"", ""}) {
        char delimiter = ',';
        EXPECT_EQ(
            parseDelimiterOption(text, delimiter),
            "--delimiter takes one character that is not part of a number, a quote or a comment, such as "
            "';', tab or space: " +
                inQuotes(text));
    }
}

}  // namespace
}  // namespace quillfen
