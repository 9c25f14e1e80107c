// The replay engine on the library's own add() and clear(): its input in
// pieces of any size, what it hands to its sink and when, and its statuses.
#include "replay_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "replay_line.h"

namespace quillfen {
namespace {

// What the engine handed over, in order: output bytes, and each message
// with how much output came before it.
struct RecordingSink : ReplaySink {
    std::string output;
    // The number is the length of output when the message came, which fixes the message's place
    // among the output bytes.
    std::vector<std::pair<std::size_t, std::string>> messages;
    void write(std::string_view bytes) override { output.append(bytes); }
    void report(std::string_view message) override {
        messages.emplace_back(output.size(), std::string(message));
    }
};

struct Replayed {
    std::string output;
    std::vector<std::pair<std::size_t, std::string>> messages;
    int status;
};

// Feeds the input in pieces until the engine stops, then finishes it for the status. The piece
// must be at least 1. An empty input is never fed at all, only finished.
Replayed replayInPieces(const ReplaySettings& settings, std::string_view input, std::size_t piece) {
    RecordingSink sink;
    ReplayEngine engine(settings, add, clear, sink);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        if (!engine.feed(input.substr(at, piece))) {
            break;
        }
    }
    const int status = engine.finish();
    return {sink.output, sink.messages, status};
}

ReplaySettings keepingGoing() {
    ReplaySettings settings;
    settings.keepGoing = true;
    return settings;
}

TEST(ReplayEngine, PiecesOfAnySizeGiveTheSameReplay) {
    // Every line end, a mark, a comment, a clear, bad lines, a line too long
    // ending in CR LF, and a last line without its end.
    std::string input = "\xEF\xBB\xBFtime,level\r\n0,0.9\r\n# note\n100,0.8\rx\r\n200,0.7\n\nclear\r";
    // One byte over the limit. The line has no comma either, yet it gives a single message, the
    // one about its length.
    input += std::string(ReplayEngine::kMaxLineBytes + 1, '7') + "\r\n";
    input += "300,0.6\r\n\r\n400,0.5\r\rbad\r\n500,0.4";
    const Replayed whole = replayInPieces(keepingGoing(), input, input.size());
    ASSERT_EQ(whole.status, 1);
    // Three bad lines, each reported where it stands, and the summary that finish() adds.
    ASSERT_EQ(whole.messages.size(), 4u);
    EXPECT_EQ(whole.messages[0].second, "-:5: expected two fields x,y, found one: 'x'");
    EXPECT_EQ(whole.messages[1].second, "-:9: line longer than 1048576 bytes");
    EXPECT_EQ(whole.messages[2].second, "-:14: expected two fields x,y, found one: 'bad'");
    EXPECT_EQ(whole.messages[3].second, "quillfen-replay: 3 bad lines skipped");
    // One byte at a time splits the three-byte mark and every CR LF pair; a pair seen in two
    // halves must still count as one line end, or the later line numbers would shift. Even at
    // 65537 the overlong line spans many pieces.
    for (const std::size_t piece : {1, 2, 3, 7, 4096, 65536, 65537}) {
        SCOPED_TRACE(piece);
        const Replayed pieces = replayInPieces(keepingGoing(), input, piece);
        EXPECT_EQ(pieces.output, whole.output);
        // Each message is compared along with its output offset, so its place between the results
        // must not depend on the piece size either.
        EXPECT_EQ(pieces.messages, whole.messages);
        EXPECT_EQ(pieces.status, whole.status);
    }
}

TEST(ReplayEngine, HandsOverEverythingAtTheEndOfEachPieceAndBeforeEachMessage) {
    RecordingSink sink;
    ReplaySettings settings = keepingGoing();
    ReplayEngine engine(settings, add, clear, sink);
    // The first line is complete and its result is due when feed() returns, without waiting for
    // finish(). The trailing "10" has no line end yet and is kept: with the next piece it becomes
    // "100,0.8".
    EXPECT_TRUE(engine.feed("0,0.9\n10"));
    EXPECT_EQ(sink.output, "x,y,interval\n0,0.9,7200\n");
    EXPECT_TRUE(engine.feed("0,0.8\nnope\n"));
    // Falling 0.1 in 100 with 0.7 left above the target of 0.1 gives about 700. The text holds the
    // digits of the computed double, so a change in the order of the arithmetic can break this
    // check.
    EXPECT_EQ(sink.output, "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n");
    ASSERT_EQ(sink.messages.size(), 1u);
    // The message about 'nope' came after all the output, so the result for 100 was handed over
    // first although both lines arrived in one piece.
    EXPECT_EQ(sink.messages[0].first, sink.output.size());
    EXPECT_EQ(engine.finish(), 1);
}

TEST(ReplayEngine, StatusesAndTheStop) {
    struct Case {
        const char* what;
        bool keepGoing;
        std::string input;
        int status;
        const char* output;
    };
    // The header is written even for an empty input. A replay that stops at a bad line keeps the
    // results before it and adds nothing after it.
    const Case cases[] = {
        {"all good", false, "0,0.9\n", 0, "x,y,interval\n0,0.9,7200\n"},
        {"nothing at all", false, "", 0, "x,y,interval\n"},
        {"a bad line stops the replay", false, "0,0.9\nx\n100,0.8\n", 1, "x,y,interval\n0,0.9,7200\n"},
        {"a bad line with keepGoing", true, "x\n0,0.9\n", 1, "x,y,interval\n0,0.9,7200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplaySettings settings;
        settings.keepGoing = c.keepGoing;
        RecordingSink sink;
        ReplayEngine engine(settings, add, clear, sink);
        const bool going = engine.feed(c.input);
        // feed() tells whether the replay goes on, not whether all lines were good: with keepGoing
        // it returns true after a bad line, and only finish() gives the 1.
        EXPECT_EQ(going, c.status == 0 || c.keepGoing);
        EXPECT_EQ(engine.finish(), c.status);
        EXPECT_EQ(sink.output, c.output);
    }
    // A usage error in the input: a header without the named column.
    ReplaySettings byName;
    // Columns chosen by name can only be found in a header, so this error shows up when the first
    // line is read, not when the settings are made.
    byName.columnsGiven = true;
    byName.columns[0].name = "time";
    byName.columns[1].name = "depth";
    RecordingSink sink;
    ReplayEngine engine(byName, add, clear, sink);
    EXPECT_FALSE(engine.feed("time,level\n0,0.9\n"));
    // Once stopped, the engine refuses further pieces without another message; the size check
    // below relies on that.
    EXPECT_FALSE(engine.feed("100,0.8\n"));
    // Status 2 sets a usage error apart from a bad line's 1. Not even the header was written.
    EXPECT_EQ(engine.finish(), 2);
    EXPECT_EQ(sink.output, "");
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].second, "-:1: --columns: no column 'depth' in the header 'time,level'");
}

