#pragma once
// The stored forms of a clip: the clip document (version 5; older single-document files also
// carry the drawings under "dr" and the layers under "ly", which are read, never written), the
// clip settings document of AnimationClip::Data, and the clip handle document ("v" 1, "id").
// Decoding records no change marks; a document that carried layers is repaired before it is
// given out.
#include "engine/model/clip/AnimationClip.hpp"
#include "platform/json/Codec.hpp"

#include <memory>
#include <optional>

namespace pemlark {

struct AnimationClipCoding {
    static constexpr int64_t CURRENT_VERSION = 5;
    static constexpr int64_t HANDLE_VERSION = 1;

    // A version above 5 is refused; 0 and below read like version 2.
    static Result<std::shared_ptr<AnimationClip>> decode(const json::Value& value);
    [[nodiscard]] static json::Value encode(const AnimationClip& clip);

    // "cL" only when the clip has a camera layer.
    static Result<AnimationClip::Data> decodeData(const json::Value& value);
    [[nodiscard]] static json::Value encodeData(const AnimationClip::Data& data);

    static Result<AnimationClipHandle> decodeHandle(const json::Value& value);
    [[nodiscard]] static json::Value encodeHandle(const AnimationClipHandle& handle);
};

// Brings the references of a freshly read clip into agreement with the layers and drawings it
// holds: filters the layer order, the hierarchy, group children and drawing lists, clears a
// camera reference that names no camera, restores back references, and drops a group child that
// would close a cycle of groups. drawingsLackLayerIds says whether some drawing has no layerId;
// none lets the repair find out. Logs a warning per group with missing children and per child
// dropped to break a cycle; records no change marks.
void repairMissingChildren(AnimationClip& clip, std::optional<bool> drawingsLackLayerIds);

}  // namespace pemlark

template <>
struct pemlark::json::Codec<pemlark::AnimationClipHandle> {
    static Value encode(const AnimationClipHandle& handle) { return AnimationClipCoding::encodeHandle(handle); }
    static Result<AnimationClipHandle> decode(const Value& value) { return AnimationClipCoding::decodeHandle(value); }
};
