// The engine's rules for recordings as loggers export them: dates and times,
// levels in percent, empty fields, a series' own clear line and clears on a
// rise, each case fed whole and in pieces of any size. Each '?' of an
// expected output is the interval of the next of the case's steps, as the
// library gives it for that series' samples alone since its last clear.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "quillfen.h"
#include "replay_engine.h"
#include "result_writer.h"

namespace quillfen {
namespace {

struct Sink : ReplaySink {
    std::string output;
    std::string messages;
    void write(std::string_view bytes) override { output.append(bytes); }
    void report(std::string_view message) override {
        messages.append(message);
        messages += '\n';
    }
};

// A sample the engine must add: its series, and whether that series is
// cleared first.
struct Step {
    // An index into held in expectedOutput(), so it must lie between 0 and 7. The cases number
    // their series in the order they first add a sample: 'a' is 0 and 'b' is 1.
    int series;
    // The sample's x after parsing: for a date and time, the seconds since 1970 in UTC, otherwise
    // the number as written.
    double x;
    double y;
    // True whatever caused the clear: a clear line for all, the series' own clear line, or a rise
    // above the chosen delta.
    bool clearsFirst;
};

struct Case {
    const char* what;
    // Called on default settings at the start of each replay, so no case sees the options of
    // another.
    void (*choose)(ReplaySettings&);
    std::string input;
    std::string output;
    std::string messages;
    // 0 when lines were only added, skipped by --missing skip or warned about; 1 once a line was
    // bad, even if keepGoing let the replay pass it.
    int status;
    std::vector<Step> steps;
};

// The output with each '?' replaced by the next step's interval: the
// library fed that series' samples since its clear, the last ten of them.
std::string expectedOutput(const Case& c) {
    std::vector<std::vector<Step>> held(8);
    std::vector<double> intervals;
    for (const Step& step : c.steps) {
        std::vector<Step>& samples = held[static_cast<std::size_t>(step.series)];
        // Only this series' samples are dropped. In the case of a series' own clear line, the step
        // {0, 100, 0.9, true} empties series 0 while series 1 keeps its samples at 0 and 100.
        if (step.clearsFirst) {
            samples.clear();
        }
        samples.push_back(step);
        // The steps of different series alternate, but add() works on one set of samples. Emptying
        // it and feeding this series again from its stored samples keeps the others out of the
        // interval.
        clear();
        // With 12 samples since the clear, first is 2 and the loop feeds indexes 2 to 11; with ten
        // or fewer it feeds them all.
        const std::size_t first = samples.size() > 10 ? samples.size() - 10 : 0;
        double interval = 0.0;
        for (std::size_t i = first; i < samples.size(); ++i) {
            // Each call overwrites interval, so what remains after the loop belongs to the newest
            // sample.
            add(samples[i].x, samples[i].y, &interval);
        }
        intervals.push_back(interval);
    }
    // The engine under test is given the same add() and clear(), so no samples of this calculation
    // may stay behind for it.
    clear();
    std::string out;
    std::size_t next = 0;
    for (const char ch : c.output) {
        if (ch == '?') {
            // at() throws if the output has more '?' than the case has steps; the check after the
            // loop catches the opposite, steps that no '?' used up.
            appendShortest(out, intervals.at(next++));
        } else {
            out += ch;
        }
    }
    EXPECT_EQ(next, intervals.size()) << c.what;
    return out;
}

void none(ReplaySettings&) {}
void percent(ReplaySettings& s) {
    s.percent = true;
}
void series(ReplaySettings& s) {
    s.seriesGiven = true;
    s.series.name = "tank";
}
void skip(ReplaySettings& s) {
    s.missing = Missing::kSkip;
}
void nan(ReplaySettings& s) {
    s.missing = Missing::kNan;
}
void rise(ReplaySettings& s) {
    // The rise must be more than this: from 0.45 to 0.9 it is 0.45 and clears, while the steps
    // 0.5, 0.6 and 0.7 rise by about 0.1 each and do not.
    s.clearOnRise = 0.2;
}
void seriesRise(ReplaySettings& s) {
    series(s);
    rise(s);
}
void keepGoing(ReplaySettings& s) {
    s.keepGoing = true;
}
void semicolons(ReplaySettings& s) {
    s.delimiter = ';';
}

// The other spellings are offsets from this moment: 01:01:40+01:00 is 00:01:40 in UTC, so kT +
// 100; a time without a zone counts as UTC, so 00:03:20.25 is kT + 200.25; 19:00:00,5-05:00 on the
// day before is kT + 0.5.
constexpr double kT = 1709510400.0;  // 2024-03-04T00:00:00Z

// A case lists steps only for lines that reach add(): bad and skipped lines have none, while an
// empty level taken as NaN has one. Levels in the steps are fractions, so 86.62 percent is 0.8662.
// A clear line for all puts an empty line in the output; a series' own clear line and a clear on a
// rise do not.
const Case kCases[] = {
    {"times as written, zones and no zone",
     none,
     "time,level\n2024-03-04T00:00:00Z,0.9\n2024-03-04 01:01:40+01:00,0.8\n2024-03-04T00:03:20.25,0.7\n",
     "x,y,interval\n2024-03-04T00:00:00Z,0.9,?\n2024-03-04 "
     "01:01:40+01:00,0.8,?\n2024-03-04T00:03:20.25,0.7,?\n",
     "",
     0,
     {{0, kT, 0.9, false}, {0, kT + 100, 0.8, false}, {0, kT + 200.25, 0.7, false}}},
    {"a time with a comma is quoted in the output",
     semicolons,
     "2024-03-03T19:00:00,5-05:00;0.9\n",
     "x,y,interval\n\"2024-03-03T19:00:00,5-05:00\",0.9,?\n",
     "",
     0,
     {{0, kT + 0.5, 0.9, false}}},
    {"an impossible date",
     none,
     "2024-03-04T00:00:00Z,0.9\n2024-02-30T00:00:00Z,0.8\n",
     "x,y,interval\n2024-03-04T00:00:00Z,0.9,?\n",
     "-:2: x '2024-02-30T00:00:00Z' has day 30, but 2024-02 has 29 days\n",
     1,
     {{0, kT, 0.9, false}}},
    {"a number after dates",
     keepGoing,
     "2024-03-04T00:00:00Z,0.9\n100,0.8\n",
     "x,y,interval\n2024-03-04T00:00:00Z,0.9,?\n",
     "-:2: x '100' is a number, but the column's first x was a date and time\n"
     "quillfen-replay: 1 bad line skipped\n",
     1,
     {{0, kT, 0.9, false}}},
    {"a date after numbers",
     none,
     "100,0.8\n2024-03-04T00:00:00Z,0.9\n",
     "x,y,interval\n100,0.8,?\n",
     "-:2: x '2024-03-04T00:00:00Z' is a date and time, but the column's first x was a number\n",
     1,
     {{0, 100, 0.8, false}}},
    {"a number followed by a minus suggests a date",
     none,
     "04-03-2024,0.9\n",
     "x,y,interval\n",
     "-:1: x '04-03-2024' is not a date and time as ISO 8601 writes them, such as 2024-03-04T00:00:00Z\n",
     1,
     {}},
    {"percent",
     percent,
     "0,90\n100,80\n200,86.62\n",
     "x,y,interval\n0,0.9,?\n100,0.8,?\n200,0.8662,?\n",
     "",
     0,
     {{0, 0, 0.9, false}, {0, 100, 0.8, false}, {0, 200, 0.8662, false}}},
    {"a level above 1.5, not 1.5 itself, is warned of once, and the replay goes on",
     none,
     "0,1.5\n1,90\n2,80\n",
     "x,y,interval\n0,1.5,?\n1,90,?\n2,80,?\n",
     "-:2: level 90 is above 1.5; levels are fractions of full (the target is 0.1): for percent, choose "
     "--percent\n",
     0,
     {{0, 0, 1.5, false}, {0, 1, 90, false}, {0, 2, 80, false}}},
    {"an infinite level is no percentage",
     none,
     "0,inf\n",
     "x,y,interval\n0,inf,?\n",
     "",
     0,
     {{0, 0, std::numeric_limits<double>::infinity(), false}}},
    {"empty fields skipped, counted once at the end",
     skip,
     "0,0.9\n50,\n,0.85\n100,0.8\n",
     "x,y,interval\n0,0.9,?\n100,0.8,?\n",
     "-: 2 lines with an empty field skipped (--missing skip)\n",
     0,
     {{0, 0, 0.9, false}, {0, 100, 0.8, false}}},
    {"one line with an empty field skipped",
     skip,
     "0,0.9\n50,\n100,0.8\n",
     "x,y,interval\n0,0.9,?\n100,0.8,?\n",
     "-: 1 line with an empty field skipped (--missing skip)\n",
     0,
     {{0, 0, 0.9, false}, {0, 100, 0.8, false}}},
    {"an empty level as NaN; an empty time stays a bad line",
     nan,
     "0,0.9\n50,\n,0.85\n",
     "x,y,interval\n0,0.9,?\n50,nan,?\n",
     "-:3: x is empty; to skip lines with an empty field, choose --missing skip\n",
     1,
     {{0, 0, 0.9, false}, {0, 50, std::numeric_limits<double>::quiet_NaN(), false}}},
    {"without --missing, an empty level names it",
     none,
     "0,0.9\n50,\n",
     "x,y,interval\n0,0.9,?\n",
     "-:2: y is empty; to skip lines with an empty field, choose --missing skip, or --missing nan to add an "
     "empty level as NaN\n",
     1,
     {{0, 0, 0.9, false}}},
    {"a series' own clear line clears it alone",
     series,
     "time,tank,level\n0,a,0.5\n0,b,0.9\n50,a,0.45\n60,a,clear\n70,c,clear\n100,b,0.8\n100,a,0.9\n200,a,0."
     "8\n",
     "tank,x,y,interval\na,0,0.5,?\nb,0,0.9,?\na,50,0.45,?\nb,100,0.8,?\na,100,0.9,?\na,200,0.8,?\n",
     "",
     0,
     {{0, 0, 0.5, false},
      {1, 0, 0.9, false},
      {0, 50, 0.45, false},
      {1, 100, 0.8, false},
      {0, 100, 0.9, true},
      {0, 200, 0.8, false}}},
    {"a rise by more than delta clears one series",
     seriesRise,
     "time,tank,level\n0,a,0.5\n0,b,0.5\n50,a,0.45\n50,b,0.6\n100,a,0.9\n100,b,0.7\n200,a,0.8\n",
     "tank,x,y,interval\na,0,0.5,?\nb,0,0.5,?\na,50,0.45,?\nb,50,0.6,?\na,100,0.9,?\nb,100,0.7,?\na,200,0.8,?"
     "\n",
     "",
     0,
     {{0, 0, 0.5, false},
      {1, 0, 0.5, false},
      {0, 50, 0.45, false},
      {1, 50, 0.6, false},
      {0, 100, 0.9, true},
      {1, 100, 0.7, false},
      {0, 200, 0.8, false}}},
    {"a rise without a series column clears the one series; a clear line still clears it",
     rise,
     "0,0.5\n50,0.45\n100,0.9\n200,0.8\nclear\n300,0.2\n400,0.9\n500,0.85\n",
     "x,y,interval\n0,0.5,?\n50,0.45,?\n100,0.9,?\n200,0.8,?\n\n300,0.2,?\n400,0.9,?\n500,0.85,?\n",
     "",
     0,
     {{0, 0, 0.5, false},
      {0, 50, 0.45, false},
      {0, 100, 0.9, true},
      {0, 200, 0.8, false},
      {0, 300, 0.2, true},
      {0, 400, 0.9, true},
      {0, 500, 0.85, false}}},
};

std::string replayed(const Case& c, std::size_t piece, std::string& messages, int& status) {
    ReplaySettings settings;
    c.choose(settings);
    Sink sink;
    ReplayEngine engine(settings, add, clear, sink);
    // The piece must not be 0, or the loop would never advance; the whole-input size is usable
    // because no case has an empty input. substr() shortens the last piece to what is left.
    for (std::size_t at = 0; at < c.input.size(); at += piece) {
        if (!engine.feed(std::string_view(c.input).substr(at, piece))) {
            break;
        }
    }
    // Called even after feed() returned false, since it gives the status. It must also come before
    // the messages are copied: the count of skipped lines is reported only here.
    status = engine.finish();
    messages = sink.messages;
    return sink.output;
}

TEST(RecordingRules, EachCaseWholeAndInPiecesOfAnySize) {
    for (const Case& c : kCases) {
        // Pieces of one byte split the input inside every date, number and quoted field, so
        // anything the engine fails to carry from one feed() to the next shows up as a difference.
        for (const std::size_t piece : {c.input.size(), std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{7}, std::size_t{64}}) {
            std::string messages;
            // No status of the engine, so a value that was never set cannot pass for a real one.
            int status = -1;
            // replayed() fills messages and status during this statement, so their checks have to
            // follow it.
            EXPECT_EQ(replayed(c, piece, messages, status), expectedOutput(c))
                << c.what << ", pieces of " << piece;
            EXPECT_EQ(messages, c.messages) << c.what << ", pieces of " << piece;
            EXPECT_EQ(status, c.status) << c.what << ", pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace quillfen
