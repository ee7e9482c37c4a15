// The stored forms of the perspective, warp and mesh effects: the base record, then their own
// keys, each only where it holds more than its default; no version key. A key of the wrong type
// fails the layer.
#include "engine/core/StoredForm.hpp"
#include "engine/model/layers/LayerKinds.hpp"

#include "platform/json/Codec.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace pemlark {
namespace {

constexpr std::array<std::string_view, 4> CORNER_KEYS{"c0", "c1", "c2", "c3"};
constexpr size_t GRID_POINTS = 16;

json::Value pointsJson(const std::vector<Float2>& points) {
    json::Value a = json::Value::array();
    for (const Float2 p : points) a.push(p.toJson());
    return a;
}

// A deleted triangle in the 8-bit packing: i + 256·j + 65536·k.
uint64_t packTriangle(const MeshEffect::MeshTriangle& t) {
    return uint64_t(t.i) | uint64_t(t.j) << 8 | uint64_t(t.k) << 16;
}

}  // namespace

void PerspectiveEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    for (int64_t i = 0; i < 4; ++i) {
        const Float2 corner = perspective[i];
        if (corner.x != 0 || corner.y != 0) o.set(CORNER_KEYS[size_t(i)], corner.toJson());
    }
}

Status PerspectiveEffect::decode(const json::Value& o) {
    perspective = {};
    for (int64_t i = 0; i < 4; ++i) PEMLARK_TRY(stored::readIfPresent(o, CORNER_KEYS[size_t(i)], perspective[i]));
    return BaseLayer::decode(o);
}

void WarpEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    if (warp.width != 4) o.set("w", json::Value(warp.width));
    if (warp.height != 4) o.set("h", json::Value(warp.height));
    if (std::any_of(warp.offsets.begin(), warp.offsets.end(), [](Float2 p) { return p.x != 0 || p.y != 0; }))
        o.set("o", pointsJson(warp.offsets));
    if (std::any_of(warp.zOffsets.begin(), warp.zOffsets.end(), [](float z) { return z != 0; })) {
        json::Value z = json::Value::array(), custom = json::Value::array();
        for (const float v : warp.zOffsets) z.push(json::Value(v));
        for (const bool v : warp.hasCustomZOffset) custom.push(json::Value(v));
        o.set("z", std::move(z));
        o.set("cZ", std::move(custom));
    }
}

Status WarpEffect::decode(const json::Value& o) {
    // The grid is always 4 × 4: a stored size is checked and then ignored, arrays of another
    // length fall back to the defaults.
    int64_t size = 4;
    PEMLARK_TRY(stored::readIfPresent(o, "w", size));
    PEMLARK_TRY(stored::readIfPresent(o, "h", size));
    std::vector<Float2> offsets;
    std::vector<float> depths;
    std::vector<bool> custom;
    PEMLARK_TRY(stored::readIfPresent(o, "o", offsets));
    PEMLARK_TRY(stored::readIfPresent(o, "z", depths));
    PEMLARK_TRY(stored::readIfPresent(o, "cZ", custom));
    warp = WarpTransformOffsets::identityGrid(4, 4);
    warp.zOffsets.assign(GRID_POINTS, 0);
    warp.hasCustomZOffset.assign(GRID_POINTS, false);
    if (offsets.size() == GRID_POINTS) warp.offsets = std::move(offsets);
    if (depths.size() == GRID_POINTS) warp.zOffsets = std::move(depths);
    if (custom.size() == GRID_POINTS) warp.hasCustomZOffset = std::move(custom);
    return BaseLayer::decode(o);
}

void MeshEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    if (!controlPoints.empty()) o.set("cp", pointsJson(controlPoints));
    if (!indices.empty()) {
        json::Value a = json::Value::array();
        for (const uint16_t i : indices) a.push(json::Value(int64_t(i)));
        o.set("i", std::move(a));
    }
    if (deletedTriangles.empty()) return;
    // Sorted, so that an unchanged mesh writes the same record. Triangles with an index past
    // 8 bits do not fit "dT" and are kept whole under "dTw".
    std::vector<MeshTriangle> sorted(deletedTriangles.begin(), deletedTriangles.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const MeshTriangle& a, const MeshTriangle& b) { return std::tie(a.i, a.j, a.k) < std::tie(b.i, b.j, b.k); });
    json::Value narrow = json::Value::array(), wide = json::Value::array();
    for (const MeshTriangle& t : sorted) {
        if (t.k < 256) {
            narrow.push(json::Value(packTriangle(t)));
        } else {
            json::Value triple = json::Value::array();
            for (const uint16_t v : {t.i, t.j, t.k}) triple.push(json::Value(int64_t(v)));
            wide.push(std::move(triple));
        }
    }
    if (narrow.size() > 0) o.set("dT", std::move(narrow));
    if (wide.size() > 0) o.set("dTw", std::move(wide));
}

Status MeshEffect::decode(const json::Value& o) {
    controlPoints.clear();
    indices.clear();
    deletedTriangles.clear();
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "cp", controlPoints));
    PEMLARK_TRY(stored::readIfPresent(o, "i", indices));
    std::vector<uint64_t> packed;
    PEMLARK_TRY(stored::readIfPresent(o, "dT", packed));
    for (const uint64_t v : packed)
        deletedTriangles.insert(MeshTriangle::sorted(uint16_t(v & 0xff), uint16_t(v >> 8 & 0xff), uint16_t(v >> 16 & 0xff)));
    std::vector<std::vector<uint16_t>> wide;
    PEMLARK_TRY(stored::readIfPresent(o, "dTw", wide));
    for (const std::vector<uint16_t>& t : wide) {
        if (t.size() != 3) return Error::invalid("mesh effect: \"dTw\" holds a triangle without three indices");
        deletedTriangles.insert(MeshTriangle::sorted(t[0], t[1], t[2]));
    }
    return {};
}

}  // namespace pemlark
