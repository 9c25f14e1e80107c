// quillfen-conformance: replays the generated series through a library loaded
// at run time, as a host does, and writes every input and result as the bits
// of the double. Outputs of different targets must be byte-identical.
//
// With --environment the calls run in a floating-point environment as a host
// sets it (another rounding mode, unmasked traps, flush-to-zero, ...): the
// output must still be identical, and every call must leave the registers as
// it found them. --reference compares the output with an earlier one.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "call_series.h"
#include "host_environment.h"
#include "library_loader.h"

namespace {

std::uint64_t bitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// For CTest's SKIP_RETURN_CODE: the environment cannot be set on this target.
constexpr int kNotAvailable = 77;

int usage() {
    std::fprintf(stderr,
                 "usage: quillfen-conformance [--library PATH] [--calls N] [--seed N] [--environment NAME]\n"
                 "                            [--reference FILE] --output FILE\n"
                 "environments:\n");
    for (const auto& environment : quillfen::host::environments()) {
        std::fprintf(stderr, "  %-14s %s\n", environment.name, environment.description);
    }
    return 2;
}

// The first line where the two files differ, as FILE:LINE for each.
bool sameOutput(const std::string& output, const std::string& reference) {
    std::ifstream actual(output, std::ios::binary);
    std::ifstream expected(reference, std::ios::binary);
    if (!expected) {
        std::fprintf(stderr, "%s: cannot be read\n", reference.c_str());
        return false;
    }
    std::string a;
    std::string e;
    for (unsigned long line = 1;; ++line) {
        const bool gotA = static_cast<bool>(std::getline(actual, a));
        const bool gotE = static_cast<bool>(std::getline(expected, e));
        if (!gotA && !gotE) return true;
        if (gotA != gotE || a != e) {
            std::fprintf(stderr, "%s:%lu: %s\n%s:%lu: %s\n", output.c_str(), line,
                         gotA ? a.c_str() : "(end of file)", reference.c_str(), line,
                         gotE ? e.c_str() : "(end of file)");
            return false;
        }
    }
}

bool parseNumber(const char* text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 0);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string notFound;
    std::string library = quillfen::defaultLibraryPath(notFound);
    std::string output;
    std::string environmentName = "default";
    std::string reference;
    unsigned long long calls = 20000;
    unsigned long long seed = 20261222;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        if (arg == "--library") {
            library = value;
        } else if (arg == "--output") {
            output = value;
        } else if (arg == "--environment") {
            environmentName = value;
        } else if (arg == "--reference") {
            reference = value;
        } else if (arg == "--calls") {
            if (!parseNumber(value, calls)) return usage();
        } else if (arg == "--seed") {
            if (!parseNumber(value, seed)) return usage();
        } else {
            return usage();
        }
    }
    if (output.empty()) return usage();
    bool known = false;
    for (const auto& environment : quillfen::host::environments()) {
        known = known || environmentName == environment.name;
    }
    if (!known) {
        std::fprintf(stderr, "quillfen-conformance: no environment named '%s'\n", environmentName.c_str());
        return usage();
    }

    if (library.empty()) {
        std::fprintf(stderr, "quillfen-conformance: cannot find the library (%s); choose it with --library\n",
                     notFound.c_str());
        return 2;
    }
    quillfen::LoadedLibrary loaded;
    std::string error;
    if (!loaded.open(library, error)) {
        std::fprintf(stderr, "%s: %s\n", library.c_str(), error.c_str());
        return 2;
    }

    using quillfen::conformance::Call;
    using quillfen::host::FloatRegisters;
    // Generated before the environment changes: the series' own arithmetic
    // must round as on every other target.
    const std::vector<Call> series = quillfen::conformance::generateSeries(seed, calls);
    std::vector<double> results(series.size(), 0.0);
    std::size_t changedAt = series.size();
    FloatRegisters before;
    FloatRegisters after;
    {
        const quillfen::host::ScopedEnvironment environment(environmentName);
        if (!environment.unavailable().empty()) {
            std::fprintf(stderr, "environment %s not available here: %s\n", environmentName.c_str(),
                         environment.unavailable().c_str());
            return kNotAvailable;
        }
        // Nothing but the calls and register reads while the host's
        // environment is in force.
        loaded.clear();
        for (std::size_t i = 0; i < series.size(); ++i) {
            const Call& call = series[i];
            before = quillfen::host::readFloatRegisters();
            switch (call.kind) {
                case Call::Kind::Clear:
                    loaded.clear();
                    break;
                case Call::Kind::AddWithoutResult:
                    loaded.add(call.x, call.y, nullptr);
                    break;
                case Call::Kind::Add:
                    loaded.add(call.x, call.y, &results[i]);
                    break;
            }
            after = quillfen::host::readFloatRegisters();
            if (!(after == before)) {
                changedAt = i;
                break;
            }
        }
    }
    if (changedAt != series.size()) {
        std::fprintf(
            stderr, "call %zu of the series, in environment %s, changed the host's registers from %s to %s\n",
            changedAt + 1, environmentName.c_str(), quillfen::host::describe(before).c_str(),
            quillfen::host::describe(after).c_str());
        return 1;
    }

    // Binary mode: Windows would otherwise write "\r\n" and no output would
    // compare equal to another target's.
    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
        return 2;
    }
    for (std::size_t i = 0; i < series.size(); ++i) {
        const Call& call = series[i];
        switch (call.kind) {
            case Call::Kind::Clear:
                std::fputs("clear\n", out);
                break;
            case Call::Kind::AddWithoutResult:
                std::fprintf(out, "add %016" PRIx64 " %016" PRIx64 " null\n", bitsOf(call.x), bitsOf(call.y));
                break;
            case Call::Kind::Add:
                std::fprintf(out, "add %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", bitsOf(call.x),
                             bitsOf(call.y), bitsOf(results[i]));
                break;
        }
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: write failed\n", output.c_str());
        return 2;
    }
    if (!reference.empty() && !sameOutput(output, reference)) {
        std::fprintf(stderr, "environment %s: results differ from the reference\n", environmentName.c_str());
        return 1;
    }
    return 0;
}
