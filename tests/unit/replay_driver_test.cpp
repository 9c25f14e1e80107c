// The driver's loop: a file read to its end in pieces, the same output as
// the engine fed at once, and a sink that fails stops the reading.
#include "replay_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "option_table.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quillfen {
namespace {

struct TextSink : ReplaySink {
    std::string output;
    std::string messages;
    std::size_t failAfter = static_cast<std::size_t>(-1);
    void write(std::string_view bytes) override { output.append(bytes); }
    void report(std::string_view message) override {
        messages.append(message);
        messages += '\n';
    }
    bool failed() const override { return output.size() >= failAfter; }
};

#if !defined(_WIN32) && !defined(__wasi__)
// The input in a pipe, written by the time it is read (it fits the pipe's buffer).
int pipeOf(const std::string& input) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(ends[1]);
    return ends[0];
}

TEST(ReplayDriver, ReadsToTheEndAsTheEngineFedAtOnce) {
    std::string input = "time,level\n";
    for (int i = 0; i < 2000; ++i) {
        input += std::to_string(i * 60) + "," + std::to_string(0.95 - i * 0.0004) + "\n";
        if (i % 300 == 299) {
            input += "clear\n";
        }
    }
    input += "5,x";  // a last line without its end, and a bad one
    ReplaySettings settings;
    TextSink atOnce;
    ReplayEngine engine(settings, add, clear, atOnce);
    engine.feed(input);
    const int expected = engine.finish();
    ASSERT_EQ(expected, 1);

    TextSink read;
    ReplayDriver driver(settings, add, clear, read);
    int status = -1;
    const int fd = pipeOf(input);
    EXPECT_EQ(driver.readFrom(fd, status), 0);
    close(fd);
    EXPECT_EQ(status, expected);
    EXPECT_EQ(read.output, atOnce.output);
    EXPECT_EQ(read.messages, atOnce.messages);
}

TEST(ReplayDriver, ASinkThatFailedStopsTheReplayUnfinished) {
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        input += std::to_string(i) + ",0.5\n";
    }
    TextSink sink;
    sink.failAfter = 1;
    ReplayDriver driver(ReplaySettings{}, add, clear, sink);
    int status = -1;
    const int fd = pipeOf(input.substr(0, 60000));
    EXPECT_EQ(driver.readFrom(fd, status), 0);
    close(fd);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(driver.feed("1,0.5\n"));
    EXPECT_EQ(sink.messages, "");
}

TEST(ReplayDriver, AReadErrorInterruptsTheReplay) {
    TextSink sink;
    ReplayDriver driver(ReplaySettings{}, add, clear, sink);
    int status = -1;
    EXPECT_EQ(driver.readFrom(-1, status), EBADF);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(sink.output, "");
}
#endif

// Pieces handed over one by one, as the page's worker does, stop once the
// engine stops.
TEST(ReplayDriver, PiecesStopWhereTheEngineStops) {
    ReplaySettings settings;
    ASSERT_EQ(readReplayOptions({{"series", "1"}, {"max-series", "1"}}, settings), "");
    TextSink sink;
    ReplayDriver driver(settings, add, clear, sink);
    EXPECT_TRUE(driver.feed("a,0,0.9\n"));
    EXPECT_FALSE(driver.feed("b,0,0.9\na,1,0.8\n"));
    EXPECT_FALSE(driver.feed("a,2,0.7\n"));
    EXPECT_EQ(driver.finish(), 2);
    EXPECT_EQ(sink.output, "1,x,y,interval\na,0,0.9,7200\n");
}

}  // namespace
}  // namespace quillfen
