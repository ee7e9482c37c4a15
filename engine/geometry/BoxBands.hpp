#pragma once
// Boxes sorted into horizontal and vertical strips of their common bounds: a point query visits
// only the boxes of the strip it falls in, in ascending index order, instead of all of them.
#include "engine/foundation/Rect64.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

class BoxBands {
public:
    // Nothing when banding would not pay: few boxes, or bounds without extent.
    static std::optional<BoxBands> of(std::span<const Rect64> boxes);

    // Every box whose y range [minY(), maxY()] may hold y, and perhaps others; ascending.
    [[nodiscard]] std::span<const uint32_t> withY(double y) const { return mRows.at(y); }
    // Every box whose x range [minX(), maxX()] may hold x, and perhaps others; ascending.
    [[nodiscard]] std::span<const uint32_t> withX(double x) const { return mColumns.at(x); }

private:
    struct Axis {
        double origin = 0, scale = 0;
        uint32_t count = 0;
        std::vector<uint32_t> start;  // count + 1 offsets into boxes
        std::vector<uint32_t> boxes;
        [[nodiscard]] uint32_t band(double v) const;
        [[nodiscard]] std::span<const uint32_t> at(double v) const;
    };
    static bool build(Axis& axis, std::span<const Rect64> boxes, bool vertical);

    Axis mRows, mColumns;
};

}  // namespace pemlark