TEST(ReplayEngine, InterleavedSeriesGiveWhatEachGivesAlone) {
    ReplaySettings bySeries;
    bySeries.seriesGiven = true;
    // The first column holds the series, which leaves the second and third as x and y.
    bySeries.series.number = 1;
    const Replayed interleaved =
        replayInPieces(bySeries, "a,0,0.9\nb,0,0.5\na,100,0.8\nb,50,nan\nb,100,0.45\na,200,0.7\n", 5);
    const ReplaySettings oneSeries;
    const Replayed a = replayInPieces(oneSeries, "0,0.9\n100,0.8\n200,0.7\n", 5);
    const Replayed b = replayInPieces(oneSeries, "0,0.5\n50,nan\n100,0.45\n", 5);
    ASSERT_EQ(interleaved.status, 0);
    const auto lines = [](const std::string& text) {
        std::vector<std::string> all;
        // The condition finds the next line end and the step moves just past it. Empty lines are
        // kept, and text after the last '\n' would be dropped, but each output here ends in one.
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            all.push_back(text.substr(at, end - at));
        }
        return all;
    };
    const std::vector<std::string> got = lines(interleaved.output);
    const std::vector<std::string> alone[2] = {lines(a.output), lines(b.output)};
    // One header and six results.
    ASSERT_EQ(got.size(), 7u);
    // The input has no header to take a name from, so the series column is titled with its number.
    EXPECT_EQ(got[0], "1,x,y,interval");
    // The series of each input line in turn, 0 for 'a' and 1 for 'b'; it must match the
    // interleaved input above.
    const int order[] = {0, 1, 0, 1, 1, 0};
    // Both start at 1 to pass over the header of the separate outputs.
    std::size_t next[2] = {1, 1};
    for (std::size_t i = 0; i < 6; ++i) {
        const int series = order[i];
        // Only the counter of the series at hand moves on. At i = 3 the series is 1 and its
        // counter 2, so the line expected is "b," and the result that b's sample at 50 gives when
        // replayed alone.
        EXPECT_EQ(got[i + 1], std::string(series == 0 ? "a," : "b,") + alone[series][next[series]++]);
    }
}

