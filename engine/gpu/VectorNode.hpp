#pragma once
// The render nodes whose drawing is made on the CPU into a shape texture's memory. The texture
// pool keeps a drawn texture's node as its context cache key and hands the texture out again, with
// the drawing, to a request whose key is an equal node. The renderer's CPU-drawn nodes implement
// it.
#include <memory>

namespace pemlark {

class VectorNode {
public:
    virtual ~VectorNode() = default;
    // True only for a node of the same kind whose drawing properties are all equal.
    [[nodiscard]] virtual bool isEqual(const VectorNode& other) const = 0;
};

// How a node travels as a context cache key (inside a std::any).
using VectorNodeKey = std::shared_ptr<const VectorNode>;

}  // namespace pemlark
