/*
 * Fills the render operation table with the operations for composites, masks and premultiply
 * passes, one slot per node type. Nothing is drawn here. The table shares ownership of each
 * instance, so a pipeline an operation keeps in its fields serves later nodes too.
 */
#include "engine/render/AlphaMaskOperation.hpp"
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/CompositeVariantOperations.hpp"
#include "engine/render/RenderOperation.hpp"

#include <memory>

namespace pemlark {

// The composite operation also holds the slots of the kinds the Renderer never dispatches (groups,
// which display-segment optimisation draws, and the mask markers it rewrites).
void registerCompositeOperations(RenderOperationTable& table) {
    const auto composite = std::make_shared<CompositeOperation>();
    // Returns the slot by reference so that the assignments below write into the table itself.
    const auto slot = [&](RenderNodeType type) -> std::shared_ptr<RenderOperation>& {
        return table[static_cast<size_t>(type)];
    };
    for (const RenderNodeType type : {RenderNodeType::composite, RenderNodeType::compositeGroup,
                                      RenderNodeType::beginDefiningMask, RenderNodeType::beginMasking,
                                      RenderNodeType::endMasking})
        slot(type) = composite;
    slot(RenderNodeType::compositeBlit) = std::make_shared<CompositeBlitOperation>();
    // Handed the same instance as the composite slot, so both use one pipeline cache and a key met
    // by either is not specialised twice.
    slot(RenderNodeType::compositeAndMakeReusable) = std::make_shared<CompositeAndMakeReusableOperation>(composite);
    slot(RenderNodeType::batchedComposite) = std::make_shared<BatchedCompositeOperation>();
    slot(RenderNodeType::clearComposite) = std::make_shared<ClearCompositeOperation>();
    slot(RenderNodeType::premultiply) = std::make_shared<PremultiplyOperation>();
    slot(RenderNodeType::unpremultiply) = std::make_shared<UnpremultiplyOperation>();
    slot(RenderNodeType::alphaMask) = std::make_shared<AlphaMaskOperation>();
}

}  // namespace pemlark
