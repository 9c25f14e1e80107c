// quillfen-conformance: replays the generated series through a library loaded
// at run time, as a host does, and writes every input and result as the bits
// of the double. Outputs of different targets must be byte-identical.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "call_series.h"
#include "library_loader.h"

namespace {

std::uint64_t bitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

int usage() {
    std::fprintf(stderr,
                 "usage: quillfen-conformance [--library PATH] [--calls N] [--seed N] --output FILE\n");
    return 2;
}

bool parseNumber(const char* text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 0);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string library = quillfen::defaultLibraryPath();
    std::string output;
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
        } else if (arg == "--calls") {
            if (!parseNumber(value, calls)) return usage();
        } else if (arg == "--seed") {
            if (!parseNumber(value, seed)) return usage();
        } else {
            return usage();
        }
    }
    if (output.empty()) return usage();

    quillfen::LoadedLibrary loaded;
    std::string error;
    if (!loaded.open(library, error)) {
        std::fprintf(stderr, "%s: %s\n", library.c_str(), error.c_str());
        return 2;
    }
    // Binary mode: Windows would otherwise write "\r\n" and no output would
    // compare equal to another target's.
    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
        return 2;
    }

    using quillfen::conformance::Call;
    loaded.clear();
    for (const Call& call : quillfen::conformance::generateSeries(seed, calls)) {
        switch (call.kind) {
            case Call::Kind::Clear:
                loaded.clear();
                std::fputs("clear\n", out);
                break;
            case Call::Kind::AddWithoutResult:
                loaded.add(call.x, call.y, nullptr);
                std::fprintf(out, "add %016" PRIx64 " %016" PRIx64 " null\n", bitsOf(call.x), bitsOf(call.y));
                break;
            case Call::Kind::Add: {
                double result = 0.0;
                loaded.add(call.x, call.y, &result);
                std::fprintf(out, "add %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", bitsOf(call.x),
                             bitsOf(call.y), bitsOf(result));
                break;
            }
        }
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: write failed\n", output.c_str());
        return 2;
    }
    return 0;
}
