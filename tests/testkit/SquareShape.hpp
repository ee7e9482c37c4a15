#pragma once
// A vector layer's filled square in world units, for tests that draw simple content.
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/Path.hpp"

#include <utility>

namespace pemlark::test {

inline VectorLayerShape squareShape(const Rect& r, Fill fill) {
    Path p;
    const Float2 o{r.origin.x, r.origin.y};
    p.subpaths.push_back({{{o, {}, {}},
                           {o + Float2{r.size.x, 0}, {}, {}},
                           {o + Float2{r.size.x, r.size.y}, {}, {}},
                           {o + Float2{0, r.size.y}, {}, {}}},
                          true});
    VectorLayerShape s;
    s.path = std::move(p);
    s.fill = std::move(fill);
    return s;
}

}  // namespace pemlark::test
