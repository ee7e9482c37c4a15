// Vector layers split into groups of path layers and groups merged back into one vector layer,
// on a real project: which groups qualify, what the new layer takes over, that nothing shown or
// hidden is lost, the picture staying as it was, and the single undo step.
#include "tests/editor/DrawingCommandsTestSupport.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Conversion.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// Each test builds groups and vector layers by hand in one drawing, runs a conversion through the
// editor, and reads the result back from the clip. The fixture's set-up gives a timeline layer
// with a drawing, selected at a frame inside its span; the helpers then add layers straight to
// that drawing and clip, outside the conversion under test. Layers are found again by id, in the
// drawing's own order or through a group's children, so the checks cover both the new layer's
// contents and its place. The last test compares rendered pixels instead of model values.
class VectorConversionTest : public test::DrawingCommandsFixture {
protected:
    void SetUp() override {
        DrawingCommandsFixture::SetUp();
        layer = timeline("anim", {{1, 6}});
        target = drawing("anim.1");
        selectLayer(editor(), layer->id(), true);
        editor().setCurrentFrame(2);
    }

    // A group at the top of the drawing, placed at (10, 5) with its pivot at (2, 2).
    std::shared_ptr<GroupLayer> group(const std::string& id) {
        auto g = std::make_shared<GroupLayer>(GUID(id));
        g->name = id;
        g->transform.position = {10, 5};
        g->transform.pivot = Float2{2, 2};
        // A layer is held in two places: its id in the drawing, which gives the order, and the
        // object in the clip, which ids are looked up in. Groups land after what the drawing
        // already holds, so the order of the calls in a test is the order of the layers.
        target->add(*g);
        clip().layers.add(g);
        clip().markLayerAsAdded(g->id());
        return g;
    }
    // Adds a layer of any type inside a group. Its id goes into the group's children and not into
    // the drawing's own list, so topOfDrawing() doesn't return it. The drawing and parent ids are
    // set by hand here, since nothing else links the child back.
    template <class L>
    std::shared_ptr<L> child(GroupLayer& g, const std::string& id) {
        auto l = std::make_shared<L>(GUID(id));
        l->drawingId = target->id();
        l->parentGroupId = g.id();
        g.children.push_back(l->id());
        clip().layers.add(l);
        clip().markLayerAsAdded(l->id());
        return l;
    }
    std::shared_ptr<PathLayer> square(GroupLayer& g, const std::string& id, Rect r) {
        auto p = child<PathLayer>(g, id);
        p->path = squareShape(r).path;
        p->fill = Fill::color({0, 0, 1, 1});
        return p;
    }
    [[nodiscard]] std::vector<std::shared_ptr<BaseLayer>> topOfDrawing() const {
        std::vector<std::shared_ptr<BaseLayer>> out;
        // An id whose layer is gone from the clip gives a null entry, so the size of the result
        // counts ids; tests check the pointer before using it.
        for (const GUID& id : target->layers) out.push_back(clip().layers[id]);
        return out;
    }
    // Flattens a path to the positions of its control points, subpath after subpath. Where one
    // subpath ends and the next begins is not kept, nor anything else a control point holds.
    static std::vector<Float2> points(const Path& p) {
        std::vector<Float2> out;
        for (const auto& s : p.subpaths)
            for (const auto& c : s.controlPoints) out.push_back(c.position);
        return out;
    }

    std::shared_ptr<StandardAnimationLayer> layer;
    std::shared_ptr<AnimationDrawing> target;
};

