// The table of the replay's options: each rule through readReplayOptions(),
// the defaults it states against the settings' own, and the text of --help
// and of the page it is written as.
#include "option_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quillfen {
namespace {

// Passed as the last argument of readReplayOptions, it decides how messages name an option: "kw
// series" here, where the default gives "--series".
std::string keyword(std::string_view name) {
    return "kw " + std::string(name);
}

// What the settings hold, in short: the delimiter, decimal comma, keep
// going, the series limit, the series column and the x column.
std::string held(const ReplaySettings& s) {
    // The two flags are printed side by side as 0 or 1. "; 11 2 'tank' 3" thus means delimiter ;,
    // decimal comma and keep going both on, at most 2 series, the series column tank and x in
    // column 3.
    return std::string(1, s.delimiter) + " " + std::to_string(s.decimalComma) + std::to_string(s.keepGoing) +
           " " + std::to_string(s.maxSeries) + " '" + s.series.name + "' " +
           std::to_string(s.columns[0].number);
}

TEST(OptionTable, ValuesAreReadByEachRowsRuleInTheTablesOrder) {
    struct Case {
        const char* what;
        std::vector<OptionValue> given;
        const char* error;
        std::string held;
    };
    // An error does not put the settings back. A lone decimal-comma is refused after its flag was
    // set, hence 10, and a delimiter of two characters leaves a NUL in the field. An unknown name
    // is found before any rule is applied: keep-going is given along with library, yet its flag
    // stays 0.
    const Case cases[] = {
        {"nothing given", {}, "", ", 00 10000 '' 0"},
        {"every option",
         {{"columns", "3,\"a,b\""},
          {"series", "tank"},
          {"max-series", "2"},
          {"delimiter", ";"},
          {"decimal-comma", ""},
          {"keep-going", ""}},
         "",
         "; 11 2 'tank' 3"},
        {"the last value of a name holds",
         {{"delimiter", "tab"}, {"delimiter", "|"}, {"max-series", "7"}, {"max-series", "999999999"}},
         "",
         "| 00 999999999 '' 0"},
        // The rules apply in the table's order: columns come before the delimiter.
        {"the first error in the table's order",
         {{"delimiter", "ab"}, {"columns", "0,1"}},
         "--columns: there is no column 0; columns are counted from 1",
         ", 00 10000 '' 0"},
        {"a check of the settings after the rules",
         {{"decimal-comma", ""}},
         "--decimal-comma needs a --delimiter other than the comma, such as ';'",
         ", 10 10000 '' 0"},
        {"a name not in the table",
         {{"keep-going", ""}, {"library", "x"}},
         "there is no option --library",
         ", 00 10000 '' 0"},
        {"max-series of no number",
         {{"max-series", "12x"}},
         "--max-series takes a number from 1 to 999999999, found '12x'",
         ", 00 10000 '' 0"},
        {"max-series 0",
         {{"max-series", "000"}},
         "--max-series takes a number from 1 to 999999999, found '000'",
         ", 00 10000 '' 0"},
        {"max-series too large",
         {{"max-series", "1000000000"}},
         "--max-series takes a number from 1 to 999999999, found '1000000000'",
         ", 00 10000 '' 0"},
        {"a delimiter of two characters",
         {{"delimiter", "ab"}},
         "--delimiter takes one character that is not part of a number, a quote or a comment, such as ';', "
         "tab "
         "or space: 'ab'",
         std::string(1, '\0') + " 00 10000 '' 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplaySettings settings;
        // An empty string means success; otherwise the text is the error of the first rule or
        // check that failed.
        EXPECT_EQ(readReplayOptions(c.given, settings), c.error);
        EXPECT_EQ(held(settings), c.held);
    }
}

TEST(OptionTable, MessagesNameTheOptionAsTheFrontEndDoes) {
    // One settings object serves all the calls, since each is expected to fail and its message
    // alone is compared.
    ReplaySettings settings;
    EXPECT_EQ(readReplayOptions({{"series", ""}}, settings, keyword), "kw series names an empty column");
    EXPECT_EQ(readReplayOptions({{"columns", "a"}}, settings, keyword),
              "kw columns takes two columns X,Y, found 1: 'a'");
    EXPECT_EQ(readReplayOptions({{"max-series", ""}}, settings, keyword),
              "kw max-series takes a number from 1 to 999999999, found ''");
    EXPECT_EQ(readReplayOptions({{"frob", ""}}, settings, keyword), "there is no option kw frob");
}

// --clear-on-rise takes a difference of at least 0; NaN is no difference.
TEST(OptionTable, ClearOnRiseTakesADifferenceOfAtLeastZero) {
    // NaN needs a check of its own kind: a test for delta < 0 is false for it and would let it
    // through. The -1.0 in the refused rows is the value set before the call, which an error must
    // leave untouched.
    const struct {
        const char* text;
        const char* error;
        double delta;
    } cases[] = {
        {"0.2", "", 0.2},
        {"0", "", 0.0},
        {"-0.1", "--clear-on-rise takes a level difference of at least 0, such as 0.2, found '-0.1'", -1.0},
        {"nan", "--clear-on-rise takes a level difference of at least 0, such as 0.2, found 'nan'", -1.0},
        {"0.2x", "--clear-on-rise takes a level difference of at least 0, such as 0.2, found '0.2x'", -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ReplaySettings settings;
        settings.clearOnRise = -1.0;
        EXPECT_EQ(readReplayOptions({{"clear-on-rise", c.text}}, settings), c.error);
        // Comparing the bytes makes the row for 0 exact: a stored -0.0 would equal 0.0 under ==
        // but fails here.
        EXPECT_EQ(std::memcmp(&settings.clearOnRise, &c.delta, sizeof c.delta), 0);
    }
}

// A default the table states is the settings' own: read by the row's rule,
// it changes nothing.
TEST(OptionTable, DefaultsAreTheSettingsOwn) {
    const ReplaySettings defaults;
    for (const ReplayOption& option : replayOptions()) {
        SCOPED_TRACE(std::string(option.name));
        EXPECT_NE(findReplayOption(option.name), nullptr);
        // A flag takes no value and so has no value name; an option of another kind must have one
        // for the help to show.
        EXPECT_EQ(option.kind == OptionKind::kFlag, option.valueName.empty());
        if (option.defaultValue.empty()) {
            continue;
        }
        // New settings already hold the defaults, so reading the stated text must leave them
        // equal. A table that stated 5000 for max-series would turn the 10000 held here into 5000
        // and fail.
        ReplaySettings settings;
        EXPECT_EQ(option.read(option.defaultValue, "--" + std::string(option.name), settings), "");
        EXPECT_EQ(settings.delimiter, defaults.delimiter);
        EXPECT_EQ(settings.maxSeries, defaults.maxSeries);
    }
    EXPECT_EQ(findReplayOption("library"), nullptr);
}

TEST(OptionTable, HelpLinesStartAtColumnTwenty) {
    // Calls append to the same string, so the expected text also shows that each entry ends its
    // own line. A line break inside a help text starts a new line indented by 20 spaces.
    std::string help;
    appendOptionHelp(help, "keep-going", "", "one\ntwo");
    appendOptionHelp(help, "series", "COLUMN", "three");
    // Eighteen wide: the two spaces still fit.
    appendOptionHelp(help, "delimiter", "CHAR", "five");
    // Too long for two spaces before column 20: the help on a line of its own.
    appendOptionHelp(help, "clear-on-rise", "DELTA", "four");
    EXPECT_EQ(help,
              "  --keep-going      one\n"
              "                    two\n"
              "  --series COLUMN   three\n"
              "  --delimiter CHAR  five\n"
              "  --clear-on-rise DELTA\n"
              "                    four\n");
}

TEST(OptionTable, TheTableAsTextHasALineAnOption) {
    // Fields are separated by tabs, and an empty field keeps its tab, so a field's position tells
    // what it is. The columns row has no default and nothing in the field after it, hence three
    // tabs in a row before its help.
    const std::string table = replayOptionTable();
    EXPECT_EQ(
        table.substr(0, table.find('\n') + 1),
        "columns\tcolumns\tX,Y\t\t\tread x and y from these columns, each a name from the header or a number "
        "counted from 1; lines may have any number of fields, and the others are ignored; a name the header "
        "has twice is chosen by number\n");
    std::size_t lines = 0;
    for (const char c : table) {
        // Counting line breaks holds the table to one per option: a break inside a field, or a row
        // without its final one, would make the count differ from the number of options.
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, replayOptions().size());
    // The delimiter row has the two fields that are empty for columns: its default, the comma, and
    // then the list ", ; tab space |".
    EXPECT_NE(table.find("delimiter\ttext\tCHAR\t,\t, ; tab space |\tfields are separated"),
              std::string::npos);
}

}  // namespace
}  // namespace quillfen
