// Copy-on-write of shared pixel textures on a real project: which owner a copy remembers, the GPU
// copy, its record in the history, undo re-sharing and redo copying anew, the brush sub-tool
// around the switch, and a shared texture that cannot be loaded.
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

namespace pemlark {
namespace {

using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;
using test::LayerImage;

class CopyOnWriteTest : public test::PixelTextureFixture {
protected:
    const LayerImage image = filled(IntRect{1, 2, 4, 3}, [](Int2 p) { return paintColour(p, 7); });

    // A layer whose texture the owners share with it, in this order after it.
    std::shared_ptr<PixelLayer> sharedLayer(const std::vector<Owner>& others) {
        auto layer = pixelLayer("painted", image);
        // An owner is only a type and an id, so "duplicate" needs no layer in the clip to share
        // the texture. The layer's own ownership is named as the source each time.
        for (const Owner& o : others) resources().addSharedOwner(*textureOf(*layer), layer->owner(), o);
        return layer;
    }
    // Looks the owner up directly, so it also works for owners that are not layers, such as the
    // clipboard or the history; no entry gives nullopt.
    [[nodiscard]] std::optional<SharedTexture> textureOfOwner(const Owner& o) const {
        return resources().sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
            const auto it = map.find(o);
            return it == map.end() ? std::nullopt : std::optional(it->second);
        });
    }
    // Gives null both for an empty history and when the last step ends in another kind of action.
    [[nodiscard]] std::shared_ptr<CopyOnWriteAction> lastRecord() const {
        if (history().undoStack().empty()) return nullptr;
        return std::dynamic_pointer_cast<CopyOnWriteAction>(history().undoStack().back().actions.back());
    }
};

// The choice goes by type before order: with the clipboard listed ahead of a pixel layer, the
// layer is still remembered. With no other pixel layer, the history owner is taken here. A layer
// that is alone with its texture is not copied, and its action stays without a previous owner.
TEST_F(CopyOnWriteTest, ACopyRemembersAnotherPixelLayerFirstElseAnyOtherOwner) {
    const Owner clipboard{OwnerType::clipboard, GUID("clipboard copy")};
    const Owner otherLayer{OwnerType::layer, GUID("duplicate")};
    const Owner historyOwner{OwnerType::history, GUID("painted##token")};
    const Owner video{OwnerType::video, GUID("video")};
    struct Case {
        const char* label;
        std::vector<Owner> others;
        std::optional<Owner> previous;  // none: no copy at all
    };
    const Case cases[] = {
        {"alone", {}, std::nullopt},
        {"a pixel layer after the clipboard", {clipboard, otherLayer}, otherLayer},
        {"only the clipboard", {clipboard}, clipboard},
        {"the history and a video", {historyOwner, video}, historyOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = sharedLayer(c.others);
        const SharedTexture before = *textureOf(*layer);
        const size_t steps = history().undoStack().size();

        auto action = std::make_shared<CopyOnWriteAction>(layer->id());
        EXPECT_EQ(copyOnWriteIfShared(ed(), action, true), c.previous.has_value());
        EXPECT_EQ(action->previousSharedOwner, c.previous);
        const SharedTexture after = *textureOf(*layer);
        if (!c.previous) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(history().undoStack().size(), steps) << "nothing is recorded";
        } else {
            ASSERT_EQ(history().undoStack().size(), steps + 1);
            EXPECT_EQ(lastRecord(), action);
            EXPECT_NE(after.id(), before.id());
            EXPECT_EQ(after.contentArea, before.contentArea);
            EXPECT_EQ(after.texture.size(), before.texture.size());
            EXPECT_EQ(after.texture.pixelFormat(), before.texture.pixelFormat());
            EXPECT_TRUE(resources().isUniquelyOwned(after));
            EXPECT_EQ(imageOf(layer->id()), image) << "the copy holds the shared pixels";
            for (const Owner& o : c.others) EXPECT_EQ(textureOfOwner(o), before) << "the others keep sharing";
        }
        // Every case uses the id "painted" and some share owners, so owners and layer have to go
        // before the next case can start afresh.
        for (const Owner& o : c.others) resources().removeSharedOwner(o);
        resources().removeSharedOwner(layer->owner());
        clip().layers.remove(layer->id());
    }
    expectNoCaptureLeft();
}

TEST_F(CopyOnWriteTest, UndoSharesThePreviousTextureAgainAndEachRedoCopiesAnew) {
    const Owner duplicate{OwnerType::layer, GUID("duplicate")};
    auto layer = sharedLayer({duplicate});
    const SharedTexture shared = *textureOf(*layer);
    auto action = std::make_shared<CopyOnWriteAction>(layer->id());
    ASSERT_TRUE(copyOnWriteIfShared(ed(), action, true));
    const SharedTexture firstCopy = *textureOf(*layer);

    pemlark::undo(ed());
    EXPECT_EQ(textureOf(*layer), shared);
    EXPECT_FALSE(resources().getOwnersPerSharedTexture().contains(firstCopy.id())) << "the copy is left unowned";
    EXPECT_EQ(resources().sharedTextureOwners.at(shared.id()).size(), 2u);

    for (int redo = 0; redo < 2; ++redo) {
        SCOPED_TRACE(redo);
        // Cleared so that the check below proves that redo chose the owner itself, and did not
        // just find the value left by the first copy.
        action->previousSharedOwner.reset();
        pemlark::redo(ed());
        const SharedTexture copy = *textureOf(*layer);
        EXPECT_NE(copy.id(), shared.id());
        EXPECT_NE(copy.id(), firstCopy.id()) << "a redo makes a new copy";
        EXPECT_EQ(action->previousSharedOwner, duplicate) << "and chooses the owner again";
        EXPECT_EQ(imageOf(layer->id()), image);
        pemlark::undo(ed());
        EXPECT_EQ(textureOf(*layer), shared);
    }
    expectNoCaptureLeft();
}

