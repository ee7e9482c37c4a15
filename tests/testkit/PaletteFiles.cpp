/*
 * Builds palette JSON by string concatenation rather than through a JSON writer, so the text grows
 * in one buffer reserved up front. The shared head leaves the object and its colour array open,
 * and each builder appends its entries and closes both.
 */
#include "tests/testkit/PaletteFiles.hpp"

#include <cstdio>

namespace pemlark::test {
namespace {

std::string head(const std::string& capacity) {
    return R"({"v": 1, "id": "hostile.palette", "name": "Hostile", "capacity": )" + capacity + R"(, "colors": [)";
}

// Six significant digits keep every entry short; tiny values come out like 1e-06, which JSON
// accepts.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

std::string paletteOfCapacity(int64_t capacity) {
    return head(std::to_string(capacity)) + R"({"rgba": {"r": 1, "g": 0.5, "b": 0, "a": 1}, "gradient": null}]})";
}

std::string paletteOfColours(size_t count) {
    std::string text = head("30");
    text.reserve(text.size() + count * 57);
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += R"({"rgba":{"r":)" + number(double(i % 1000) / 1000) + R"(,"g":0.5,"b":0.25,"a":1},"gradient":null})";
    }
    return text + "]}";
}

std::string paletteOfOneGradient(size_t stops) {
    std::string text = head("30") + R"({"rgba":null,"gradient":{"v":1,"c":[)";
    text.reserve(text.size() + stops * 62);
    for (size_t i = 0; i < stops; ++i) {
        // Three stops give 0, 0.5 and 1; a single stop sits at 0, avoiding a division by zero.
        const double t = stops > 1 ? double(i) / double(stops - 1) : 0;
        if (i) text += ',';
        text += R"({"v":1,"c":{"r":)" + number(t) + R"(,"g":0.5,"b":)" + number(1 - t) + R"(,"a":1},"l":)" + number(t) + "}";
    }
    return text + "]}}]}";
}

}  // namespace pemlark::test
