// libFuzzer target: the preferences file read through its loader, and the JSON decoder of the
// preferences. What decodes encodes to JSON that decodes to the same preferences.
#include "fuzz/FuzzSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "platform/json/Json.hpp"

#include <string_view>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "preferences";
    // Each input in a fresh folder: a damaged file is renamed aside next to it.
    const auto folder = fuzz::scratchFolder() / "preferences";
    std::filesystem::remove_all(folder);
    fuzz::writeFile(folder / "preferences", fuzz::bytesOf(data, size));
    Preferences::load(folder / "preferences", [](std::unique_ptr<Preferences> loaded) {
        fuzz::require(loaded != nullptr, NAME, "null preferences handed over");
    });

    const auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value)
        return 0;
    const auto decoded = Preferences::fromJson(*value);
    if (!decoded)
        return 0;
    const std::string text = (*decoded)->toJson().dump();
    const auto again = Preferences::fromJson(*json::parse(text));
    fuzz::require(again.ok(), NAME, "encoded preferences do not decode");
    fuzz::require((*again)->toJson().dump() == text, NAME, "round trip differs");
    return 0;
}
