#include "platform/foundation/NumberText.hpp"

#include <charconv>
#include <cmath>

namespace pemlark {
namespace {

template <class F>
std::string format(F value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string shortestText(double value) { return format(value); }
std::string shortestText(float value) { return format(value); }

}  // namespace pemlark