// A sink that takes the results as numbers, writing down everything in the
// order it came: each result as the program's line would be, marked.
struct NumbersSink : RecordingSink {
    std::vector<std::string> events;
    void write(std::string_view bytes) override {
        RecordingSink::write(bytes);
        events.emplace_back(bytes);
    }
    // The message goes into events alone, so the inherited messages list stays empty in this sink.
    void report(std::string_view message) override { events.push_back("report " + std::string(message)); }
    // Takes the bad lines with their number apart from the text. Sinks that do not override it,
    // such as RecordingSink, get the same message through report().
    void badLine(unsigned long line, std::string_view message) override {
        events.push_back("bad " + std::to_string(line) + " " + std::string(message));
    }
    // With true the engine calls result() for each sample instead of writing its line; the header
    // and the empty lines still come through write().
    bool takesResults() const override { return true; }
    void result(const ReplayResult& r) override {
        std::string text = "result " + std::to_string(r.line) + " ";
        // An empty name writes no field and no comma, as in a replay without a series column, so
        // the input for this sink must not contain a series with an empty name.
        if (!r.series.empty()) {
            appendCsvField(text, r.series);
            text += ',';
        }
        appendShortest(text, r.x);
        text += ',';
        appendShortest(text, r.y);
        text += ',';
        appendShortest(text, r.interval);
        events.push_back(text + "\n");
    }
};

TEST(ReplayEngine, ResultsAsNumbersAreTheLinesOfTheTextInTheirPlace) {
    ReplaySettings settings = keepingGoing();
    settings.seriesGiven = true;
    settings.series.name = "tank";
    const std::string input =
        "time,tank,level\n0,a,0.9\n0,\"b,c\",0.5\nx\n100,a,0.8\nclear\n50,\"b,c\",nan\ntime,tank,level\n"
        "100,a,0.45\n";
    const Replayed text = replayInPieces(settings, input, 7);
    NumbersSink numbers;
    ReplayEngine engine(settings, add, clear, numbers);
    for (std::size_t at = 0; at < input.size(); at += 7) {
        engine.feed(std::string_view(input).substr(at, 7));
    }
    EXPECT_EQ(engine.finish(), text.status);
    // Without their line numbers, the results are the text's own lines in their places.
    std::string joined;
    for (const std::string& event : numbers.events) {
        // rfind() with position 0 can match only at the start, which makes it a test for a prefix.
        if (event.rfind("result ", 0) == 0) {
            // "result " is 7 characters long, so the search begins at the line number and finds
            // the space after it. In "result 2 a,0,0.9,7200" that space is at 8, and the text from
            // 9 on is the line as the program writes it.
            joined += event.substr(event.find(' ', 7) + 1);
        } else if (event.rfind("bad ", 0) != 0 && event.rfind("report ", 0) != 0) {
            joined += event;
        }
    }
    // Holds only if the header and the empty lines from write() fall in the right places between
    // the results.
    EXPECT_EQ(joined, text.output);
    const std::vector<std::string> expected = {
        "tank,x,y,interval\n",
        "result 2 a,0,0.9,7200\n",
        "result 3 \"b,c\",0,0.5,7200\n",
        "bad 4 -:4: expected at least 3 fields, found one: 'x'",
        "result 5 a,100,0.8,699.9999999999977\n",
        "\n",
        "result 7 \"b,c\",50,nan,300\n",
        "\n",
        "result 9 a,100,0.45,1800\n",
        "report quillfen-replay: 1 bad line skipped",
    };
    EXPECT_EQ(numbers.events, expected);
    ASSERT_EQ(text.messages.size(), 2u);
    EXPECT_EQ(text.messages[0].second, "-:4: expected at least 3 fields, found one: 'x'");
}

