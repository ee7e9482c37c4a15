#pragma once
// The editable properties of mesh effects, for the mesh tool's undoable edits: the control points
// (all of them, or one), the triangle indices and the triangles cut away.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace pemlark {

struct MeshEffectProperties {
    using Triangles = std::unordered_set<MeshEffect::MeshTriangle, MeshEffect::MeshTriangleHash>;
    LayerProperty<MeshEffect, std::vector<Float2>> controlPoints;
    LayerProperty<MeshEffect, std::vector<uint16_t>> indices;
    LayerProperty<MeshEffect, Triangles> deletedTriangles;
};

// Registered on first use.
[[nodiscard]] const MeshEffectProperties& meshEffectProperties();

}  // namespace pemlark
