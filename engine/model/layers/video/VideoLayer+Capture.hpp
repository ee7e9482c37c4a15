#pragma once
// The video clip of a video layer's handle, captured for one operation (defined in VideoLayer.cpp).
#include "engine/core/ResourceManager.hpp"
#include "engine/media/VideoClip.hpp"

namespace pemlark {

// The video clip captured until the result goes; an empty value (nothing captured) when the
// manager cannot give the clip (a missing or unreadable record).
[[nodiscard]] ResourceManager::AutoreleasedResource<VideoClip> captureVideoClip(const VideoClipHandle& handle,
                                                                              ResourceManager& resourceManager);

}  // namespace pemlark
