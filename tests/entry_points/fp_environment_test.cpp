// The library in the floating-point environments real hosts run with: the
// shared table must come out bit for bit as in the default environment,
// nothing may trap, and every call must hand the registers back as it found
// them, sticky flags included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "add_vectors.h"
#include "bits.h"
#include "host_environment.h"
#include "library_loader.h"

// Test names carry the environment's short name and each test prints its
// description; this puts the description in gtest's own messages too.
namespace quillfen::host {
inline void PrintTo(const EnvironmentInfo& info, std::ostream* os) {
    *os << info.name << " (" << info.description << ")";
}
}  // namespace quillfen::host

namespace {

using quillfen::host::FloatRegisters;

struct Outcome {
    std::vector<Bits> results;  // one per QV_ADD step, in table order
    // The first call that changed the registers, if any.
    bool changed = false;
    std::size_t series = 0;
    int call = 0;
    FloatRegisters before;
    FloatRegisters after;
};

// Only the calls and register reads run while the environment is set: the
// test's own reporting formats doubles, which is arithmetic too.
Outcome replayTable(const quillfen::LoadedLibrary& library) {
    Outcome outcome;
    for (std::size_t s = 0; s < std::size(kQuillfenSeries); ++s) {
        int call = 0;
        const auto check = [&](const FloatRegisters& before) {
            const FloatRegisters after = quillfen::host::readFloatRegisters();
            if (!(after == before) && !outcome.changed) {
                outcome.changed = true;
                outcome.series = s;
                outcome.call = call;
                outcome.before = before;
                outcome.after = after;
            }
        };
        FloatRegisters before = quillfen::host::readFloatRegisters();
        library.clear();
        check(before);
        for (const QuillfenStep* step = kQuillfenSeries[s].steps; step->op != QV_END; ++step, ++call) {
            before = quillfen::host::readFloatRegisters();
            switch (step->op) {
                case QV_ADD: {
                    double result = std::numeric_limits<double>::quiet_NaN();
                    library.add(step->x, step->y, &result);
                    check(before);
                    outcome.results.push_back(bitsOf(result));
                    break;
                }
                case QV_ADD_NULL:
                    library.add(step->x, step->y, nullptr);
                    check(before);
                    break;
                case QV_CLEAR:
                    library.clear();
                    check(before);
                    break;
            }
        }
    }
    return outcome;
}

class HostEnvironment : public ::testing::TestWithParam<quillfen::host::EnvironmentInfo> {
  protected:
    static void SetUpTestSuite() {
        library = new quillfen::LoadedLibrary;
        if (!library->open(QUILLFEN_TEST_LIBRARY, loadError)) {
            loadError = std::string(QUILLFEN_TEST_LIBRARY) + ": " + loadError;
        }
    }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }

    static inline quillfen::LoadedLibrary* library = nullptr;
    static inline std::string loadError;
};

TEST_P(HostEnvironment, SameBitsAndRegisters) {
    std::printf("environment %s: %s\n", GetParam().name, GetParam().description);
    ASSERT_TRUE(loadError.empty()) << loadError;
    Outcome outcome;
    {
        const quillfen::host::ScopedEnvironment environment(GetParam().name);
        if (!environment.unavailable().empty()) {
            GTEST_SKIP() << GetParam().name << " (" << GetParam().description
                         << "): " << environment.unavailable();
        }
        outcome = replayTable(*library);
    }
    EXPECT_FALSE(outcome.changed) << kQuillfenSeries[outcome.series].path << ", call " << outcome.call
                                  << ": registers were " << quillfen::host::describe(outcome.before)
                                  << " before the call and " << quillfen::host::describe(outcome.after)
                                  << " after it";

    std::size_t result = 0;
    for (const QuillfenSeries& series : kQuillfenSeries) {
        int call = 0;
        for (const QuillfenStep* step = series.steps; step->op != QV_END; ++step, ++call) {
            if (step->op != QV_ADD) continue;
            ASSERT_LT(result, outcome.results.size());
            EXPECT_EQ(outcome.results[result++], bitsOf(step->expected))
                << series.path << ", call " << call << ": add(" << step->x << ", " << step->y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Every, HostEnvironment, ::testing::ValuesIn(quillfen::host::environments()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