// Each result's series number and epoch, and its line as appendResultLine()
// writes it.
struct SeriesNumbersSink : ReplaySink {
    // Must equal the settings' seriesGiven, or the appended lines would have a field more or fewer
    // than the header the engine writes.
    bool withSeries = true;
    // Both write() and result() append here, so the order of the calls is the order of the lines.
    std::string lines;
    std::vector<std::size_t> numbers;
    std::vector<std::size_t> epochs;
    std::string lastReport;
    void write(std::string_view bytes) override { lines.append(bytes); }
    void report(std::string_view message) override { lastReport.assign(message); }
    bool takesResults() const override { return true; }
    void result(const ReplayResult& r) override {
        numbers.push_back(r.seriesNumber);
        epochs.push_back(r.epoch);
        appendResultLine(lines, r, withSeries);
    }
};

TEST(ReplayEngine, SeriesKeepTheirNumbersThroughClearsAndEpochsCountTheClears) {
    struct Case {
        const char* what;
        bool withSeries;
        const char* input;
        std::vector<std::size_t> numbers;
        std::vector<std::size_t> epochs;
    };
    // In the first case a, b and c get 0, 1 and 2; after the clear c and a keep theirs and the new
    // d gets 3. The epoch goes up only for a clear that follows a result: a clear at the very
    // start leaves it at 0, and two in a row add 1, not 2.
    const Case cases[] = {
        {"a clear and a series new after it",
         true,
         "0,a,1\n0,b,1\n1,a,0.9\n0,c,1\nclear\n2,c,0.8\n2,a,0.9\n0,d,1\n3,c,0.7\n",
         {0, 1, 0, 2, 2, 0, 3, 2},
         {0, 0, 0, 0, 1, 1, 1, 1}},
        // A clear with no result since the last one writes no empty line.
        {"clears in a row, and one first",
         true,
         "clear\n0,b,1\nclear\nclear\n1,a,0.9\n2,b,0.8\n",
         {0, 1, 0},
         {0, 1, 1}},
        {"without a series column", false, "0,1\nclear\n1,0.9\nclear\nclear\n2,0.8\n", {0, 0, 0}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplaySettings settings;
        settings.seriesGiven = c.withSeries;
        // Set in every case; without seriesGiven it has no effect, as the last case's two-column
        // input shows.
        settings.series.number = 2;
        SeriesNumbersSink sink;
        sink.withSeries = c.withSeries;
        ReplayEngine engine(settings, add, clear, sink);
        engine.feed(c.input);
        EXPECT_EQ(engine.finish(), 0);
        EXPECT_EQ(sink.numbers, c.numbers);
        EXPECT_EQ(sink.epochs, c.epochs);
    }
}

// --max-series counts the series held at once: those seen since every series
// was last cleared, whatever numbers they keep.
TEST(ReplayEngine, TheSeriesLimitCountsTheSeriesSinceTheLastClear) {
    ReplaySettings settings;
    settings.seriesGiven = true;
    settings.series.number = 2;
    settings.maxSeries = 2;
    SeriesNumbersSink sink;
    ReplayEngine engine(settings, add, clear, sink);
    engine.feed("0,a,1\n0,b,1\nclear\n1,c,0.9\n1,a,0.9\n2,c,0.8\n2,b,0.8\n");
    EXPECT_EQ(engine.finish(), 2);
    const std::vector<std::size_t> expected = {0, 1, 2, 0, 2};
    EXPECT_EQ(sink.numbers, expected);
    EXPECT_EQ(sink.lastReport,
              "-:7: series 'b' is one more than the 2 series held at once; raise the limit with "
              "--max-series N");
}

// The lines appendResultLine() writes for the results, between the header
// and empty lines the engine writes, against the engine's own text.
void expectAppendedLinesAreTheText(const std::string& input, bool withSeries) {
    ReplaySettings settings;
    settings.seriesGiven = withSeries;
    settings.series.name = "tank";
    const Replayed text = replayInPieces(settings, input, input.size());
    // A failed ASSERT leaves only this helper; the calling test goes on with its next input.
    ASSERT_EQ(text.status, 0);
    SeriesNumbersSink sink;
    sink.withSeries = withSeries;
    ReplayEngine engine(settings, add, clear, sink);
    engine.feed(input);
    EXPECT_EQ(engine.finish(), 0);
    EXPECT_EQ(sink.lines, text.output);
}

// Both inputs must replay with status 0, so NaN, infinities, -0 and an x that jumps back from
// 1e300 all count as good lines here.
TEST(ReplayEngine, ResultLinesAppendedAreTheEnginesOwnText) {
    // Values that need quotes, numbers of every kind, a clear and a
    // repeated header; with a series column and without.
    expectAppendedLinesAreTheText(
        "time,tank,level\n0,\"a,b\",0.9\n1,\"say \"\"hi\"\"\",-0\n2,\"a,b\",nan\n"
        "3,c,-inf\nclear\n1e300,c,1e-300\n4,\"a,b\",0.5\ntime,tank,level\n5,c,-0.25\n",
        true);
    expectAppendedLinesAreTheText("time,level\n0,0.9\n1,-0\n2,nan\nclear\n1e300,1e-300\n3,inf\n4,0.5\n",
                                  false);
}

// A field in quotes wherever a CSV reader would split it: at a comma, a
// quote, or either end of a line.
TEST(ResultWriter, FieldsAreQuotedWhereAReaderWouldSplitThem) {
    // A quote inside the field is doubled as well as enclosed. Semicolon, blank and tab stay bare
    // because the output is always separated by commas, whatever delimiter the input had.
    const struct {
        std::string_view text;
        const char* written;
    } cases[] = {
        {"north", "north"},     {"", ""},
        {"a,b", "\"a,b\""},     {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\rb", "\"a\rb\""},   {"a\nb", "\"a\nb\""},
        {"a;b c\t", "a;b c\t"},
    };
    for (const auto& c : cases) {
        std::string out;
        appendCsvField(out, c.text);
        EXPECT_EQ(out, c.written);
    }
}

TEST(ReplaySettings, UsageErrors) {
    struct Case {
        const char* what;
        ReplaySettings settings;
        const char* error;
    };
    // Named, not a temporary: GCC 12 takes a temporary's strings in the
    // array for uninitialized once this file holds more tests.
    const ReplaySettings defaults;
    ReplaySettings comma;
    comma.decimalComma = true;
    // A copy of comma, so decimalComma is still true and only the delimiter differs between the
    // two cases.
    ReplaySettings semicolon = comma;
    semicolon.delimiter = ';';
    ReplaySettings noSeries;
    noSeries.maxSeries = 0;
    ReplaySettings quote;
    quote.delimiter = '"';
    ReplaySettings emptyName;
    // The flag alone, with neither a name nor a number to say which column is meant.
    emptyName.seriesGiven = true;
    const Case cases[] = {
        {"the defaults", defaults, ""},
        {"a decimal comma beside commas", comma,
         "--decimal-comma needs a --delimiter other than the comma, such as ';'"},
        {"a decimal comma beside semicolons", semicolon, ""},
        {"no series at all", noSeries, "--max-series takes a number from 1 to 999999999, found 0"},
        {"a quote as delimiter", quote,
         "--delimiter takes one character that is not part of a number, a quote or a comment, such as ';', "
         "tab or "
         "space"},
        {"a series without a name or number", emptyName, "--series names an empty column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkSettings(c.settings), c.error);
    }
}

}  // namespace
}  // namespace quillfen
