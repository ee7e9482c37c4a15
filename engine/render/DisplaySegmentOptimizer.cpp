/*
 * Turns a render graph of nested segments and groups into a flat list of nodes to be run in order.
 * linearizeRenderGraph() cuts out the outer segments and gives each to an Optimizer, which keeps a
 * stack of targets being filled. It scans the top target's nodes, folds or flattens simple groups
 * and opens a temporary target for the others, whose finished output is placed ahead of the
 * composite that uses it. Neighbouring vector nodes are then merged and mask markers replaced by
 * real passes. A nested segment gets an Optimizer of its own.
 */
#include "engine/render/DisplaySegmentOptimizer.hpp"

#include "engine/gpu/Geometry.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace pemlark {

namespace {

// One target being filled: the segment's own (the root) or a group's temporary target.
struct GroupContext {
    bool isRoot = false;
    std::shared_ptr<const IRenderTarget> target;
    std::shared_ptr<SizedFutureTextureHandle> futureHandle;
    // The finished output of this target, its switches included. Nodes leave remaining from the
    // front as emit() consumes them.
    std::vector<AnyRenderNode> result;
    std::vector<AnyRenderNode> remaining;
    // True until the first emit() has created the temporary target, so that it is created and
    // cleared once.
    bool needsTempRenderTarget = false;
    // The action for the next switch to this target. After the first switch it becomes load, since
    // coming back from a nested group must keep what was drawn before.
    gpu::LoadAction nextLoadAction = gpu::LoadAction::dontCare;
    // The group that fills this target, none for the root. It is stamped on the target switches,
    // where expandMasks() reads it to know which of them to redirect.
    std::optional<uint64_t> groupId;
};

// One mask between its beginDefiningMask and endMasking markers. expandMasks() holds these on a
// stack, the innermost last.
struct MaskContext {
    std::shared_ptr<FutureRenderTarget> renderTarget;  // the target to return to
    std::shared_ptr<SizedFutureTextureHandle> maskTexture;
    bool maskVisible = false;
    bool invertMask = false;
    std::optional<uint64_t> targetGroupId;
    size_t maskedStart = 0;  // where the masked content starts in the output
};

// A future handle for a target's texture: a future handle itself, a concrete one wrapped in a
// new future handle bound to it.
std::shared_ptr<UnsizedFutureTextureHandle> futureOf(const AnyTextureHandle& handle) {
    // A handle that holds no future must hold a concrete texture handle, because that one is
    // dereferenced below without a check.
    if (const auto* future = handle.unsizedFutureTextureHandle()) return *future;
    auto wrapped = std::make_shared<UnsizedFutureTextureHandle>();
    wrapped->initialize(*handle.textureHandle());
    return wrapped;
}

// The pointer aliases an empty shared_ptr: it points at the geometry but owns nothing, so dropping
// the last copy deletes nothing.
std::shared_ptr<const Geometry<CompositeVertex>> fullTargetQuad() {
    // The shared geometry lives for the process.
    return std::shared_ptr<const Geometry<CompositeVertex>>(std::shared_ptr<void>(), &GeometryLib::fullscreenQuad());
}

// False for an empty group as well, which lets emit() pass such a group through instead of
// stopping at it.
bool hasChildren(const AnyRenderNode& node) {
    const auto* group = node.tryAs<CompositeGroupNode>();
    return group && !group->children.empty();
}

// A composite that lays its texture over what is beneath by source-over and reads nothing else of
// the target.
bool isPlainComposite(const CompositeNode& c) {
    return c.blendMode == BlendMode::normal && !c.linearBlend && !c.alphaLock && !c.dualBrushComposite;
}

// Whether the node draws the same straight onto a target as into a cleared target of its own that
// is then laid over by source-over at full opacity: what a group of blend mode normal, alone on a
// target of its own, would make of it. A node of another blend mode, or one that replaces or reads
// the target (blits, overlays, brush stamps, alpha lock), tells the two apart.
bool drawsAsItsOwnImage(const AnyRenderNode& node) {
    // Opacity is not tested because it does not tell the two apart. Colour c at 0.5 in a cleared
    // target is 0.5c with alpha 0.5, and laying that over d gives 0.5c + 0.5d, just as a direct
    // draw does. Types not listed count as different, so their group keeps its own target.
    switch (node.type()) {
        case RenderNodeType::composite: return isPlainComposite(node.as<CompositeNode>());
        case RenderNodeType::compositeAndMakeReusable: {
            const auto& c = node.as<CompositeAndMakeReusableNode>();
            return c.blendMode == BlendMode::normal && !c.linearBlend && !c.alphaLock && !c.dualBrushComposite;
        }
        case RenderNodeType::batchedComposite: return node.as<BatchedCompositeNode>().blendMode == BlendMode::normal;
        case RenderNodeType::compositeGroup: {
            const auto& g = node.as<CompositeGroupNode>();
            return g.blendMode == BlendMode::normal && !g.linearBlend && !g.alphaLock && !g.dualBrushComposite;
        }
        case RenderNodeType::text:
        case RenderNodeType::shape:
        case RenderNodeType::combinedVector: {
            const VectorNode* v = vectorNodeView(node);
            return v && v->blendMode == BlendMode::normal;
        }
        case RenderNodeType::gpuVector: return node.as<GPUVectorNode>().blendMode == BlendMode::normal;
        case RenderNodeType::video: return true;  // drawn as a plain composite of its frame
        default: return false;
    }
}

// Flattens one segment. An instance serves a single run(), since its group map, counters and flags
// are not reset.
class Optimizer {
public:
    Optimizer(std::shared_ptr<const IRenderTarget> target, Int2 targetSize, TexturePixelFormat pixelFormat)
        : mTarget(std::move(target)), mTargetSize(targetSize), mPixelFormat(pixelFormat) {}