TEST_F(VectorConversionTest, GroupsQualifyOnlyWhenTheirContentFitsOneVectorLayer) {
    struct Case {
        const char* name;
        // Runs once the group has its two children, so children[0] is the path and children[1] the
        // vector layer.
        std::function<void(GroupLayer&)> change;
        bool qualifies;
    };
    const std::vector<Case> cases = {
        {"paths and vectors", [](GroupLayer&) {}, true},
        {"opacity below 1", [](GroupLayer& g) { g.opacity = 0.99f; }, false},
        {"multiply", [](GroupLayer& g) { g.blendMode = BlendMode::multiply; }, false},
        {"normal", [](GroupLayer& g) { g.blendMode = BlendMode::normal; }, true},
        {"clipping", [](GroupLayer& g) { g.maskingData.clipping = true; }, false},
        {"own effects move along", [](GroupLayer& g) { g.effects = std::vector{GUID("fx")}; }, true},
        {"hidden group", [](GroupLayer& g) { g.visible = false; }, true},
        {"hidden child", [this](GroupLayer& g) { clip().layers[g.children[0]]->visible = false; },
         false},
        {"nested group", [this](GroupLayer& g) { (void)child<GroupLayer>(g, g.name + ".g"); },
         false},
        {"text child", [this](GroupLayer& g) { (void)child<TextLayer>(g, g.name + ".t"); }, false},
        {"trimmed path",
         [this](GroupLayer& g) {
             std::static_pointer_cast<PathLayer>(clip().layers[g.children[0]])->endTrim = 0.5f;
         },
         false},
        {"missing child", [](GroupLayer& g) { g.children.push_back(GUID("gone")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All the groups stay in the same clip, and the ids of group and children are built from
        // the case name. Case names must therefore differ from each other.
        auto g = group(std::string("g ") + c.name);
        (void)square(*g, g->name + ".p", {{0, 0}, {4, 4}});
        (void)child<VectorLayer>(*g, g->name + ".v");
        c.change(*g);
        EXPECT_EQ(canConvertToVectorLayer(editor(), *g), c.qualifies);
    }
}

TEST_F(VectorConversionTest, AGroupBecomesOneVectorLayerInItsPlaceAsOneStep) {
    auto below = addSquare(clip(), *target, "below", Rect{{0, 0}, {1, 1}});
    auto g = group("g");
    // Added after the group so that the group sits between two neighbours: a converted layer put
    // at either end would show up as a wrong id at index 0 or 2.
    auto above = addSquare(clip(), *target, "above", Rect{{0, 0}, {1, 1}});
    auto p = square(*g, "p", {{0, 0}, {4, 4}});
    p->strokeWidth = 2;
    p->strokeColor = Fill::color({0, 0, 0, 1});
    p->transform.position = {3, 0};  // no pivot: moved by (3, 0) in the group
    auto v = child<VectorLayer>(*g, "v");
    v->shapes = {squareShape({{1, 1}, {2, 2}})};
    g->blendMode = BlendMode::passthrough;
    g->locked = true;
    auto blur = std::make_shared<GaussianBlurEffect>(GUID("blur"));
    // The link runs both ways, from the effect to its target and from the group's list to the
    // effect. Both ends have to follow the conversion, or the blur would point at a layer that is
    // no longer in the clip.
    blur->effectTargetId = g->id();
    clip().layers.add(blur);
    g->effects = std::vector{blur->id()};
    // Taken after all the set-up, so that undo is compared with the finished group and the step
    // count grows by the conversion alone.
    const auto before = stored();
    const size_t stepsBefore = steps();

    convertToVectorLayer(editor(), *g);

    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.create_vector_layer"));
    // The clip has dropped these layers, but the test's own pointers keep the objects alive, which
    // is why g and p can still be read in the checks below.
    EXPECT_FALSE(clip().layers[g->id()]);
    EXPECT_FALSE(clip().layers[p->id()]);
    EXPECT_FALSE(clip().layers[v->id()]);
    const auto top = topOfDrawing();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->id(), below->id());
    EXPECT_EQ(top[2]->id(), above->id());
    const auto vector = std::dynamic_pointer_cast<VectorLayer>(top[1]);
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->name, "g");
    EXPECT_TRUE(vector->locked);
    EXPECT_EQ(vector->blendMode, BlendMode::passthrough);
    EXPECT_EQ(vector->transform, g->transform);
    EXPECT_EQ(vector->effects, std::optional(std::vector{blur->id()}));
    EXPECT_EQ(blur->effectTargetId, vector->id());
    // Shapes in the group's own space: the path child's offset is applied, the vector child's
    // points are as they were; the stroke width keeps its length (no scale).
    ASSERT_EQ(vector->shapes.size(), 2u);
    // The square's corners (0, 0), (4, 0), (4, 4), (0, 4) plus the child's (3, 0). The group's own
    // position (10, 5) must not be in them: it is kept in the new layer's transform and would
    // otherwise count twice.
    EXPECT_EQ(points(vector->shapes[0].path), (std::vector<Float2>{{3, 0}, {7, 0}, {7, 4}, {3, 4}}));
    EXPECT_FLOAT_EQ(vector->shapes[0].strokeWidth, 2);
    EXPECT_EQ(vector->shapes[0].fill, p->fill);
    // A Rect is origin and size, so {{1, 1}, {2, 2}} ends at (3, 3).
    EXPECT_EQ(points(vector->shapes[1].path), (std::vector<Float2>{{1, 1}, {3, 1}, {3, 3}, {1, 3}}));

    undo();
    EXPECT_EQ(stored(), before);
    redo();
    EXPECT_EQ(topOfDrawing().size(), 3u);
    EXPECT_FALSE(clip().layers[g->id()]);
}

TEST_F(VectorConversionTest, AHiddenGroupKeepsItsShapesInAHiddenLayer) {
    auto g = group("g");
    (void)square(*g, "p", {{0, 0}, {4, 4}});
    // Unlike a hidden child, which rules the conversion out, a hidden group has a single flag that
    // the one new layer can carry for all its shapes.
    g->visible = false;
    ASSERT_TRUE(canConvertToVectorLayer(editor(), *g));
    convertToVectorLayer(editor(), *g);
    const auto vector = std::dynamic_pointer_cast<VectorLayer>(topOfDrawing().at(0));
    ASSERT_TRUE(vector);
    EXPECT_FALSE(vector->visible);
    EXPECT_EQ(vector->shapes.size(), 1u);
}

TEST_F(VectorConversionTest, ANestedGroupConvertsInsideItsParentInTheParentsSpace) {
    auto outer = group("outer");
    auto inner = child<GroupLayer>(*outer, "inner");
    inner->transform.position = {1, 1};
    (void)square(*inner, "p", {{0, 0}, {2, 2}});
    ASSERT_FALSE(canConvertToVectorLayer(editor(), *outer)) << "a group child is not vector artwork";
    ASSERT_TRUE(canConvertToVectorLayer(editor(), *inner));
    convertToVectorLayer(editor(), *inner);
    ASSERT_EQ(outer->children.size(), 1u);
    const auto vector = std::dynamic_pointer_cast<VectorLayer>(clip().layers[outer->children[0]]);
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->parentGroupId, outer->id());
    ASSERT_EQ(vector->shapes.size(), 1u);
    // The inner group's offset of (1, 1) is not added to the points, which stay in the space of
    // the group that was converted.
    EXPECT_EQ(points(vector->shapes[0].path), (std::vector<Float2>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
}

TEST_F(VectorConversionTest, AVectorLayerBecomesACollapsedGroupOfPathsAndTheSelectionComesBack) {
    auto other = timeline("other", {{20, 30}});
    auto v = addSquare(clip(), *target, "v", Rect{{2, 2}, {4, 4}});
    v->shapes.push_back(squareShape({{10, 0}, {2, 6}}));
    v->shapes[1].strokeWidth = 3;
    v->transform.position = {5, 5};
    // An empty list, which is not the same as no list: the check on the group's effects below
    // fails if the conversion turns it into nullopt.
    v->effects = std::vector<GUID>{};
    // The converted layer sits in the drawing of the other timeline layer, so selection and frame
    // are away from it when the conversion starts and have to read the same afterwards.
    selectLayer(editor(), other->id(), true);
    editor().setCurrentFrame(25);

    convertToVectorGroup(editor(), *v);

    EXPECT_EQ(state().selectedAnimationLayer, other->id());
    EXPECT_EQ(editor().currentFrame(), 25);
    EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.create_vector_group"));
    EXPECT_FALSE(clip().layers[v->id()]);
    const auto g = std::dynamic_pointer_cast<GroupLayer>(topOfDrawing().at(0));
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->collapsed);
    EXPECT_EQ(g->blendMode, BlendMode::passthrough) << "a normal vector layer blends through its group";
    EXPECT_EQ(g->transform, v->transform);
    EXPECT_EQ(g->effects, std::optional(std::vector<GUID>{}));
    ASSERT_EQ(g->children.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto p = std::dynamic_pointer_cast<PathLayer>(clip().layers[g->children[i]]);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->path, v->shapes[i].path);
        EXPECT_EQ(p->strokeWidth, v->shapes[i].strokeWidth);
        // With no rotation or scale, a path moves by position minus pivot. Equal values cancel
        // out, so the points can be copied unchanged whatever the position is.
        EXPECT_EQ(p->transform.pivot, std::optional(p->transform.position)) << "the path keeps its coordinates";
    }
    EXPECT_EQ(clip().layers[g->children[0]]->name.empty(), false);

    // And back: the same shapes in the same place.
    selectLayer(editor(), layer->id(), true);
    editor().setCurrentFrame(2);
    ASSERT_TRUE(canConvertToVectorLayer(editor(), *g));
    convertToVectorLayer(editor(), *g);
    const auto back = std::dynamic_pointer_cast<VectorLayer>(topOfDrawing().at(0));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->shapes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Compared exactly, without a tolerance: the way there and back may not shift a point even
        // by rounding.
        EXPECT_EQ(points(back->shapes[i].path), points(v->shapes[i].path));
        EXPECT_FLOAT_EQ(back->shapes[i].strokeWidth, v->shapes[i].strokeWidth);
    }
}

