#pragma once
// The base of every layer and effect kind: its render data type and its record version.
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

namespace pemlark {

// The evaluated state of a layer of a kind for one frame in a render data set; a distinct type
// per kind, default-constructed on first access. Kinds without fields of their own yet have an
// empty one.
template <LayerType TYPE>
struct KindRenderData {
    bool operator==(const KindRenderData&) const = default;
};

// A kind that keeps only the base record; a kind's own keys follow it. A "v" written by earlier
// builds is ignored on reading.
template <LayerType TYPE>
class KindLayer : public BaseLayer {
public:
    static constexpr LayerType TYPE_VALUE = TYPE;
    using RenderData = KindRenderData<TYPE>;
    explicit KindLayer(GUID id) : BaseLayer(std::move(id)) {}
    [[nodiscard]] LayerType type() const override { return TYPE; }
    void encode(json::Value& object) const override { encodeKind(object); }
    Status decode(const json::Value& object) override { return decodeKind(object); }

protected:
    void encodeKind(json::Value& object) const;
    Status decodeKind(const json::Value& object);
};

}  // namespace pemlark
