// A drawing broken up into animation layers on a real project: where the new layers go, what
// they take over from their content layers, the frames they cover, and one undo bringing back
// the clip as it was stored.
#include "tests/editor/DrawingCommandsTestSupport.hpp"

#include "engine/editor/commands/Conversion.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark {
namespace {

// Breaks a drawing filled with content layers into timeline rows and checks the result against a
// snapshot of the clip. SetUp builds three filler rows and, on top of them, the source row, whose
// middle drawing over frames 4 to 9 is the target. The clip tests fill the target first, take
// stored() next and convert last, so that undo or a refusal can be compared with exactly that
// state. The last test skips the clip and applies the configuration step to free-standing layers.
class DrawingConversionTest : public test::DrawingCommandsFixture {
protected:
    void SetUp() override {
        DrawingCommandsFixture::SetUp();
        (void)timeline("a", {{1, 2}});
        (void)timeline("b", {{1, 2}});
        (void)timeline("c", {{1, 2}});
        source = timeline("src", {{1, 3}, {4, 9}, {10, 12}});
        // Drawing ids are made from the row's name and the start frame, so src.4 is the one over 4
        // to 9. The lookup goes through the clip and has to follow the call that builds the row.
        target = drawing("src.4");
    }
    // Searches the order afresh on each call. A source missing from the order gives the order's
    // size, which makes a following layerAt() throw from at(). A higher index lies further up the
    // timeline, so index + 1 is the row directly above the source.
    [[nodiscard]] size_t sourceIndex() const {
        const auto& order = clip().data.animationLayerOrder;
        return size_t(std::find(order.begin(), order.end(), source->id()) - order.begin());
    }
    [[nodiscard]] std::shared_ptr<BaseLayer> layerAt(size_t index) const {
        return clip().layers[clip().data.animationLayerOrder.at(index)];
    }

    // Shared ownership keeps both objects usable after the clip lets go of them: the first test
    // still reads target->id() once the conversion has removed that drawing.
    std::shared_ptr<StandardAnimationLayer> source;
    std::shared_ptr<AnimationDrawing> target;
};

TEST_F(DrawingConversionTest, EachContentLayerGetsALayerAboveTheSourceOverTheDrawingsFrames) {
    auto a = addSquare(clip(), *target, "A", Rect{{0, 0}, {2, 2}});
    auto b = addSquare(clip(), *target, "B", Rect{{0, 0}, {2, 2}});
    a->name = "Arms";
    // These values differ from the defaults that the content is expected to have afterwards, so
    // the checks can tell a value that moved to the new row from one that was lost or left behind.
    a->visible = false;
    a->locked = true;
    a->maskingData.clipping = true;
    a->fillReference = true;
    a->blendMode = BlendMode::multiply;
    b->name = "";
    auto blur = std::make_shared<GaussianBlurEffect>(GUID("blur"));
    // The effect link has two ends, the target id in the blur and the id list in its layer. Both
    // have to pass to the new row, or the blur would name a layer that no longer lists it.
    blur->effectTargetId = b->id();
    clip().layers.add(blur);
    b->effects = std::vector{blur->id()};
    // Taken before the conversion and still valid after it, because the new rows go in above the
    // source and leave its own index alone.
    const size_t s = sourceIndex();
    editor().editor()->setActive(true);
    const auto before = stored();
    const size_t stepsBefore = steps();

    convertDrawingToAnimationLayers(editor(), target->id());

    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey,
              std::optional<std::string>("action.convert_drawing_to_animation_layers"));
    EXPECT_TRUE(editor().editor()->active());
    // The new row for A ends up locked and hidden, yet the permission to edit such layers
    // regardless must read false once the call returns.
    EXPECT_FALSE(allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor().editor()));
    EXPECT_EQ(state().selectedAnimationLayer, source->id());
    EXPECT_FALSE(clip().getDrawing(target->id()));
    EXPECT_EQ(ranges(*source), (test::Ranges{{1, 3}, {10, 12}})) << "the later drawing keeps its frames";
    const size_t count = before.data.animationLayerOrder.size();
    ASSERT_EQ(clip().data.animationLayerOrder.size(), count + 2);
    const auto fromA = std::dynamic_pointer_cast<StandardAnimationLayer>(layerAt(s + 1));
    const auto fromB = std::dynamic_pointer_cast<StandardAnimationLayer>(layerAt(s + 2));
    ASSERT_TRUE(fromA && fromB);
    for (const auto& [layer, content] : {std::pair{fromA, a}, std::pair{fromB, b}}) {
        ASSERT_EQ(layer->drawings.size(), 1u);
        const auto d = clip().getDrawing(layer->drawings[0]);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->layerId, layer->id());
        EXPECT_EQ(std::pair(d->start, d->end), std::pair(int64_t(4), int64_t(9)));
        // The content layer keeps its id and only changes its drawing, so it is moved and not
        // copied.
        EXPECT_EQ(d->layers, std::vector{content->id()});
        EXPECT_EQ(content->drawingId, d->id());
        // What the row took over is reset on the content. Otherwise A's multiply, for example,
        // would apply once in the drawing and again on the row.
        EXPECT_TRUE(content->visible);
        EXPECT_FALSE(content->locked);
        EXPECT_EQ(content->maskingData, LayerMaskingData{});
        EXPECT_FALSE(content->fillReference);
        EXPECT_EQ(content->blendMode, BlendMode::normal);
        EXPECT_FALSE(layer->keyframes);
    }
    EXPECT_EQ(fromA->name, "Arms");
    EXPECT_FALSE(fromA->visible);
    EXPECT_TRUE(fromA->locked);
    EXPECT_TRUE(fromA->maskingData.clipping);
    EXPECT_TRUE(fromA->fillReference);
    EXPECT_EQ(fromA->blendMode, BlendMode::multiply);
    EXPECT_FALSE(fromB->name.empty()) << "an empty name gets the default naming";
    EXPECT_EQ(fromB->blendMode, BlendMode::normal);
    EXPECT_EQ(fromB->effects, std::optional(std::vector{blur->id()}));
    EXPECT_FALSE(b->effects);
    EXPECT_EQ(blur->effectTargetId, fromB->id());

    undo();
    EXPECT_EQ(stored(), before);
    // Read through the test's own pointer, which shows that undo restored this very object and did
    // not put another in its place.
    EXPECT_EQ(a->blendMode, BlendMode::multiply);
    redo();
    EXPECT_EQ(clip().data.animationLayerOrder.size(), count + 2);
    EXPECT_EQ(a->blendMode, BlendMode::normal);
    undo();
    EXPECT_EQ(stored(), before);
}

