// add() and clear() driven by arbitrary bytes. Every result must be finite,
// at least 60 and at most the ceiling of that call's level; and since the
// window holds only the last ten samples, clear() followed by the last (at
// most ten) samples since the previous clear must reproduce the last result
// bit for bit.
//
// Each call is one command byte and, for add(), its operands:
//   bits 0-1  0 clear(), otherwise add()
//   bit  2    add() with a null result pointer
//   bits 3-4  how x and y are read:
//             0  x and y as 8 raw bytes each: every bit pattern, NaNs included
//             1  x and y from 2 bytes each: x = int16, y = int16 / 1000
//             2  x = previous x + 1 byte, y = int16 / 1000: mostly rising times
//             3  x as 8 raw bytes, y = int16 / 1000
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quillfen.h"

namespace {

struct Sample {
    double x;
    double y;
};

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    bool take(void* out, std::size_t n) {
        if (size_ < n) {
            return false;
        }
        std::memcpy(out, data_, n);
        data_ += n;
        size_ -= n;
        return true;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Written out again here rather than taken from the library: a fault in the
// library's table must not excuse itself.
double ceilingFor(double y) {
    if (std::isnan(y) || y < 0.15) {
        return 300.0;
    }
    if (y < 0.2) {
        return 600.0;
    }
    if (y < 0.5) {
        return 1800.0;
    }
    return 7200.0;
}

std::uint64_t bitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof d);
    return b;
}

[[noreturn]] void fail(const char* what, double x, double y, double result) {
    std::fprintf(stderr, "%s: add(%a, %a) gave %a (%.17g)\n", what, x, y, result, result);
    std::abort();
}

void checkBounds(double x, double y, double result) {
    if (!std::isfinite(result) || !(result >= 60.0) || !(result <= ceilingFor(y))) {
        fail("result out of bounds", x, y, result);
    }
}

bool readSample(Bytes& in, int encoding, double previousX, Sample& s) {
    std::int16_t a = 0;
    std::int16_t b = 0;
    std::uint8_t step = 0;
    switch (encoding) {
        case 0:
            return in.take(&s.x, sizeof s.x) && in.take(&s.y, sizeof s.y);
        case 1:
            if (!in.take(&a, sizeof a) || !in.take(&b, sizeof b)) {
                return false;
            }
            s = Sample{static_cast<double>(a), b / 1000.0};
            return true;
        case 2:
            if (!in.take(&step, sizeof step) || !in.take(&b, sizeof b)) {
                return false;
            }
            s = Sample{previousX + step, b / 1000.0};
            return true;
        default:
            if (!in.take(&s.x, sizeof s.x) || !in.take(&b, sizeof b)) {
                return false;
            }
            s.y = b / 1000.0;
            return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    // The last ten samples since the last clear, oldest at recent[start].
    Sample recent[10];
    int start = 0;
    int held = 0;
    bool lastWrote = false;  // the last call was an add() that wrote a result
    double lastResult = 0.0;
    double previousX = 0.0;

    clear();
    std::uint8_t command = 0;
    while (in.take(&command, 1)) {
        if ((command & 3) == 0) {
            clear();
            held = 0;
            start = 0;
            lastWrote = false;
            continue;
        }
        Sample s{};
        if (!readSample(in, (command >> 3) & 3, previousX, s)) {
            break;
        }
        previousX = std::isfinite(s.x) ? s.x : 0.0;
        if (held < 10) {
            recent[(start + held++) % 10] = s;
        } else {
            recent[start] = s;
            start = (start + 1) % 10;
        }
        if ((command & 4) != 0) {
            add(s.x, s.y, nullptr);
            lastWrote = false;
            continue;
        }
        double result = NAN;
        add(s.x, s.y, &result);
        checkBounds(s.x, s.y, result);
        lastWrote = true;
        lastResult = result;
    }

    if (lastWrote) {
        clear();
        double replayed = NAN;
        for (int i = 0; i < held; ++i) {
            const Sample& s = recent[(start + i) % 10];
            add(s.x, s.y, &replayed);
            checkBounds(s.x, s.y, replayed);
        }
        if (bitsOf(replayed) != bitsOf(lastResult)) {
            const Sample& s = recent[(start + held - 1) % 10];
            std::fprintf(stderr, "after clear and the last %d samples: %a, before: %a\n", held, replayed,
                         lastResult);
            fail("window holds more than the last ten samples", s.x, s.y, replayed);
        }
    }
    return 0;
}