    OptimizationResult run(std::span<const AnyRenderNode> nodes, std::shared_ptr<SizedFutureTextureHandle> futureRoot,
                           bool futureRootNeedsTemp);

private:
    // What run() does after a rule: scanOn goes on with the node at i, emit stops the scan and
    // writes out nodes, and restart leaves this target for the one just pushed on the stack.
    enum class Next { scanOn, emit, restart };

    Next groupRules(GroupContext& t, size_t& i);
    Next nestedSegment(GroupContext& t, size_t& i);
    void emit(GroupContext& t);
    void noteKind(RenderNodeType type);
    std::vector<AnyRenderNode> expandMasks(std::vector<AnyRenderNode> nodes);
    static std::vector<AnyRenderNode> combineVectors(std::vector<AnyRenderNode> nodes);

    std::shared_ptr<const IRenderTarget> mTarget;
    Int2 mTargetSize;
    TexturePixelFormat mPixelFormat;
    std::vector<std::shared_ptr<GroupContext>> mStack;
    // Group id to the context of its temporary target. Entries stay after the context leaves the
    // stack, and finding one is how groupRules() knows that the group has been drawn, so different
    // groups in a segment need different ids.
    std::unordered_map<uint64_t, std::shared_ptr<GroupContext>> mContexts;
    OptimizationStats mStats;
    // The switches back to the root target, which mask expansion treats as the root's own group.
    std::unordered_set<const RenderNode*> mRootSwitches;
    // Set when a node of the kind is met. The first two decide whether the mask and vector passes
    // run at all, the third is only reported to the caller.
    bool mMasks = false, mCpuVectors = false, mGpuVectors = false;
};

void Optimizer::noteKind(RenderNodeType type) {
    if (type == RenderNodeType::beginDefiningMask) mMasks = true;
    if (isVectorType(type)) mCpuVectors = true;
    if (type == RenderNodeType::gpuVector) mGpuVectors = true;
}

OptimizationResult Optimizer::run(std::span<const AnyRenderNode> nodes,
                                  std::shared_ptr<SizedFutureTextureHandle> futureRoot, bool futureRootNeedsTemp) {
    auto root = std::make_shared<GroupContext>();
    root->isRoot = true;
    if (futureRoot) {
        // The handle is copied into the target here, before the next statement moves it away.
        root->target = std::make_shared<FutureRenderTarget>(futureRoot, mTarget->targetLoadAction(), mTarget->targetScissorRect());
        root->futureHandle = std::move(futureRoot);
        root->needsTempRenderTarget = futureRootNeedsTemp;
    } else {
        root->target = mTarget;
    }
    root->remaining.assign(nodes.begin(), nodes.end());
    root->nextLoadAction = mTarget->targetLoadAction();
    mStack.push_back(root);

    while (!mStack.empty()) {
        // A copy of the pointer, because groupRules() may push onto mStack and reallocate it while
        // this context is in use.
        const std::shared_ptr<GroupContext> t = mStack.back();
        if (t->remaining.empty()) {
            mStack.pop_back();
            continue;
        }
        // Each pass scans from the front, as earlier indices no longer hold. Take a, G, b, where G
        // needs its own target: the first pass pushes G's context and restarts, G's children are
        // emitted and its context popped, and the second pass finds G in mContexts. The output is
        // G's nodes, the switch to this target, a, the composite of G, then b.
        Next next = Next::scanOn;
        for (size_t i = 0; i < t->remaining.size() && next == Next::scanOn;) {
            const RenderNodeType type = t->remaining[i].type();
            if (type == RenderNodeType::compositeGroup) {
                next = groupRules(*t, i);
                continue;
            }
            if (type == RenderNodeType::beginDisplaySegment) {
                next = nestedSegment(*t, i);
                continue;
            }
            noteKind(type);
            ++i;
        }
        if (next == Next::restart) continue;
        emit(*t);
    }

    std::vector<AnyRenderNode> result = std::move(root->result);
    // Both passes work on the finished list, where target switches already stand between the nodes
    // of different targets.
    if (mCpuVectors) result = combineVectors(std::move(result));
    if (mMasks) result = expandMasks(std::move(result));

    OptimizationResult out;
    out.nodes = std::move(result);
    out.stats = mStats;
    out.stats.finalNodeCount = static_cast<int64_t>(out.nodes.size());
    out.containsGPUVectorNodes = mGpuVectors;
    return out;
}

Optimizer::Next Optimizer::groupRules(GroupContext& t, size_t& i) {
    // A copy, since the rules below overwrite or erase the element it comes from.
    const CompositeGroupNode g = t.remaining[i].as<CompositeGroupNode>();

    // A: the only child takes the group's effect, where the group as one image over what is
    // beneath cannot differ from the child drawn straight there.
    if (g.children.size() == 1 && g.optimizable && !g.alphaLock && !g.dualBrushComposite) {
        const AnyRenderNode& c = g.children.front();
        std::optional<AnyRenderNode> replacement;
        // The group adds nothing of its own, so the child can stand in unchanged. If the child
        // does not qualify, replacement stays empty, the folds below are not tried, and the group
        // goes on to get its own target.
        if (g.opacity == 1 && g.blendMode == BlendMode::normal && !g.tint && !g.grainTexture && !g.linearBlend) {
            if (drawsAsItsOwnImage(c)) replacement = c;
        } else if (const auto* shape = c.tryAs<VectorShapeNode>();
                   shape && shape->blendMode == BlendMode::normal && !g.grainTexture && !g.linearBlend) {
            VectorShapeNode folded = *shape;
            // The opacities multiply: a shape at 0.5 in a group at 0.5 is drawn at 0.25. The
            // group's blend mode can overwrite the shape's because the shape's is known to be
            // normal.
            folded.opacity = shape->opacity * g.opacity;
            folded.blendMode = g.blendMode;
            if (g.tint) folded.tint = g.tint;
            replacement = AnyRenderNode(std::move(folded));
        } else if (const auto* composite = c.tryAs<CompositeNode>();
                   composite && isPlainComposite(*composite) && !(composite->grainTexture && g.grainTexture)) {
            // isPlainComposite() has ruled out a blend mode or linear blend on the child, so the
            // group's values overwrite nothing. A node has room for one grain texture, which is
            // why the fold is refused when both carry one.
            CompositeNode folded = *composite;
            folded.opacity = composite->opacity * g.opacity;
            folded.blendMode = g.blendMode;
            folded.linearBlend = g.linearBlend;
            // The group's tint wins over the child's, as it would when applied to the finished
            // image.
            if (g.tint) folded.tint = g.tint;
            if (g.grainTexture) {
                folded.grainTexture = g.grainTexture;
                folded.grainUniforms = g.grainUniforms;
                folded.grainBlendMode = g.grainBlendMode;
            }
            replacement = AnyRenderNode(std::move(folded));
        }
        if (replacement) {
            const bool isGroup = replacement->type() == RenderNodeType::compositeGroup;
            t.remaining[i] = std::move(*replacement);
            ++mStats.optimizedGroupsCount;
            // A child that is itself a group must pass through the rules too, so i stays on it.
            // With groups nested one in another, a level can go on each turn of the scan.
            if (!isGroup) ++i;
            return Next::scanOn;
        }
    }

    // B: flatten a group that only passes its children through.
    if (g.children.size() >= 2 && g.optimizable && g.opacity == 1 && g.blendMode == BlendMode::normal &&
        !g.alphaLock && !g.dualBrushComposite && !g.linearBlend && !g.tint && !g.grainTexture) {
        // Source-over of premultiplied colour is associative, so children of normal blend mode
        // drawn one after another match their joint image laid over at full opacity. Only
        // composites and GPU vectors are accepted; one child of another type, such as text, keeps
        // the group whole.
        bool plain = true;
        for (const AnyRenderNode& child : g.children) {
            if (const auto* c = child.tryAs<CompositeNode>()) {
                plain = c->blendMode == BlendMode::normal && !c->linearBlend && !c->alphaLock && !c->dualBrushComposite;
            } else if (const auto* v = child.tryAs<GPUVectorNode>()) {
                plain = v->blendMode == BlendMode::normal;
            } else {
                plain = false;
            }
            if (!plain) break;
        }
        if (plain) {
            t.remaining.erase(t.remaining.begin() + static_cast<std::ptrdiff_t>(i));
            // The children take the group's place in their order. i is not advanced, so the scan
            // meets them next.
            t.remaining.insert(t.remaining.begin() + static_cast<std::ptrdiff_t>(i), g.children.begin(), g.children.end());
            ++mStats.optimizedGroupsCount;
            return Next::scanOn;
        }
    }

    // C: the group's target is drawn; composite it.
    if (auto found = mContexts.find(g.id); found != mContexts.end()) {
        const GroupContext& r = *found->second;
        // The group's own switches and draws go out first. emit(), which run() calls next, then
        // writes the switch back to this target, so the composite lands here and not on the
        // group's texture.
        t.result.insert(t.result.end(), r.result.begin(), r.result.end());
        CompositeAndMakeReusableNode composite(r.target->textureHandle());
        composite.blendMode = g.selectionIdRendering ? BlendMode::normal : g.blendMode;
        // Selection ids must not be mixed with what is beneath, so the opacity becomes all or
        // nothing: 0.3 gives 1, and 0 stays 0. The min caps a value above 1.
        composite.opacity = g.selectionIdRendering ? std::min(1.0f, std::ceil(g.opacity)) : g.opacity;
        composite.linearBlend = g.linearBlend;
        composite.alphaLock = g.alphaLock;
        composite.dualBrushComposite = g.dualBrushComposite;
        composite.tint = g.tint;
        composite.selectionIdRendering = g.selectionIdRendering;
        composite.grainTexture = g.grainTexture;
        composite.grainUniforms = g.grainUniforms;
        composite.grainBlendMode = g.grainBlendMode;
        composite.scissorRect = r.target->targetScissorRect();
        t.remaining[i] = std::move(composite);
        return Next::emit;
    }

    // D: draw the children into a temporary target of the segment's size, limited to the area
    // they can touch. Only that area is cleared (by the clear node that opens it) and read.
    if (!g.children.empty()) {
        const IntRect screen{0, 0, mTargetSize.x, mTargetSize.y};
        // Without a known box the whole target is taken. With a box at (40, 40) of size 30 × 30
        // and a segment scissor of 50 × 100 at the origin, the area is (40, 40) of size 10 × 30.
        IntRect area = g.getSafeAABB(screen).value_or(screen);
        if (const auto scissor = mTarget->targetScissorRect()) area = area.intersect(*scissor);
        auto handle = std::make_shared<SizedFutureTextureHandle>(mTargetSize, mPixelFormat);
        auto context = std::make_shared<GroupContext>();
        context->target = std::make_shared<FutureRenderTarget>(handle, gpu::LoadAction::dontCare, area);
        context->futureHandle = std::move(handle);
        context->remaining = g.children;
        context->needsTempRenderTarget = true;
        context->nextLoadAction = gpu::LoadAction::dontCare;
        context->groupId = g.id;
        // Registered before it is drawn. That is sound because restart makes run() finish the new
        // context at the top of the stack before it scans this target again and reaches rule C.
        mContexts[g.id] = context;
        mStack.push_back(std::move(context));
        ++mStats.unoptimizedGroupsCount;
        return Next::restart;
    }

    // E: an empty group stays and draws nothing.
    ++mStats.optimizedGroupsCount;
    ++i;
    return Next::scanOn;
}

Optimizer::Next Optimizer::nestedSegment(GroupContext& t, size_t& i) {
    // Finds the matching end by counting depth. For begin, begin, end, end with i at 0, depth goes
    // to 2 at index 1, back to 1 at index 2, and the loop stops at j = 3.
    size_t j = i + 1;
    for (int depth = 1; j < t.remaining.size(); ++j) {
        const RenderNodeType type = t.remaining[j].type();
        if (type == RenderNodeType::beginDisplaySegment) ++depth;
        if (type == RenderNodeType::endDisplaySegment && depth-- == 1) break;
    }
    if (j >= t.remaining.size()) {
        // A segment without its end cannot come from linearisation: it is dropped, its nodes
        // kept in place.
        t.remaining.erase(t.remaining.begin() + static_cast<std::ptrdiff_t>(i));
        return Next::scanOn;
    }
    const BeginDisplaySegmentNode& b = t.remaining[i].as<BeginDisplaySegmentNode>();
    if (i + 1 < j) {
        const std::span<const AnyRenderNode> inner(t.remaining.data() + i + 1, j - i - 1);
        // The inner segment is flattened at once and its output appended before emit() runs. Its
        // target is therefore complete before this target's waiting nodes, even those that stand
        // ahead of the segment.
        Optimizer nested(b.target, b.targetSize, b.pixelFormat);
        OptimizationResult sub = nested.run(inner, b.futureTargetTexture, b.futureTargetNeedsInitialization);
        // The inner run has already expanded its masks, but its vector nodes can still merge with
        // neighbours here, so the flags must learn of them.
        for (const AnyRenderNode& node : sub.nodes) noteKind(node.type());
        t.result.insert(t.result.end(), sub.nodes.begin(), sub.nodes.end());
        // The final node count is not added, because run() takes it from the length of the
        // finished list.
        mStats.optimizedGroupsCount += sub.stats.optimizedGroupsCount;
        mStats.unoptimizedGroupsCount += sub.stats.unoptimizedGroupsCount;
        mStats.numberOfTemporaryRenderTargets += sub.stats.numberOfTemporaryRenderTargets;
        mStats.numberOfTemporaryRenderTargetsForMasking += sub.stats.numberOfTemporaryRenderTargetsForMasking;
    } else if (b.futureTargetNeedsInitialization && b.futureTargetTexture) {
        // An empty segment draws nothing, yet its texture may still be read by others, so it is
        // created, bound and cleared.
        t.result.push_back(CreateTempTargetNode(b.futureTargetTexture));
        t.result.push_back(SetRenderTargetNode(b.target->textureHandle(), gpu::LoadAction::dontCare, std::nullopt));
        t.result.push_back(ClearNode());
    }
    // Tells emit() to skip from the begin marker to its end. The index is at least 1, since j
    // starts at i + 1, and emit() stops at a segment with a smaller one.
    t.remaining[i].mutableAs<BeginDisplaySegmentNode>().indexOfEndSegmentNode = static_cast<int64_t>(j);
    return Next::emit;
}

// Moves nodes from the front of remaining to result, up to the first that still needs a rule: a
// group with children or an unmatched segment. It may run past the node that ended the scan, which
// is why it notes masks and GPU vectors itself.
void Optimizer::emit(GroupContext& t) {
    int64_t consumed = -1;  // the last index consumed
    for (size_t i = 0; i < t.remaining.size(); ++i) {
        if (static_cast<int64_t>(i) <= consumed) continue;
        const AnyRenderNode& node = t.remaining[i];
        const RenderNodeType type = node.type();
        if (type == RenderNodeType::beginDefiningMask) mMasks = true;
        if (type == RenderNodeType::gpuVector) mGpuVectors = true;
        if (hasChildren(node)) break;
        // Each emit opens with a switch, because other targets may have been bound since this one
        // was last written. A temporary target is created before the switch and cleared after it.
        if (i == 0) {
            bool clear = false;
            if (t.needsTempRenderTarget && t.futureHandle) {
                ++mStats.numberOfTemporaryRenderTargets;
                t.result.push_back(CreateTempTargetNode(t.futureHandle));
                t.needsTempRenderTarget = false;
                clear = true;
            }
            auto target = std::make_shared<FutureRenderTarget>(futureOf(t.target->textureHandle()), t.nextLoadAction,
                                                               t.target->targetScissorRect());
            SetRenderTargetNode set(std::move(target), t.nextLoadAction);
            set.compositeGroupId = t.groupId;
            t.result.push_back(std::move(set));
            // Recorded once the node is in result, by the address of the node object.
            // expandMasks() compares the same address, so moving nodes between lists must leave
            // that object in place.
            if (t.isRoot) mRootSwitches.insert(&t.result.back().node());
            t.nextLoadAction = gpu::LoadAction::load;
            if (clear) t.result.push_back(ClearNode());
        }
        if (type == RenderNodeType::beginDisplaySegment) {
            const int64_t end = node.as<BeginDisplaySegmentNode>().indexOfEndSegmentNode;
            if (end < 1) break;
            consumed = end;
            continue;
        }
        t.result.push_back(node);
        consumed = static_cast<int64_t>(i);
    }
    if (consumed >= 0) {
        // Consumed nodes include a skipped segment's inside and its end marker. The unconsumed
        // rest moves to the front, where the next scan starts.
        const size_t count = std::min(t.remaining.size(), static_cast<size_t>(consumed + 1));
        t.remaining.erase(t.remaining.begin(), t.remaining.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // An emptied context is popped by the main loop.
}

// A vector node that draws into the current target as is: it can share one rasterisation with
// its neighbours. Shapes keep their own texture (their clear colour covers it).
bool isCombinable(const AnyRenderNode& node) {
    if (node.type() == RenderNodeType::shape) return false;
    const VectorNode* v = vectorNodeView(node);
    return v && v->opacity == 1 && v->blendMode == BlendMode::normal && !v->outTarget && v->composite && !v->tint &&
           !v->selectionIdRendering;
}

std::vector<AnyRenderNode> Optimizer::combineVectors(std::vector<AnyRenderNode> nodes) {
    std::vector<AnyRenderNode> out;
    out.reserve(nodes.size());
    std::vector<AnyRenderNode> pending;
    // Closes the current run of vector nodes. A single node goes out as it was, and two or more
    // become one combined node in their drawing order.
    const auto flush = [&] {
        if (pending.size() == 1) {
            out.push_back(std::move(pending.front()));
        } else if (pending.size() > 1) {
            CombinedVectorNode combined;
            for (const AnyRenderNode& node : pending) {
                // A combined node (from a nested segment) gives its elements: elements are drawn
                // as text or shape only.
                if (const auto* inner = node.tryAs<CombinedVectorNode>()) {
                    combined.nodes.insert(combined.nodes.end(), inner->nodes.begin(), inner->nodes.end());
                } else {
                    // The aliasing pointer shares ownership of the whole render node while
                    // pointing at its vector part, so the element outlives the pending list.
                    combined.nodes.push_back(std::shared_ptr<const VectorNode>(node.shared(), vectorNodeView(node)));
                }
            }
            out.emplace_back(std::move(combined));
        }
        pending.clear();
    };
    // Only direct neighbours merge. A target switch or mask marker is not combinable and flushes
    // the run, so vectors of different targets stay apart.
    for (AnyRenderNode& node : nodes) {
        if (isCombinable(node)) {
            pending.push_back(std::move(node));
        } else {
            flush();
            out.push_back(std::move(node));
        }
    }
    flush();
    return out;
}

std::vector<AnyRenderNode> Optimizer::expandMasks(std::vector<AnyRenderNode> nodes) {
    // Group ids start at 1: 0 stands for the root target, so that a mask defined on the root
    // keeps its content when a nested group or segment switches targets while it is defined.
    constexpr uint64_t ROOT_GROUP = 0;
    std::vector<AnyRenderNode> out;
    out.reserve(nodes.size());
    std::vector<MaskContext> masks;
    // Group id to the mask being defined in that group. While an entry exists, a switch back to
    // the group's target must lead to the mask instead.
    std::unordered_map<uint64_t, std::shared_ptr<SizedFutureTextureHandle>> redirect;
    std::optional<uint64_t> currentGroup;
    for (AnyRenderNode& node : nodes) {
        switch (node.type()) {
        case RenderNodeType::setRenderTarget: {
            const auto& set = node.as<SetRenderTargetNode>();
            // A nested segment's switch to its own root is not in mRootSwitches and has no group
            // id, so currentGroup becomes empty and the switch passes through unredirected.
            currentGroup = mRootSwitches.contains(&node.node()) ? std::optional(ROOT_GROUP) : set.compositeGroupId;
            const auto found = currentGroup ? redirect.find(*currentGroup) : redirect.end();
            if (found != redirect.end()) {
                // Loads instead of clearing, because the mask may already hold content drawn
                // before the detour to another target.
                out.push_back(SetRenderTargetNode(
                    std::make_shared<FutureRenderTarget>(found->second, gpu::LoadAction::load), gpu::LoadAction::load));
            } else {
                out.push_back(std::move(node));
            }
            break;
        }
        case RenderNodeType::beginDefiningMask: {
            const auto& begin = node.as<BeginDefiningMaskNode>();
            auto saved = std::make_shared<FutureRenderTarget>();
            // Asks for the target bound at this point in the list. It must come before the switch
            // to the mask, since beginMasking returns to it through saved.
            out.push_back(GetRenderTargetNode(saved));
            auto mask = std::make_shared<SizedFutureTextureHandle>(mTargetSize, mPixelFormat);
            masks.push_back({saved, mask, begin.showMask, begin.inverted, currentGroup});
            if (currentGroup) redirect[*currentGroup] = mask;
            out.push_back(CreateTempTargetNode(mask));
            out.push_back(SetRenderTargetNode(std::static_pointer_cast<UnsizedFutureTextureHandle>(mask),
                                              gpu::LoadAction::clear, std::nullopt));
            out.push_back(ClearNode());
            ++mStats.numberOfTemporaryRenderTargets;
            ++mStats.numberOfTemporaryRenderTargetsForMasking;
            break;
        }
        case RenderNodeType::beginMasking: {
            // A marker without an open definition is dropped.
            if (masks.empty()) break;
            const MaskContext& k = masks.back();
            out.push_back(SetRenderTargetNode(k.renderTarget, gpu::LoadAction::load));
            // The definition is over, so later switches to this group reach its real target again.
            if (k.targetGroupId) redirect.erase(*k.targetGroupId);
            // Taken after the switch but before a visible mask is drawn, so that composite would
            // count as masked content.
            masks.back().maskedStart = out.size();
            if (k.maskVisible) {
                CompositeNode composite(fullTargetQuad(), AffineTransform::identity, AnyTextureHandle(
                                            std::static_pointer_cast<UnsizedFutureTextureHandle>(k.maskTexture)));
                composite.blendMode = BlendMode::ignoreAlpha;
                composite.textureFiltering = TextureFilteringMode::nearest;
                out.push_back(std::move(composite));
            }
            break;
        }
        case RenderNodeType::endMasking: {
            if (masks.empty()) break;
            const MaskContext& k = masks.back();
            // Copied out because k refers to the stack entry that is popped below.
            auto mask = std::static_pointer_cast<UnsizedFutureTextureHandle>(k.maskTexture);
            AlphaMaskNode alphaMask(AnyTextureHandle(mask), k.invertMask);
            // Content that is one blit over the whole target: the mask pass reads its texture
            // in place of the target's copy of it.
            const IntRect whole{0, 0, mTargetSize.x, mTargetSize.y};
            // With maskedStart at 7, a list of 8 nodes holds exactly one masked node. If that is a
            // full-target blit, it is removed and its texture handed to the mask pass, which saves
            // a draw. A visible mask rules this out, as it lies on the target too.
            if (out.size() == k.maskedStart + 1 && !k.maskVisible)
                if (const auto* blit = out.back().tryAs<CompositeBlitNode>(); blit && blit->rect == whole) {
                    alphaMask.source = blit->texture;
                    alphaMask.sourceRect = blit->rect;
                    alphaMask.bounds = node.as<EndMaskingNode>().bounds;
                    out.pop_back();
                }
            out.push_back(std::move(alphaMask));
            out.push_back(ReleaseTempTargetNode(mask));
            masks.pop_back();
            break;
        }
        default: out.push_back(std::move(node)); break;
        }
    }
    return out;
}

}  // namespace

// Appends to into and keeps what is there. Nodes outside segments are copied as they are, and the
// result tells whether GPU vector nodes were met on either path.
bool linearizeRenderGraph(const RenderGraph& graph, std::vector<AnyRenderNode>& into) {
    bool gpuVectors = false;
    int64_t depth = 0;
    size_t start = 0;
    const std::vector<AnyRenderNode>& nodes = graph.nodes;
    for (size_t index = 0; index < nodes.size(); ++index) {
        const RenderNodeType type = nodes[index].type();
        if (type == RenderNodeType::beginDisplaySegment) {
            // Only the outermost segment is cut out here. Inner begin and end markers stay in the
            // span, always paired, for the Optimizer to resolve.
            if (depth == 0) start = index + 1;
            ++depth;
        } else if (type == RenderNodeType::endDisplaySegment) {
            if (depth == 1) {
                if (start < index) {
                    // start is one past the begin marker, so start - 1 is the marker itself. A
                    // segment with nothing between its markers adds no nodes.
                    const auto& begin = nodes[start - 1].as<BeginDisplaySegmentNode>();
                    // There is no future root, so the segment's own target is used and the final
                    // argument has no effect.
                    OptimizationResult result =
                        optimizeDisplaySegment(std::span<const AnyRenderNode>(nodes.data() + start, index - start),
                                               begin.target, begin.targetSize, begin.pixelFormat, nullptr, true);
                    gpuVectors = gpuVectors || result.containsGPUVectorNodes;
                    into.insert(into.end(), std::make_move_iterator(result.nodes.begin()),
                                std::make_move_iterator(result.nodes.end()));
                }
                depth = 0;
            } else if (depth > 1) {
                --depth;
            }
            // An end outside every segment closes nothing and is dropped.
        } else if (depth == 0) {
            gpuVectors = gpuVectors || type == RenderNodeType::gpuVector;
            into.push_back(nodes[index]);
        }
    }
    return gpuVectors;
}

OptimizationResult optimizeDisplaySegment(std::span<const AnyRenderNode> nodes,
                                          std::shared_ptr<const IRenderTarget> target, Int2 targetSize,
                                          TexturePixelFormat pixelFormat,
                                          std::shared_ptr<SizedFutureTextureHandle> futureRootTargetHandle,
                                          bool futureRootTargetNeedTempTarget) {
    Optimizer optimizer(std::move(target), targetSize, pixelFormat);
    return optimizer.run(nodes, std::move(futureRootTargetHandle), futureRootTargetNeedTempTarget);
}

}  // namespace pemlark
