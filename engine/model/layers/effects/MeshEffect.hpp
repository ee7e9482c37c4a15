#pragma once
// The effect that deforms its target by a triangle mesh.
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/effects/RenderEffectLayer.hpp"
#include "engine/render/CompositeNodes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace pemlark {

template <>
struct KindRenderData<LayerType::meshEffect> {
    MeshData mesh;
};

class MeshEffect final : public RenderEffectLayer<LayerType::meshEffect> {
public:
    // The vertex indices of one triangle.
    struct MeshTriangle {
        uint16_t i = 0;
        uint16_t j = 0;
        uint16_t k = 0;
        bool operator==(const MeshTriangle&) const = default;
        [[nodiscard]] size_t hash() const {
            return (static_cast<size_t>(i) << 32) ^ (static_cast<size_t>(j) << 16) ^ static_cast<size_t>(k);
        }
    };
    struct MeshTriangleHash {
        size_t operator()(const MeshTriangle& t) const { return t.hash(); }
    };

    explicit MeshEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    // Index channels "cx" and "cy" of a control point; none for an index outside the points.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // With more than 2 vertices the mesh's content bounds (times the scale), else the input.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;

    std::vector<Float2> controlPoints;  // in the target layer's space
    std::vector<uint16_t> indices;      // three per triangle
    std::unordered_set<MeshTriangle, MeshTriangleHash> deletedTriangles;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::MeshEffect::MeshTriangle> {
    size_t operator()(const pemlark::MeshEffect::MeshTriangle& t) const { return t.hash(); }
};
