#pragma once
// The handle of a video clip of the project (resource type 9): its id, stored as {"v": 1, "id": …}.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pemlark {

class VideoClip;

class VideoClipHandle final : public TypedResourceHandle<VideoClip, ResourceType::videoClip> {
public:
    static constexpr int64_t CURRENT_VERSION = 1;

    explicit VideoClipHandle(GUID id) : mId(std::move(id)) {}

    [[nodiscard]] const GUID& id() const override { return mId; }

    bool operator==(const VideoClipHandle& other) const { return mId == other.mId; }
    // The type first, then the id's text.
    [[nodiscard]] size_t hash() const;

    // {"v": 1, "id": …}.
    [[nodiscard]] json::Value toJson() const;
    static Result<VideoClipHandle> fromJson(const json::Value& value);

private:
    GUID mId;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::VideoClipHandle> {
    size_t operator()(const pemlark::VideoClipHandle& h) const { return h.hash(); }
};
