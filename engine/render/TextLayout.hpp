#pragma once
// Lays a text descriptor out into lines: the font captured through the resource manager at the
// descriptor's size (at least 0.01), word-wrapped at the break width, tracked, aligned, with the
// block, outline-padded and visual bounds. Stateless; any thread.
#include "engine/render/TextDescriptor.hpp"

namespace pemlark {

class ResourceManager;

class TextLayout {
public:
    TextLayout() = delete;
    [[nodiscard]] static TextLayoutData calculateLayoutData(const TextDescriptor& descriptor, ResourceManager& resources);
};

}  // namespace pemlark
