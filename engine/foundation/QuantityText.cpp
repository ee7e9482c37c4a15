/*
 * Picks the unit from the unrounded size and leaves rounding and separators to the number
 * formatter, with plain digits as the fallback when it gives no text.
 */
#include "engine/foundation/QuantityText.hpp"

#include "platform/foundation/NumberFormatter.hpp"

namespace pemlark {

std::string byteCountText(uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    struct Unit {
        double size;
        const char* name;
    };
    constexpr Unit UNITS[] = {{1e3, " KB"}, {1e6, " MB"}, {1e9, " GB"}, {1e12, " TB"}};
    const double value = double(bytes);
    const Unit* unit = &UNITS[0];
    // The sizes ascend, so the last match is the largest unit that fits: 2,900,000,000 passes KB,
    // MB and GB and gives 2.9.
    for (const Unit& u : UNITS)
        if (value >= u.size) unit = &u;
    const double count = value / unit->size;
    const NumberFormatter formatter({.maximumFractionDigits = count < 10 ? 1 : 0});
    return formatter.format(count).value_or(std::to_string(int64_t(count))) + unit->name;
}

std::string countText(int64_t count) {
    const NumberFormatter formatter({.maximumFractionDigits = 0, .usesGrouping = true});
    return formatter.format(double(count)).value_or(std::to_string(count));
}

}  // namespace pemlark