TEST_F(CopyOnWriteTest, UndoChangesNothingOnceThePreviousOwnerHasNoTexture) {
    const Owner clipboard{OwnerType::clipboard, GUID("clipboard copy")};
    auto layer = sharedLayer({clipboard});
    auto action = std::make_shared<CopyOnWriteAction>(layer->id());
    // Without a record there is no step for the editor's undo to take, so the test calls
    // undoCopyOnWrite itself.
    ASSERT_TRUE(copyOnWriteIfShared(ed(), action, false));
    EXPECT_TRUE(history().undoStack().empty()) << "without undo nothing is recorded";
    const SharedTexture copy = *textureOf(*layer);
    resources().removeSharedOwner(clipboard);

    // Undo finds the texture to go back to through the remembered owner. That owner is gone from
    // the map, so the layer keeps its copy, and the same action comes back.
    EXPECT_EQ(undoCopyOnWrite(ed(), action), action);
    EXPECT_EQ(textureOf(*layer), copy);
}

// The undo swaps the layer's texture, so a tool whose sub-tool holds that layer is ended and
// started once. Holding the previous owner's layer counts too, as its texture becomes shared
// again. In an inactive editor the tool is neither ended nor started, and the editor stays
// inactive.
TEST_F(CopyOnWriteTest, UndoEndsAndRestartsTheActiveToolWhenTheSubToolHoldsEitherLayer) {
    const Owner duplicate{OwnerType::layer, GUID("duplicate")};
    auto tool = std::make_shared<test::CountingTool>();
    ed().setTool(tool);
    ed().setSelectedTool(ToolType::text);
    // The counts below mean something only if this very tool is the active one.
    ASSERT_EQ(ed().activeTool(), tool);
    auto subTool = std::make_shared<test::HoldingSubTool>(ed(), [this](const GUID& id) { return imageOf(id); });
    setPixelLayerEditDelegate(ed(), subTool);
    struct Case {
        const char* label;
        std::optional<GUID> holding;
        bool active;
        int restarts;
    };
    const Case cases[] = {
        {"holding the layer", GUID("painted"), true, 1},
        {"holding the previous owner's layer", GUID("duplicate"), true, 1},
        {"holding another layer", GUID("elsewhere"), true, 0},
        {"holding the layer of an inactive editor", GUID("painted"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = sharedLayer({duplicate});
        const SharedTexture shared = *textureOf(*layer);
        auto action = std::make_shared<CopyOnWriteAction>(layer->id());
        ASSERT_TRUE(copyOnWriteIfShared(ed(), action, false));
        ed().setActive(c.active);
        subTool->holding = c.holding;
        // Read after the copy and after setActive, either of which might itself start or end the
        // tool, so the differences belong to the undo alone.
        const int starts = tool->starts, ends = tool->ends;

        undoCopyOnWrite(ed(), action);
        EXPECT_EQ(textureOf(*layer), shared);
        EXPECT_EQ(tool->ends - ends, c.restarts);
        EXPECT_EQ(tool->starts - starts, c.restarts);
        EXPECT_EQ(ed().active(), c.active);
        // The restart must be complete when the undo returns, with no change of the active state
        // still under way.
        EXPECT_FALSE(isChangingActiveState(ed()));

        subTool->holding.reset();
        ed().setActive(true);
        resources().removeSharedOwner(duplicate);
        resources().removeSharedOwner(layer->owner());
        clip().layers.remove(layer->id());
    }
}

TEST_F(CopyOnWriteTest, ASharedTextureThatCannotBeLoadedIsCopiedAsClearedPixels) {
    // Named by the layer and the clipboard but never made: no memory, no file.
    const SharedTexture lost{TextureHandle(GUID("lost texture"), {5, 3}, TexturePixelFormat::bgra8), IntRect{2, 2, 5, 3}};
    // No image is given, so the layer starts without pixels of its own and can take the lost
    // texture.
    auto layer = pixelLayer("painted");
    resources().addSharedOwner(lost, std::nullopt, layer->owner());
    // The second owner is what makes the texture shared; with the layer alone no copy would be
    // made.
    resources().addSharedOwner(lost, layer->owner(), Owner{OwnerType::clipboard, GUID("clipboard copy")});

    ASSERT_TRUE(copyOnWriteIfShared(ed(), std::make_shared<CopyOnWriteAction>(layer->id()), true));
    const SharedTexture copy = *textureOf(*layer);
    // Size, format and content area come with the shared texture's own description, which is known
    // even though the pixels are not.
    EXPECT_EQ(copy.texture.size(), lost.texture.size());
    EXPECT_EQ(copy.texture.pixelFormat(), lost.texture.pixelFormat());
    EXPECT_EQ(copy.contentArea, lost.contentArea);
    // 5 by 3 gives 15 pixels, all zero: the loss leaves cleared pixels rather than a failed copy.
    EXPECT_EQ(pixelsOf(copy.texture), std::vector<uint32_t>(15, 0));
    made.insert(copy.id());
    expectNoCaptureLeft();
}

}  // namespace
}  // namespace pemlark
