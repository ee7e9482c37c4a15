#pragma once
// The content layer of a drawing whose kind of content is not chosen yet; the editor replaces it
// under the same id by a layer of a real kind once content is added. Until then it is listed,
// stored and selected like any layer, but draws nothing and has no extent.
//
// Record: the base record plus "v" 1. No lock.
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

class PlaceholderLayer final : public KindLayer<LayerType::placeholder> {
public:
    static constexpr int64_t CURRENT_VERSION = 1;

    explicit PlaceholderLayer(GUID id) : KindLayer(std::move(id)) {}

    // Makes sure the set holds the layer's (empty) entry.
    void update(LayerUpdateContext& context) override;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;
    // The base properties only.
    static DuplicationResult duplicate(const PlaceholderLayer& original, const ClipDataProvider& clip);
};

}  // namespace pemlark
