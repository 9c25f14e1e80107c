// The replay program over generated series of 100,000 and 1,000,000
// samples, run as a child process with its output thrown away: samples per
// second, and the child's peak resident memory, which must not depend on
// the length of the series. The same series as a recording of four columns,
// replayed with --columns and --series, must keep up with the plain one.
// 1,000 tanks of 1,000 samples each, their rows interleaved at random and
// replayed with --series, against the same samples tank after tank.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "falling_series.h"
#include "replay_line.h"

namespace quillfen::bench {

namespace {

// The layouts of a recording: time,level with a clear line at every
// refill, or time,tank,level,temperature with a tank of its own for every
// refill, so that both make the same calls; and kTanks tanks of
// kTankSamples samples, time,level tank after tank with a clear between
// them, or time,tank,level with the tanks' rows interleaved at random.
enum class Layout { kTwoColumns, kFourColumns, kTanksInTurn, kTanksInterleaved };

constexpr std::size_t kTanks = 1000;
constexpr std::size_t kTankSamples = 1000;

// Each tank's samples are a stretch of the falling series of its own; the
// refills within it are rises of its level, with no clear.
std::string tanksRecording(bool interleaved) {
    const std::vector<SeriesPoint> points = fallingSeries(kTanks * kTankSamples);
    std::vector<std::size_t> order;
    for (std::size_t tank = 0; tank < kTanks; ++tank) {
        order.insert(order.end(), kTankSamples, tank);
    }
    if (interleaved) {
        std::mt19937_64 random(26);
        std::shuffle(order.begin(), order.end(), random);
    }
    std::vector<std::size_t> next(kTanks, 0);
    std::string text = interleaved ? "time,tank,level\n" : "time,level\n";
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t tank = order[i];
        if (!interleaved && i != 0 && tank != order[i - 1]) {
            text += "clear\n";
        }
        const SeriesPoint& p = points[tank * kTankSamples + next[tank]++];
        appendShortest(text, p.x);
        text += ',';
        if (interleaved) {
            text += "tank-" + std::to_string(tank) + ',';
        }
        appendShortest(text, p.y);
        text += '\n';
    }
    return text;
}

// Written once per length and layout; removed when the benchmark program ends.
class SeriesFile {
  public:
    SeriesFile(std::size_t samples, Layout layout) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("quillfen-bench-" + std::to_string(getpid()) + "-" + std::to_string(samples) + "-" +
                  std::to_string(static_cast<int>(layout)) + ".csv"))
                    .string();
        if (layout == Layout::kTanksInTurn || layout == Layout::kTanksInterleaved) {
            write(tanksRecording(layout == Layout::kTanksInterleaved));
            return;
        }
        std::string text = layout == Layout::kFourColumns ? "time,tank,level,temperature\n" : "time,level\n";
        bool first = true;
        unsigned long tank = 0;
        for (const SeriesPoint& p : fallingSeries(samples)) {
            if (p.startsSeries && !first) {
                if (layout == Layout::kTwoColumns) {
                    text += "clear\n";
                }
                ++tank;
            }
            first = false;
            appendShortest(text, p.x);
            text += ',';
            if (layout == Layout::kFourColumns) {
                text += "tank-" + std::to_string(tank) + ',';
            }
            appendShortest(text, p.y);
            if (layout == Layout::kFourColumns) {
                text += ",21.5";
            }
            text += '\n';
        }
        write(text);
    }
    ~SeriesFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    bool ok() const { return ok_; }

  private:
    void write(const std::string& text) {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ok_ = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok_ = f != nullptr && std::fclose(f) == 0 && ok_;
    }

    std::string path_;
    bool ok_ = false;
};

const SeriesFile& seriesFile(std::size_t samples, Layout layout) {
    static std::map<std::pair<std::size_t, Layout>, SeriesFile> files;
    const auto key = std::make_pair(samples, layout);
    auto it = files.find(key);
    if (it == files.end()) {
        it = files.try_emplace(key, samples, layout).first;
    }
    return it->second;
}

struct ChildRun {
    bool ok;
    double seconds;
    long peakKiB;
};

ChildRun runReplay(const std::string& input, Layout layout) {
    std::vector<const char*> argv = {QUILLFEN_BENCH_REPLAY};
    if (layout == Layout::kFourColumns || layout == Layout::kTanksInterleaved) {
        argv.insert(argv.end(), {"--columns", "time,level", "--series", "tank"});
    }
    argv.push_back(input.c_str());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
            _exit(127);
        }
        execv(QUILLFEN_BENCH_REPLAY, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    const bool waited = pid > 0 && wait4(pid, &status, 0, &usage) == pid;
    const auto stop = std::chrono::steady_clock::now();
    return ChildRun{waited && WIFEXITED(status) && WEXITSTATUS(status) == 0,
                    std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss};
}

void replay(benchmark::State& state, Layout layout) {
    const auto samples = static_cast<std::size_t>(state.range(0));
    const SeriesFile& file = seriesFile(samples, layout);
    if (!file.ok()) {
        state.SkipWithError(("cannot write " + file.path()).c_str());
        return;
    }
    long peakKiB = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const ChildRun run = runReplay(file.path(), layout);
        if (!run.ok) {
            state.SkipWithError(QUILLFEN_BENCH_REPLAY " failed on the generated series");
            return;
        }
        state.SetIterationTime(run.seconds);
        seconds += run.seconds;
        peakKiB = run.peakKiB > peakKiB ? run.peakKiB : peakKiB;
    }
    // Against the child's wall time: a rate counter would divide by this
    // process's CPU time, which is spent waiting.
    state.counters["samples_per_s"] =
        static_cast<double>(samples) * static_cast<double>(state.iterations()) / seconds;
    state.counters["peak_KiB"] = static_cast<double>(peakKiB);
}

void BM_Replay(benchmark::State& state) {
    replay(state, Layout::kTwoColumns);
}
BENCHMARK(BM_Replay)->Arg(100000)->Arg(1000000)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

// --columns time,level --series tank over time,tank,level,temperature.
void BM_ReplayColumnsAndSeries(benchmark::State& state) {
    replay(state, Layout::kFourColumns);
}
BENCHMARK(BM_ReplayColumnsAndSeries)
    ->Arg(1000000)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

// 1,000 tanks, tank after tank as time,level with a clear between them, and
// interleaved at random as time,tank,level with --series tank.
void BM_ReplayTanksInTurn(benchmark::State& state) {
    replay(state, Layout::kTanksInTurn);
}
BENCHMARK(BM_ReplayTanksInTurn)
    ->Arg(kTanks* kTankSamples)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

void BM_ReplayTanksInterleaved(benchmark::State& state) {
    replay(state, Layout::kTanksInterleaved);
}
BENCHMARK(BM_ReplayTanksInterleaved)
    ->Arg(kTanks* kTankSamples)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace quillfen::bench
