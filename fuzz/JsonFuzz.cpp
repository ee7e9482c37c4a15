// libFuzzer target: the JSON parser. What parses dumps to text that parses to an equal value and
// dumps to the same text.
#include "fuzz/FuzzSupport.hpp"

#include "platform/json/Json.hpp"

#include <string_view>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "json";
    const auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value)
        return 0;
    const std::string text = value->dump();
    const auto again = json::parse(text);
    fuzz::require(again.ok(), NAME, "dumped text does not parse");
    fuzz::require(again->dump() == text, NAME, "dump is not stable");
    return 0;
}
