#pragma once
// A chosen canvas rectangle: the part of a clip's canvas a crop keeps, in its pixels.
#include "engine/foundation/IntRect.hpp"

namespace pemlark {

struct Crop {
    IntRect cropRect;
    bool operator==(const Crop&) const = default;
};

}  // namespace pemlark
