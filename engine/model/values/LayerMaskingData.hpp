#pragma once
// The clipping-mask flags of a layer. Stored form: {"v": 1, "cl": clipping, "hM": hideMask,
// "iv": invertMask}, every key always written and required.
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>

namespace pemlark {

struct LayerMaskingData {
    static constexpr int64_t CURRENT_VERSION = 1;

    bool clipping = false;    // drawn only where the masking layer beneath has content
    bool hideMask = false;    // on a masking layer: the mask itself is not shown
    bool invertMask = false;  // on a masking layer: clipped layers show where it has no content

    static const LayerMaskingData defaultValue;

    bool operator==(const LayerMaskingData&) const = default;

    [[nodiscard]] json::Value toJson() const;
    static Result<LayerMaskingData> fromJson(const json::Value& value);
};

inline constexpr LayerMaskingData LayerMaskingData::defaultValue{};

}  // namespace pemlark
