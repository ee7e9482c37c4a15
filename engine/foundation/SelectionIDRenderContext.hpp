#pragma once
// Numbers the layers of one selection-id render pass: layer k is drawn in the colour made from k,
// so a pixel read back from the pass names its layer (entry k of ids). Made fresh for each pass;
// used by one thread.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <vector>

namespace pemlark {

class SelectionIDRenderContext {
public:
    SelectionIDRenderContext() = default;
    SelectionIDRenderContext(const SelectionIDRenderContext&) = delete;
    SelectionIDRenderContext& operator=(const SelectionIDRenderContext&) = delete;

    // Records id as entry k (k = nextId, which then wraps round at 2^32) and returns the colour
    // whose red, green and blue are bits 16-23, 8-15 and 0-7 of k over 255. The first is black.
    RGBColor nextColor(const GUID& id);

    [[nodiscard]] uint32_t nextId() const { return mNextId; }
    [[nodiscard]] const std::vector<GUID>& ids() const { return mIds; }

private:
    uint32_t mNextId = 0;
    std::vector<GUID> mIds;
};

}  // namespace pemlark