TEST_F(VectorConversionTest, AnEmptyVectorLayerGivesAnEmptyCollapsedGroup) {
    auto v = addSquare(clip(), *target, "v");
    v->blendMode = BlendMode::multiply;
    convertToVectorGroup(editor(), *v);
    const auto g = std::dynamic_pointer_cast<GroupLayer>(topOfDrawing().at(0));
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->children.empty());
    EXPECT_TRUE(g->collapsed);
    // Only the normal mode turns into passthrough; another mode such as multiply is carried over
    // to the group.
    EXPECT_EQ(g->blendMode, BlendMode::multiply);
}

// The canvas's pixels of the current frame.
std::vector<test::Bgra> vectorConversionFrame(Canvas& canvas) {
    // The order matters: the canvas is marked for rendering, drawn at once and flushed before its
    // texture is read. A stale texture would give the same pixels before and after the conversion,
    // and the comparison would pass without testing it.
    canvas.setNeedsRender(std::nullopt, true, true);
    canvas.tryRenderImmediately(nullptr);
    canvas.flush();
    return test::bgraPixels(*canvas.renderTarget().texture);
}

TEST_F(VectorConversionTest, TheConvertedLayerDrawsTheFrameTheGroupDrew) {
    // The setting is global: later tests get it back whatever way this one ends.
    struct RestoreQuality {
        bool was = ExternalSettings::Quality::highQualityAAInEditor;
        ~RestoreQuality() { ExternalSettings::Quality::highQualityAAInEditor = was; }
    } restore;
    ExternalSettings::Quality::highQualityAAInEditor = false;
    showWorldAsCanvasPixels();
    auto g = group("g");
    g->transform.rotation = 0.3f;
    g->transform.scale = {1.5f, 1.5f};
    (void)square(*g, "p", {{0, 0}, {20, 12}});
    auto v = child<VectorLayer>(*g, "v");
    v->shapes = {squareShape({{8, 8}, {16, 16}})};
    v->shapes[0].strokeWidth = 2;
    v->shapes[0].strokeColor = Fill::color({0, 1, 0, 1});
    v->transform.position = {30, 10};
    // The pivot is the centre of the square, (8, 8) plus half of (16, 16), and it lands on (30,
    // 10). The square so moves by (22, -6) and covers (30, 2) to (46, 18) in the group, clear of
    // the path child, which ends at x = 20.
    v->transform.pivot = Float2{16, 16};
    const auto before = vectorConversionFrame(*canvas);

    convertToVectorLayer(editor(), *g);
    const auto after = vectorConversionFrame(*canvas);

    ASSERT_EQ(before.size(), after.size());
    size_t painted = 0, differing = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        // The first pixel stands for the background. Two blank frames would also be equal, so the
        // count of painted pixels shows that there was something to compare.
        painted += before[i] != before[0];
        // Counts channels, not pixels: one pixel can add up to 4. A difference of 3 passes as
        // rounding and 4 counts.
        for (int c = 0; c < 4; ++c) differing += std::abs(int(before[i][c]) - int(after[i][c])) > 3;
    }
    EXPECT_GT(painted, 100u) << "the group drew something";
    EXPECT_EQ(differing, 0u);

    const Int2 size{int(POINTS_W * SCALE), int(POINTS_H * SCALE)};
    ASSERT_EQ(before.size(), size_t(size.x * size.y));
    // The result is optional: without a value this second comparison is skipped, and the test
    // rests on the channel count above. The name hides the outer counter inside this block.
    if (const auto differing = test::imageMagickDifferingPixels(before, after, size)) {
        EXPECT_EQ(*differing, 0);
    }
}

}  // namespace
}  // namespace pemlark
