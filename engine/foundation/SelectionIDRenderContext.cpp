/*
 * Records an id and returns its number as a colour; number 258 gives (0, 1/255, 2/255).
 */
#include "engine/foundation/SelectionIDRenderContext.hpp"

namespace pemlark {

RGBColor SelectionIDRenderContext::nextColor(const GUID& id) {
    const uint32_t k = mNextId++;
    mIds.push_back(id);
    return RGBColor(static_cast<float>((k >> 16) & 255u) / 255.0f, static_cast<float>((k >> 8) & 255u) / 255.0f,
                    static_cast<float>(k & 255u) / 255.0f);
}

}  // namespace pemlark
