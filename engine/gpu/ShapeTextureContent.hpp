#pragma once
// What is drawn on the CPU into a shape texture's memory. The texture pool keeps a drawn texture's
// content as its context cache key and hands the texture out again, with the drawing, to a request
// whose key is equal content. The renderer's CPU-drawn vector nodes implement it.
#include <memory>

namespace pemlark {

class ShapeTextureContent {
public:
    virtual ~ShapeTextureContent() = default;
    // True only for content of the same kind that draws the same pixels.
    [[nodiscard]] virtual bool isEqual(const ShapeTextureContent& other) const = 0;
};

// How content travels as a context cache key (inside a std::any).
using VectorNodeKey = std::shared_ptr<const ShapeTextureContent>;

}  // namespace pemlark
