// The replay program's line parser on arbitrary bytes. It must never crash;
// every line it rejects must come with a message; every sample it accepts
// must round-trip: printed in the shortest form and parsed again it gives
// the same bits (a NaN stays a NaN). The printer is checked against
// std::to_chars on the parsed values and on the first 8 bytes taken as a
// double of any bit pattern. The line is parsed a second time as a
// semicolon-separated recording of four columns with a series column (no
// sample's series value may start with a byte order mark), and every field
// it splits into, written back as a CSV field and split again, is the
// same field. A line of two fields reads the same by the quick way of x,y
// lines as by the way of lines of any number of fields, and so does it with
// a decimal comma and with runs of blanks between the fields.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "replay_line.h"

namespace {

std::uint64_t bitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof d);
    return b;
}

bool sameValue(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : bitsOf(a) == bitsOf(b);
}

[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "%s, line '%.*s'\n", what, static_cast<int>(line.size()), line.data());
    std::abort();
}

// The shortest form must be exactly what std::to_chars writes.
std::string printed(double value) {
    std::string text;
    quillfen::appendShortest(text, value);
    char reference[64];
    const auto [end, ec] = std::to_chars(reference, reference + sizeof reference, value);
    if (ec != std::errc() || text != std::string_view(reference, static_cast<std::size_t>(end - reference))) {
        std::fprintf(stderr, "appendShortest(%a) wrote '%s'\n", value, text.c_str());
        std::abort();
    }
    return text;
}

void checkRoundTrip(double x, double y, std::string_view original) {
    const std::string line = printed(x) + "," + printed(y);
    const quillfen::ReplayLine again = quillfen::parseReplayLine(line);
    if (again.kind != quillfen::LineKind::kSample || !sameValue(again.x, x) || !sameValue(again.y, y)) {
        std::fprintf(stderr, "printed as '%s'\n", line.c_str());
        fail("sample does not round-trip", original);
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Fields as the output writes them must read back as themselves; blanks at
// either end are not kept by an unquoted field, and are left out.
void checkFieldsRoundTrip(quillfen::LineParser& parser, std::string_view line) {
    std::string message;
    if (!parser.split(line, message)) {
        if (message.empty()) {
            fail("a split refused without a message", line);
        }
        return;
    }
    const std::vector<std::string_view> fields = parser.fields();
    for (const std::string_view field : fields) {
        if (field.empty() || isBlank(field.front()) || isBlank(field.back()) ||
            field.find_first_of("\r\n") != std::string_view::npos) {
            continue;
        }
        std::string written;
        quillfen::appendCsvField(written, field);
        quillfen::LineParser again;
        if (!again.split(written, message) || again.fields().size() != 1 || again.fields()[0] != field) {
            std::fprintf(stderr, "field written as '%s'\n", written.c_str());
            fail("a CSV field does not read back", line);
        }
    }
}

// The same line read as exactly x,y and as the first two of any number of
// fields: where it has two fields, both readings agree.
void checkBothReadings(std::string_view line, char delimiter, bool decimalComma) {
    quillfen::LineFormat two;
    two.delimiter = delimiter;
    two.decimalComma = decimalComma;
    quillfen::LineFormat any = two;
    any.twoFields = false;
    quillfen::LineParser quick(two);
    quillfen::LineParser slow(any);
    const quillfen::ReplayLine& a = quick.parse(line);
    const quillfen::ReplayLine& b = slow.parse(line);
    // Each says so where the line has not two fields.
    const auto counted = [](const std::string& message) {
        return message.rfind("expected two fields", 0) == 0 || message.rfind("expected at least", 0) == 0;
    };
    const bool twoFields = !counted(a.message) && !counted(b.message);
    if (a.kind == quillfen::LineKind::kError || a.kind == quillfen::LineKind::kNames) {
        if (a.message.empty()) {
            fail("rejected without a message (x,y)", line);
        }
    }
    if (a.kind == quillfen::LineKind::kSample &&
        (b.kind != quillfen::LineKind::kSample || !sameValue(a.x, b.x) || !sameValue(a.y, b.y))) {
        fail("a sample read as x,y is not the same sample among any number of fields", line);
    }
    if (twoFields && (a.kind != b.kind || a.message != b.message)) {
        fail("two fields read otherwise as x,y than among any number of fields", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const quillfen::ReplayLine parsed = quillfen::parseReplayLine(line);
    switch (parsed.kind) {
        case quillfen::LineKind::kError:
        case quillfen::LineKind::kNames:
            if (parsed.message.empty()) {
                fail("rejected without a message", line);
            }
            break;
        case quillfen::LineKind::kSample:
            checkRoundTrip(parsed.x, parsed.y, line);
            break;
        case quillfen::LineKind::kSkip:
        case quillfen::LineKind::kClear:
            break;
        case quillfen::LineKind::kMissing:
        case quillfen::LineKind::kSeriesClear:
            // Only --missing skip and a series column make these.
            fail("a missing field or a series' clear read without the options that allow them", line);
            break;
    }
    quillfen::LineFormat columns;
    columns.delimiter = ';';
    columns.twoFields = false;
    columns.xColumn = 2;
    columns.yColumn = 0;
    columns.seriesColumn = 3;
    quillfen::LineParser parser(columns);
    const quillfen::ReplayLine& recorded = parser.parse(line);
    if ((recorded.kind == quillfen::LineKind::kError || recorded.kind == quillfen::LineKind::kNames) &&
        recorded.message.empty()) {
        fail("rejected without a message (four columns)", line);
    }
    if (recorded.kind == quillfen::LineKind::kSample && parser.fields().size() < 4) {
        fail("a sample without its series column", line);
    }
    // A mark there would make a value that prints as another one.
    if (recorded.kind == quillfen::LineKind::kSample && recorded.series.substr(0, 3) == "\xEF\xBB\xBF") {
        fail("a series value with a byte order mark", line);
    }
    checkFieldsRoundTrip(parser, line);
    for (const char delimiter : {',', ';', '\t', ' '}) {
        checkBothReadings(line, delimiter, false);
        if (delimiter != ',') {
            checkBothReadings(line, delimiter, true);
        }
    }
    if (size >= sizeof(double)) {
        double any;
        std::memcpy(&any, data, sizeof any);
        checkRoundTrip(any, -any, line);
    }
    return 0;
}
