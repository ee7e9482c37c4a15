/*
 * Checks the queue that collects render nodes and the graph made from it. Nodes of different kinds
 * sit in one list, are told apart by a type value and are read back through typed access.
 * Bracketing calls wrap other nodes between one that captures the current render target and one
 * that restores it, linked by a shared future handle. Nothing is rendered here: the tests look
 * only at node order, contents and handle identity.
 */
#include "engine/render/RenderQueue.hpp"

#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

TEST(RenderNodeType, RawValuesAndSets) {
    EXPECT_EQ(renderNodeTypeFromRaw(58), RenderNodeType::stroke);
    EXPECT_EQ(renderNodeTypeFromRaw(0), RenderNodeType::composite);
    // 59 is the first value past the last type. The input is a signed 64-bit number, so -1 has to
    // be rejected, not wrapped into a valid type.
    for (int64_t raw : {59, 255, -1}) EXPECT_FALSE(renderNodeTypeFromRaw(raw)) << raw;
    ASSERT_EQ(allRenderNodeTypes().size(), 59u);
    // Each type's position equals its raw value, so the list runs from 0 to 58 with no gaps or
    // reordering.
    for (size_t i = 0; i < allRenderNodeTypes().size(); ++i) EXPECT_EQ(static_cast<size_t>(allRenderNodeTypes()[i]), i);
    EXPECT_EQ(toString(RenderNodeType::fillToolComposite), "fillToolComposite");

    struct Case { RenderNodeType type; bool composite, vector, clear; };
    // The groups overlap and do not follow the names: text is both composite and vector, gpuVector
    // is composite but not vector, and mixBlit is in none of the three while blit is composite.
    // The clears belong to neither of the other groups.
    const Case cases[] = {
        {RenderNodeType::composite, true, false, false},     {RenderNodeType::batchedComposite, true, false, false},
        {RenderNodeType::gaussianBlur, false, false, false}, {RenderNodeType::mpsBlur, false, false, false},
        {RenderNodeType::text, true, true, false},           {RenderNodeType::combinedVector, true, true, false},
        {RenderNodeType::brushAtlasComposite, true, false, false}, {RenderNodeType::blit, true, false, false},
        {RenderNodeType::clear, false, false, true},         {RenderNodeType::clearColor, false, false, true},
        {RenderNodeType::line, true, false, false},          {RenderNodeType::cameraDarken, true, false, false},
        {RenderNodeType::fillToolComposite, true, false, false}, {RenderNodeType::stroke, false, false, false},
        {RenderNodeType::gpuVector, true, false, false},     {RenderNodeType::mixBlit, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.type));
        EXPECT_EQ(isCompositeType(c.type), c.composite);
        EXPECT_EQ(isVectorType(c.type), c.vector);
        EXPECT_EQ(isPureClearType(c.type), c.clear);
    }
}

TEST(RenderQueue, BracketsShareOneFutureTarget) {
    RenderQueue queue;
    // Even an empty body leaves the capture and restore pair in the queue.
    queue.pushAndRestoreRenderTarget([] {});
    ASSERT_EQ(queue.nodes.size(), 2u);
    const auto& get = queue.nodes[0].as<GetRenderTargetNode>();
    const auto& set = queue.nodes[1].as<SetRenderTargetNode>();
    EXPECT_EQ(get.handle, set.target);
    // Restoring must load, since any other action could lose what was already drawn into the
    // target. The dontCare below belongs to the handle itself, and its texture stays uninitialised
    // because queueing resolves nothing.
    EXPECT_EQ(set.loadAction, gpu::LoadAction::load);
    EXPECT_FALSE(set.compositeGroupId);
    EXPECT_EQ(get.handle->loadAction, gpu::LoadAction::dontCare);
    EXPECT_FALSE(get.handle->texture->isInitialized());
}

