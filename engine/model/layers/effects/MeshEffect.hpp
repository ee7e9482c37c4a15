#pragma once
// The effect that deforms its target by a triangle mesh.
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/effects/RenderEffectLayer.hpp"
#include "engine/render/CompositeNodes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
        // The three indices in ascending order, as every triangle is held.
        static MeshTriangle sorted(uint16_t a, uint16_t b, uint16_t c);
        bool operator==(const MeshTriangle&) const = default;
        [[nodiscard]] size_t hash() const {
            return (static_cast<size_t>(i) << 32) ^ (static_cast<size_t>(j) << 16) ^ static_cast<size_t>(k);
        }
    };
    struct MeshTriangleHash {
        size_t operator()(const MeshTriangle& t) const { return t.hash(); }
    };

    // No points, named by "layer.mesh".
    explicit MeshEffect(GUID id);
    // The mesh of the control points at the local frame (keyframed points moved), its triangles
    // those of the indices whose points exist.
    void update(LayerUpdateContext& context) override;
    // "c" on the timeline: the points ("c", k), each of x and y.
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsOrGroupsIn(const KeyframeChannel& channel) const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    // "cp" the points, "i" the indices, "dT" the deleted triangles packed 8 bits an index, and
    // "dTw" those with an index of 256 or more as [i, j, k].
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;
    // Index channels "cx" and "cy" of a control point; none for an index outside the points.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // With more than 2 vertices the mesh's content bounds (times the scale), else the input.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    [[nodiscard]] std::optional<Float2> inputPoint(Float2 point, const Rect& input,
                                                   const EffectOutputBoundsQueryContext& context) const override;
    // The input drawn through the mesh's triangles; the input itself below 3 vertices or indices.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    // A pixel layer drawn through the mesh in its own composite, undeformed below 3 vertices or
    // indices; false for other kinds and a pixel layer without a texture.
    [[nodiscard]] bool renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides) const override;
    // Moves the vertices with the bones (their uv stay).
    void updateSkinning(LayerUpdateContext& context, const SkinningData& skinning, const BaseLayer& layer) const override;
    // The triangles of the indices, sorted, without the deleted ones.
    [[nodiscard]] std::unordered_set<MeshTriangle, MeshTriangleHash> currentTriangles() const;
    // The three points of every deleted triangle that has the vertex among them.
    void collectDeletedTriangleVertices(uint16_t vertex, std::unordered_set<uint16_t>& into) const;

    std::vector<Float2> controlPoints;  // in the target layer's space
    std::vector<uint16_t> indices;      // three per triangle
    std::unordered_set<MeshTriangle, MeshTriangleHash> deletedTriangles;  // kept for the mesh tool
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::MeshEffect::MeshTriangle> {
    size_t operator()(const pemlark::MeshEffect::MeshTriangle& t) const { return t.hash(); }
};