TEST_F(DrawingConversionTest, AContentGroupBecomesATimelineGroupOfItsChildren) {
    auto g = std::make_shared<GroupLayer>(GUID("G"));
    g->name = "Body";
    g->collapsed = true;
    g->loopMode = LoopMode::boomerang;
    g->endFrame = 7;
    g->transform.position = {3, 4};
    target->add(*g);
    clip().layers.add(g);
    std::vector<GUID> children;
    for (const char* id : {"c0", "c1"}) {
        auto p = std::make_shared<PathLayer>(GUID(id));
        p->name = id;
        p->drawingId = target->id();
        // The children are tied to the group by hand in both directions, parentGroupId upwards and
        // children downwards. The target's own list holds just the group.
        p->parentGroupId = g->id();
        g->children.push_back(p->id());
        clip().layers.add(p);
        children.push_back(p->id());
    }
    ASSERT_TRUE(target->containsMultipleDrawingLayers(clip())) << "one group with children is enough";
    const auto before = stored();

    convertDrawingToAnimationLayers(editor(), target->id());

    EXPECT_FALSE(clip().layers[g->id()]);
    // The order grows by one and not by three, since the two child rows are reached through the
    // new group's children.
    ASSERT_EQ(clip().data.animationLayerOrder.size(), before.data.animationLayerOrder.size() + 1);
    const auto group = std::dynamic_pointer_cast<GroupLayer>(layerAt(sourceIndex() + 1));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "Body");
    EXPECT_TRUE(group->collapsed);
    EXPECT_EQ(group->loopMode, std::optional(LoopMode::boomerang));
    EXPECT_EQ(group->endFrame, std::optional<int64_t>(7));
    EXPECT_EQ(group->transform, g->transform);
    ASSERT_EQ(group->children.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto row = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[group->children[i]]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->name, children[i].text());
        EXPECT_EQ(row->blendMode, BlendMode::normal) << "a path's normal blend";
        const auto d = clip().getDrawing(row->drawings.at(0));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->layers, std::vector{children[i]});
        EXPECT_FALSE(clip().layers[children[i]]->parentGroupId);
    }
    undo();
    EXPECT_EQ(stored(), before);
}

TEST_F(DrawingConversionTest, DrawingsThatCannotOrMayNotBeConvertedStayAsTheyAre) {
    struct Case {
        const char* name;
        std::function<void()> build;
    };
    // The cases share one clip, so each starts by emptying the target and unlocking the source.
    // Content from earlier cases stays in the clip, which does no harm because the snapshot is
    // taken anew after each build.
    const std::vector<Case> cases = {
        {"one layer", [this] { (void)addSquare(clip(), *target, "only"); }},
        {"one empty group",
         [this] {
             auto g = std::make_shared<GroupLayer>(GUID("empty"));
             target->add(*g);
             clip().layers.add(g);
         }},
        {"locked source",
         [this] {
             (void)addSquare(clip(), *target, "x");
             (void)addSquare(clip(), *target, "y");
             // Two squares would be enough to convert, which leaves the lock as the reason for the
             // refusal.
             source->locked = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->layers.clear();
        source->locked = false;
        c.build();
        const auto before = stored();
        const size_t stepsBefore = steps();
        convertDrawingToAnimationLayers(editor(), target->id());
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(steps(), stepsBefore);
    }
}

TEST_F(DrawingConversionTest, TheStepsCopyWhatPassesToTheNewLayer) {
    auto content = std::make_shared<PathLayer>(GUID("p"));
    content->name = "p";
    // Empty but present keyframes, so the check on the row can tell keyframes left with the
    // content from keyframes handed over.
    content->keyframes = KeyframeData{};
    content->blendMode = BlendMode::screen;
    auto drawing = std::make_shared<AnimationDrawing>(GUID("d"), std::nullopt, 1, 2);
    StandardAnimationLayer row(GUID("row"));
    // The configuration is a function applied to the new row. It writes to both sides: the row
    // lists the drawing, and the drawing's layerId becomes the row's id.
    convertedDrawingLayerConfiguration(content, drawing)(row);
    EXPECT_EQ(row.name, "p");
    EXPECT_FALSE(row.keyframes);
    EXPECT_EQ(row.blendMode, BlendMode::screen);
    EXPECT_EQ(row.drawings, std::vector{drawing->id()});
    EXPECT_EQ(drawing->layerId, row.id());

    // A kind without a blend mode leaves the new layer's passthrough.
    auto placeholder = std::make_shared<PlaceholderLayer>(GUID("ph"));
    StandardAnimationLayer other(GUID("other"));
    convertedDrawingLayerConfiguration(placeholder, drawing)(other);
    EXPECT_EQ(other.blendMode, BlendMode::passthrough);

    blendModeEditSetter(*content, BlendMode::multiply);
    EXPECT_EQ(content->blendMode, BlendMode::multiply);
}

}  // namespace
}  // namespace pemlark
