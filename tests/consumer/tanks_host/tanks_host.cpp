// A host outside the project of the installed many-series helpers, built by
// the CMakeLists.txt beside it, which docs/installing.md quotes: two series
// interleaved through quillfen::Tanks, and one through the C helper, each
// result compared bit for bit. Exits 1 on any mismatch.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "quillfen_tanks.hpp"

namespace {

int wrong = 0;

void expect(const char* what, double got, double expected) {
    std::uint64_t a, b;
    std::memcpy(&a, &got, sizeof a);
    std::memcpy(&b, &expected, sizeof b);
    if (a != b) {
        std::printf("%s: %.17g, expected %.17g\n", what, got, expected);
        ++wrong;
    }
}

}  // namespace

int main() {
    quillfen::Tanks<> tanks(add, clear);
    expect("north", tanks.add("north", 0.0, 0.9), 7200.0);
    expect("south", tanks.add("south", 0.0, 0.3), 1800.0);
    expect("north", tanks.add("north", 100.0, 0.8), 699.9999999999977);
    expect("south", tanks.add("south", 10.0, 0.29), 190.00000000000068);

    // The C helper on its own window record: it clears the library's
    // window at its first call, whatever Tanks left there.
    quillfen_tanks window;
    quillfen_tank east{};
    quillfen_tanks_init(&window, add, clear);
    expect("east", quillfen_tank_add(&window, &east, 0.0, 0.9), 7200.0);
    expect("east", quillfen_tank_add(&window, &east, 100.0, 0.8), 699.9999999999977);
    if (wrong == 0) {
        std::printf("both helpers, every result bit for bit\n");
    }
    return wrong == 0 ? 0 : 1;
}