// Covers both forms, a callable that pushes nodes and a plain list. Brackets close in reverse
// order: the inner handle captured at index 2 is restored at index 5, the outer one from index 0
// at index 6.
TEST(RenderQueue, NestedBracketsAndLists) {
    RenderQueue queue;
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(ClearNode());
        queue.pushAndRestoreRenderTarget({ClearColorNode({{1, 0, 0}, 1}), ClearNode()});
    });
    const std::vector<RenderNodeType> expected = {
        RenderNodeType::getRenderTarget, RenderNodeType::clear,      RenderNodeType::getRenderTarget,
        RenderNodeType::clearColor,      RenderNodeType::clear,      RenderNodeType::setRenderTarget,
        RenderNodeType::setRenderTarget,
    };
    ASSERT_EQ(queue.nodes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(queue.nodes[i].type(), expected[i]) << i;
    const auto outer = queue.nodes[0].as<GetRenderTargetNode>().handle;
    const auto inner = queue.nodes[2].as<GetRenderTargetNode>().handle;
    EXPECT_NE(outer, inner);
    EXPECT_EQ(queue.nodes[5].as<SetRenderTargetNode>().target, inner);
    EXPECT_EQ(queue.nodes[6].as<SetRenderTargetNode>().target, outer);
}

// Pushing the same node twice stores two nodes, but both point to one future handle, so a texture
// resolved through one is seen through the other.
TEST(RenderQueue, NodesAreValuesAndFuturesAreShared) {
    RenderQueue queue;
    auto handle = std::make_shared<SizedFutureTextureHandle>(Int2{8, 8}, TexturePixelFormat::bgra8);
    const CreateTempTargetNode create(handle);
    queue.push(create);
    queue.push(create);
    ASSERT_EQ(queue.nodes.size(), 2u);
    EXPECT_EQ(queue.nodes[0].as<CreateTempTargetNode>().textureHandle, queue.nodes[1].as<CreateTempTargetNode>().textureHandle);

    // A graph is a copy: changing a node in the queue leaves the graph's node as it was.
    queue.push(ClearColorNode({{0, 1, 0}, 1}));
    const RenderGraph graph = queue.graph();
    queue.nodes[2].mutableAs<ClearColorNode>().color = {{0, 0, 1}, 1};
    EXPECT_EQ(graph.nodes[2].as<ClearColorNode>().color.rgb.g(), 1);
    EXPECT_EQ(queue.nodes[2].as<ClearColorNode>().color.rgb.b(), 1);
    // A mismatched tryAs gives null, whereas as() ends the process, as the death test below shows.
    EXPECT_EQ(queue.nodes[2].tryAs<ClearNode>(), nullptr);

    queue.nodes.clear();
    EXPECT_EQ(graph.nodes.size(), 3u);
}

TEST(RenderQueueDeathTest, ReadingANodeAsAnotherKindEnds) {
    const AnyRenderNode node = ClearNode();
    // EXPECT_DEATH runs the statement in a child process and matches the pattern against its error
    // output, so the test program itself survives.
    EXPECT_DEATH((void)node.as<ClearColorNode>(), "render node of kind clear read as clearColor");
}

TEST(RenderQueue, DebugDump) {
    RenderQueue queue;
    auto temp = std::make_shared<SizedFutureTextureHandle>(Int2{8, 8}, TexturePixelFormat::bgra8);
    queue.push(CreateTempTargetNode(temp));
    // The cast yields another pointer to the same object, so both lines of the dump show the same
    // id.
    queue.push(SetRenderTargetNode(std::static_pointer_cast<UnsizedFutureTextureHandle>(temp), gpu::LoadAction::clear,
                                   std::nullopt));
    queue.push(ClearNode());
    const TextureHandle bound(GUID("B0B0"), {4, 4}, TexturePixelFormat::bgra8);
    queue.push(SetRenderTargetNode(bound, gpu::LoadAction::load, std::nullopt));
    const std::string safeId = temp->id().text();
    // Indent level 1 puts two spaces before each line. A future target is shown by its safe id,
    // generated at run time and therefore spliced into the expected text, while a bound texture is
    // shown by its GUID.
    EXPECT_EQ(describeNodeTypes(queue.nodes, 1), "  createTempTarget: (safeId: " + safeId + "\n" +
                                                     "  setRenderTarget  (safeId. " + safeId + ")\n" +
                                                     "  clear\n" + "  setRenderTarget: B0B0\n");
}

}  // namespace
}  // namespace pemlark
