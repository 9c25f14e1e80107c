// Runs every benchmark with the usual console output, then prints the
// figures that matter side by side: add() against GSL, and the replay
// program's rate and memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps, for every case, the median of its repetitions when it was repeated
// (--benchmark_repetitions), otherwise its one run.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that logs stay plain text.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    // Called by the benchmark library during the run, so it passes the results on to the console
    // first and then keeps what printSummary() needs. A median replaces any single run kept under
    // the same name, and later single runs cannot replace it; with no median, the last run
    // reported stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The run name carries no aggregate suffix, so a median and its repetitions share one
            // key.
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    runs_[name] = run;
                    medians_[name] = true;
                }
            } else if (!medians_[name]) {
                runs_[name] = run;
            }
        }
    }

    // The first case whose name starts with prefix, such as "BM_Replay/100000/".
    const Run* find(const std::string& prefix) const {
        // Keys are sorted, so if any begins with prefix, the first key not less than prefix does
        // too, and one test settles it. The closing slash in "BM_Replay/100000/" keeps
        // "BM_Replay/1000000/..." from matching. The pointer leads into runs_.
        const auto it = runs_.lower_bound(prefix);
        return it == runs_.end() || it->first.rfind(prefix, 0) != 0 ? nullptr : &it->second;
    }

    // A case that stopped with an error, other than one skipped on purpose.
    bool failed() const {
        for (const auto& [name, run] : runs_) {
            if (run.error_occurred && run.error_message.rfind("skipped:", 0) != 0) {
                return true;
            }
        }
        return false;
    }

  private:
    std::map<std::string, Run> runs_;
    // True once a median is held for that name; looking up a new name enters it as false.
    std::map<std::string, bool> medians_;
};

// A counter the run does not have reads as 0.
double counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    const auto it = run.counters.find(name);
    return it == run.counters.end() ? 0.0 : it->second.value;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

// Each figure needs its cases to have run without error, so a filtered run prints just the lines
// it has data for.
void printSummary(const SummaryReporter& reporter) {
    using Run = benchmark::BenchmarkReporter::Run;
    std::printf("\nSummary\n");
    const Run* add = reporter.find("BM_Add");
    const Run* gsl = reporter.find("BM_GslEquivalent");
    const bool haveAdd = add != nullptr && !add->error_occurred;
    const bool haveGsl = gsl != nullptr && !gsl->error_occurred;
    if (haveAdd) {
        std::printf("  add() through the library    %8.1f ns/call\n", add->GetAdjustedRealTime());
    }
    if (haveGsl) {
        std::printf("  GSL equivalent               %8.1f ns/call\n", gsl->GetAdjustedRealTime());
        std::printf(
            "    checked against add() first: %.0f calls, %.0f of them inside the bounds; %.0f bit-identical",
            counter(*gsl, "checked"), counter(*gsl, "fitted"), counter(*gsl, "identical"));
        // worst_rel says something only when at least one result differed in its bits.
        if (counter(*gsl, "identical") < counter(*gsl, "checked")) {
            std::printf(", the rest within a relative %.1e", counter(*gsl, "worst_rel"));
        }
        std::printf("\n");
    } else if (gsl != nullptr) {
        // Shows why there is no GSL time: not built in, or a result that disagreed with add().
        std::printf("  GSL equivalent               %s\n", gsl->error_message.c_str());
    }
    if (haveAdd && haveGsl) {
        // 20 ns against 50 ns gives 0.40, which is met.
        const double ratio = add->GetAdjustedRealTime() / gsl->GetAdjustedRealTime();
        std::printf("  ratio add/GSL                %8.2f     (target at most 0.50: %s)\n", ratio,
                    verdict(ratio <= 0.5));
    }
    const Run* small = reporter.find("BM_Replay/100000/");
    const Run* large = reporter.find("BM_Replay/1000000/");
    if (large != nullptr && !large->error_occurred) {
        const double rate = counter(*large, "samples_per_s");
        // The verdict takes the unrounded rate: 2,999,000 prints as 3.00 and is still NOT met.
        std::printf("  replay, 1,000,000 samples    %8.2f M samples/s  (target at least 3: %s)\n", rate / 1e6,
                    verdict(rate >= 3e6));
    }
    const Run* columns = reporter.find("BM_ReplayColumnsAndSeries/1000000/");
    if (columns != nullptr && !columns->error_occurred && large != nullptr && !large->error_occurred) {
        const double rate = counter(*columns, "samples_per_s");
        // The limit is two thirds exactly, so a share of 0.666 prints as 0.67 but is NOT met.
        const double share = rate / counter(*large, "samples_per_s");
        std::printf(
            "  replay, 4 columns, --columns and --series  %.2f M samples/s, %.2f of the plain rate "
            "(target at least 0.67: %s)\n",
            rate / 1e6, share, verdict(share >= 2.0 / 3.0));
    }
    const Run* inTurn = reporter.find("BM_ReplayTanksInTurn/1000000/");
    const Run* interleaved = reporter.find("BM_ReplayTanksInterleaved/1000000/");
    if (inTurn != nullptr && interleaved != nullptr && !inTurn->error_occurred &&
        !interleaved->error_occurred) {
        // Both cases replay equally many samples, so the inverted quotient of rates is the
        // quotient of times: 6 M/s in turn against 2.5 M/s interleaved gives 2.40.
        const double times = counter(*inTurn, "samples_per_s") / counter(*interleaved, "samples_per_s");
        std::printf(
            "  replay, 1,000 tanks interleaved  %.2f M samples/s, %.2f times the time of the tanks in turn "
            "(target at most 3: %s)\n",
            counter(*interleaved, "samples_per_s") / 1e6, times, verdict(times <= 3.0));
    }
    if (small != nullptr && large != nullptr && !small->error_occurred && !large->error_occurred) {
        // Ten times the samples may cost at most 1 MiB more.
        const double grown = counter(*large, "peak_KiB") - counter(*small, "peak_KiB");
        std::printf(
            "  replay peak memory           %.0f KiB at 100,000 samples, %.0f KiB at 1,000,000 (flat: %s)\n",
            counter(*small, "peak_KiB"), counter(*large, "peak_KiB"), grown <= 1024.0 ? "yes" : "NO");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever is left afterwards is an unknown
    // argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    // A missed target changes just the printed verdict; the exit status is 1 for a benchmark error
    // alone.
    return reporter.failed() ? 1 : 0;
}
