#include "engine/render/VectorNodes.hpp"

namespace pemlark {

const VectorNode* vectorNodeView(const AnyRenderNode& node) {
    if (!isVectorType(node.type())) return nullptr;
    return dynamic_cast<const VectorNode*>(&node.node());
}

bool TextNode::rendersSameContent(const VectorNode& other) const {
    const auto* text = dynamic_cast<const TextNode*>(&other);
    return text && text->textDescriptor == textDescriptor && text->mv == mv;
}

VectorShapeBlendMode VectorShapeNode::shapeBlendMode(size_t i) const {
    return shapeBlendModes && i < shapeBlendModes->size() ? (*shapeBlendModes)[i] : VectorShapeBlendMode::normal;
}

bool VectorShapeNode::rendersSameContent(const VectorNode& other) const {
    const auto* shape = dynamic_cast<const VectorShapeNode*>(&other);
    if (!shape || shape->mv != mv || shape->shapes != shapes || shape->clearColor != clearColor ||
        shape->fillRule != fillRule)
        return false;
    // A missing mode draws as normal, so a missing list equals one of normal modes.
    for (size_t i = 0; i < shapes.size(); ++i)
        if (shape->shapeBlendMode(i) != shapeBlendMode(i)) return false;
    return true;
}

bool CombinedVectorNode::rendersSameContent(const VectorNode& other) const {
    const auto* combined = dynamic_cast<const CombinedVectorNode*>(&other);
    if (!combined || combined->nodes.size() != nodes.size()) return false;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i]->rendersSameContent(*combined->nodes[i])) return false;
    return true;
}

}  // namespace pemlark
