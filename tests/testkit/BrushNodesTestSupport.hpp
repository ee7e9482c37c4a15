#pragma once
// Render nodes a brush records, as short lines a table of cases can list: one line per node,
// group children indented by two spaces, textures named by the test ("stroke", "surface",
// "atlas" …; "saved" for the target a get node recorded, "?" for one the test did not name).
//   get | set <texture> <load> | release <texture> | clear | atlas <shape> | brush <marks> on <atlas>
//   wet mix <surface> <previous> | blit <source> | shape | composite <texture> <blend> | alpha mask
//   group <blend> | begin segment | end segment | outline <shape>
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/BrushNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/ToolPassNodes.hpp"
#include "engine/render/VectorNodes.hpp"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pemlark::brush_test {

struct TextureNames {
    std::unordered_map<GUID, std::string> names;

    void name(const TextureHandle& texture, std::string n) { names[texture.id()] = std::move(n); }
    void name(const std::optional<TextureHandle>& texture, std::string n) {
        if (texture) name(*texture, std::move(n));
    }
    [[nodiscard]] std::string of(const GUID& id) const {
        const auto found = names.find(id);
        return found == names.end() ? "?" : found->second;
    }
    [[nodiscard]] std::string of(const AnyTextureHandle& texture) const {
        if (const TextureHandle* h = texture.textureHandle()) return of(h->id());
        const auto& future = *texture.unsizedFutureTextureHandle();
        if (const std::optional<TextureHandle> resolved = future->resolvedHandle()) return of(resolved->id());
        return "saved";
    }
};

inline std::string loadName(gpu::LoadAction load) {
    switch (load) {
    case gpu::LoadAction::dontCare: return "dontCare";
    case gpu::LoadAction::load: return "load";
    case gpu::LoadAction::clear: return "clear";
    }
    return "?";
}

// "normal", "multiply", "erase" …: the last part of the blend mode's localisation key.
inline std::string blendName(BlendMode mode) {
    if (mode == BlendMode::invertedNormal) return "invertedNormal";
    const std::string key(localizationKey(mode));
    return key.empty() ? "raw " + std::to_string(int(mode)) : key.substr(key.rfind('.') + 1);
}

inline void describeBrushNodes(const std::vector<AnyRenderNode>& nodes, const TextureNames& names,
                               std::vector<std::string>& out, const std::string& indent = "") {
    for (const AnyRenderNode& node : nodes) {
        std::string line;
        if (node.tryAs<GetRenderTargetNode>()) {
            line = "get";
        } else if (const auto* set = node.tryAs<SetRenderTargetNode>()) {
            line = "set " + names.of(set->texture()) + " " + loadName(set->loadAction);
        } else if (const auto* release = node.tryAs<ReleaseResourceNode>()) {
            line = "release " + names.of(release->resource->id());
        } else if (node.tryAs<ClearNode>()) {
            line = "clear";
        } else if (const auto* atlas = node.tryAs<BrushAtlasCompositeNode>()) {
            line = "atlas " + names.of(atlas->brushTexture.id());
        } else if (const auto* brush = node.tryAs<BrushNode>()) {
            line = "brush " + std::to_string(brush->marks.size()) + " on " + names.of(brush->shapeTexture.id());
        } else if (const auto* wet = node.tryAs<WetMixNode>()) {
            line = "wet mix " + names.of(wet->surface) + " " + names.of(wet->prevColorTexture.id());
        } else if (const auto* blit = node.tryAs<BlitNode>()) {
            line = "blit " + names.of(blit->source);
        } else if (node.tryAs<VectorShapeNode>()) {
            line = "shape";
        } else if (const auto* composite = node.tryAs<CompositeNode>()) {
            line = "composite " + names.of(composite->texture) + " " + blendName(composite->blendMode);
        } else if (node.tryAs<AlphaMaskNode>()) {
            line = "alpha mask";
        } else if (const auto* group = node.tryAs<CompositeGroupNode>()) {
            out.push_back(indent + "group " + blendName(group->blendMode));
            describeBrushNodes(group->children, names, out, indent + "  ");
            continue;
        } else if (node.tryAs<BeginDisplaySegmentNode>()) {
            line = "begin segment";
        } else if (node.tryAs<EndDisplaySegmentNode>()) {
            line = "end segment";
        } else if (const auto* outline = node.tryAs<BrushCursorOutlineNode>()) {
            line = "outline " + names.of(outline->shapeTexture.id());
        } else {
            line = std::string(toString(node.type()));
        }
        out.push_back(indent + line);
    }
}

inline std::vector<std::string> describeBrushNodes(const std::vector<AnyRenderNode>& nodes, const TextureNames& names) {
    std::vector<std::string> out;
    describeBrushNodes(nodes, names, out);
    return out;
}

// Every node of the list and of the groups in it, depth first, with the group itself first.
inline void forEachBrushNode(const std::vector<AnyRenderNode>& nodes, const std::function<void(const AnyRenderNode&)>& f) {
    for (const AnyRenderNode& node : nodes) {
        f(node);
        if (const auto* group = node.tryAs<CompositeGroupNode>()) forEachBrushNode(group->children, f);
    }
}

// The nodes of one kind, depth first.
template <class N>
std::vector<const N*> brushNodesOf(const std::vector<AnyRenderNode>& nodes) {
    std::vector<const N*> out;
    forEachBrushNode(nodes, [&](const AnyRenderNode& node) {
        if (const N* n = node.tryAs<N>()) out.push_back(n);
    });
    return out;
}

}  // namespace pemlark::brush_test
