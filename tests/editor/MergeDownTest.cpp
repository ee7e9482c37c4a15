// Merging a layer down by the vector routes on a real project: which route each pair of kinds
// takes, the shapes carried between layer spaces, the frames of the vector routes unchanged
// (ImageMagick), groups of vector art and the path-join test.
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "tests/editor/MergeDownTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::mergedowntest {
namespace {

// Puts layers of different kinds on top of each other, merges the upper one through mergeDown and
// checks which layer survives, what it holds and whether undo and redo bring back the right state.
// Layer lists run bottom first throughout, so the back of a drawing's list is its top layer. Most
// tests compare stored records or geometry, while one renders frames to show that the picture does
// not move. The resolver test and the path-join test stand apart: they query the layer listing and
// the join predicate without merging anything.
TEST_F(MergeDownTest, TheResolverListsTheEditedDrawingBottomFirstWithGroupChildren) {
    const auto a = vector("a", {{0, 0}, {1, 1}});
    const auto g = group("g");
    const auto child = vector("child", {{0, 0}, {1, 1}}, g.get());
    // Given no drawing, the resolver follows the editor's current frame.
    const VisualLayerHierarchyResolver current(ed().shared_from_this());
    EXPECT_EQ(current.getRootIds(), (std::vector<GUID>{a->id(), g->id()}));
    EXPECT_EQ(current.getChildren(g->id()), (std::vector<GUID>{child->id()}));
    EXPECT_TRUE(current.getChildren(a->id()).empty());

    const auto other = addDrawing(clip(), *film, "other", 5, 6);
    // Given a drawing, the resolver lists that one even though the current frame still shows the
    // first, which is why it is empty here while the other resolver is not.
    const VisualLayerHierarchyResolver fixed(ed().shared_from_this(), other);
    EXPECT_TRUE(fixed.getRootIds().empty());
    // The resolver built earlier is queried again without being rebuilt: it finds its drawing at
    // each call, and frame 5 belongs to the empty one.
    editor().setCurrentFrame(5);
    EXPECT_TRUE(current.getRootIds().empty());
}

// Each vector route: where the shapes land (by their first points, bottom first), which layers
// go, which layer is selected, and one undo step restoring the stored clip.
TEST_F(MergeDownTest, VectorRoutesKeepShapesAsVectorsInOrder) {
    enum class Kind { vector, path, group };
    // The result is a VectorLayer in every row. A mixed pair keeps its one vector layer, two
    // vector layers keep the lower, and two paths that cannot join need a new layer.
    enum class Keeps { upper, lower, newLayer };
    struct Case {
        const char* label;
        Kind upper, lower;
        Keeps keeps;
    };
    const Case cases[] = {
        {"vector onto vector", Kind::vector, Kind::vector, Keeps::lower},
        {"vector onto path", Kind::vector, Kind::path, Keeps::upper},
        {"vector onto group", Kind::vector, Kind::group, Keeps::upper},
        {"path onto vector", Kind::path, Kind::vector, Keeps::lower},
        {"plain paths that do not join", Kind::path, Kind::path, Keeps::newLayer},
        {"group onto vector", Kind::group, Kind::vector, Keeps::lower},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshDrawing();
        const std::string p = std::to_string(n++);
        // The x position serves as a tag: it becomes the first point of the shape, by which the
        // result is recognised later. Only paths use the colour.
        const auto make = [&](Kind kind, const std::string& id, float x, RGBAColor colour) -> GUID {
            const Rect square{{x, 0}, {2, 2}};
            switch (kind) {
                case Kind::vector: return vector(id, square)->id();
                case Kind::path: return path(id, square, colour)->id();
                case Kind::group: {
                    const auto g = group(id);
                    vector(id + ".child", square, g.get());
                    return g->id();
                }
            }
            return GUID("none");
        };
        // A bystander under the pair. It must survive each merge, which shows that merging reaches
        // down exactly one layer.
        const GUID base = vector(p + "base", {{-9, 0}, {1, 1}})->id();
        // Red below and green above, since two paths of equal fill would join into one path
        // instead of becoming shapes of a new layer.
        const GUID lower = make(c.lower, p + "lower", 10, {1, 0, 0, 1});
        const GUID upper = make(c.upper, p + "upper", 20, {0, 1, 0, 1});
        const auto before = record();
        const size_t stepsBefore = steps();
        const size_t layersBefore = drawing->layers.size();

        mergeDown(editor(), MergeDown{upper});

        EXPECT_EQ(steps(), stepsBefore + 1);
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.merge_down");
        // A new layer's id is not known in advance, so it is read from the top of the drawing,
        // where the result must be.
        const GUID kept = c.keeps == Keeps::upper ? upper : c.keeps == Keeps::lower ? lower : drawing->layers.back();
        const auto result = layer<VectorLayer>(kept);
        ASSERT_TRUE(result);
        EXPECT_EQ(ed().selectedLayer(), kept);
        // The lower shape comes first even when the upper layer is the one kept, so its shapes
        // have to go in underneath those already there. Appending them would give 20 before 10 and
        // turn the drawing order round.
        EXPECT_EQ(firstPoints(*result), (std::vector<Float2>{{10, 0}, {20, 0}}));
        EXPECT_TRUE(clip().layers[base]);
        EXPECT_EQ(bool(clip().layers[upper]), c.keeps == Keeps::upper);
        EXPECT_EQ(bool(clip().layers[lower]), c.keeps == Keeps::lower);
        // Base, lower and upper make three entries, and two remain. A group counts as one because
        // its children are not in the drawing's own list.
        EXPECT_EQ(drawing->layers.size(), layersBefore - 1);
        EXPECT_EQ(drawing->layers.back(), kept);
        if (c.keeps == Keeps::newLayer) {
            EXPECT_EQ(result->name, p + "lower");
        }
        expectUndoRedo(before);
    }
}

TEST_F(MergeDownTest, ShapesAreCarriedIntoTheReceivingLayersSpaceWithTheirStrokes) {
    const auto lower = vector("lower", {{0, 0}, {1, 1}});
    // Both layers start from the identity, so the offset of 100 and the scale of 2 are the only
    // things the conversion has to account for.
    lower->transform = Transform::identity;
    lower->transform.position = {100, 0};
    const auto upper = vector("upper", {{1, 1}, {1, 1}});
    upper->transform = Transform::identity;
    upper->transform.scale = {2, 2};
    upper->shapes[0].strokeWidth = 3;
    upper->shapes[0].strokeColor = Fill::color({0, 0, 0, 1});
    mergeDown(editor(), MergeDown{upper->id()});
    ASSERT_EQ(lower->shapes.size(), 2u);
    // (1, 1) of the upper layer is (2, 2) in the world and (-98, 2) in the lower layer.
    EXPECT_EQ(lower->shapes[1].path.subpaths[0].controlPoints[0].position, (Float2{-98, 2}));
    // Point 2 is the opposite corner: (2, 2) doubles to (4, 4) in the world, and taking off the
    // lower layer's offset of 100 leaves (-96, 4).
    EXPECT_EQ(lower->shapes[1].path.subpaths[0].controlPoints[2].position, (Float2{-96, 4}));
    // Stroke width is a length in layer space, so it must grow with the shape: 3 times the upper
    // scale of 2, over the lower scale of 1, is 6.
    EXPECT_FLOAT_EQ(lower->shapes[1].strokeWidth, 6);
    // The receiving layer's own shape must stay exactly as it was.
    EXPECT_EQ(lower->shapes[0], squareShape({{0, 0}, {1, 1}}));
}

// The vector routes keep the picture: the frame before the merge, after it, after its undo and
// after its redo match. The upper content is doubled and overlaps the lower one in another
// colour, so a shape carried into the wrong space or drawn in the wrong order shows.
TEST_F(MergeDownTest, VectorRoutesLeaveTheFrameAsItWas) {
    enum class Kind { vector, path, group };
    struct Case {
        const char* label;
        Kind upper, lower;
        bool sameFill;  // paths of one fill join into one path
    };
    const Case cases[] = {
        {"vector onto vector", Kind::vector, Kind::vector, false},
        {"vector onto path", Kind::vector, Kind::path, false},
        {"vector onto group", Kind::vector, Kind::group, false},
        {"path onto vector", Kind::path, Kind::vector, false},
        {"paths that join", Kind::path, Kind::path, true},
        {"plain paths that do not join", Kind::path, Kind::path, false},
        {"group onto vector", Kind::group, Kind::vector, false},
        {"group onto group", Kind::group, Kind::group, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshDrawing();
        const std::string p = std::to_string(drawings);
        // Vector shapes carry a 2-pixel stroke centred on their whole-pixel edges.
        const auto make = [&](Kind kind, const std::string& id, Rect square, RGBAColor colour,
                              const Transform& placement) -> GUID {
            const auto stroked = [&](VectorLayer& l) {
                l.shapes[0].fill = Fill::color(colour);
                l.shapes[0].strokeWidth = 2;
                l.shapes[0].strokeColor = Fill::color({0, 1, 0, 1});
            };
            switch (kind) {
                case Kind::vector: {
                    const auto l = vector(id, square);
                    stroked(*l);
                    l->transform = placement;
                    return l->id();
                }
                case Kind::path: {
                    const auto l = path(id, square, colour);
                    l->transform = placement;
                    return l->id();
                }
                case Kind::group: {
                    const auto g = group(id);
                    g->transform = placement;
                    const auto child = vector(id + ".child", square, g.get());
                    stroked(*child);
                    // The child has an offset of its own inside the group, so a merge that applied
                    // only the group's placement or only the child's would shift the picture.
                    child->transform = placedAt({2, 1});
                    return g->id();
                }
            }
            return GUID("none");
        };
        // Placed at (6, 4), the lower square covers x 16 to 56 and y 12 to 42. The upper one,
        // doubled from (30, 20), covers x 30 to 62 and y 20 to 44, so they overlap widely. Groups
        // shift both a little further.
        const GUID lower = make(c.lower, p + "lower", {{10, 8}, {40, 30}}, {1, 0, 0, 1}, placedAt({6, 4}));
        const RGBAColor upperColour = c.sameFill ? RGBAColor{1, 0, 0, 1} : RGBAColor{0, 0, 1, 1};
        const GUID upper = make(c.upper, p + "upper", {{0, 0}, {16, 12}}, upperColour, placedAt({30, 20}, 2));
        // Joining paths pass through the second test instead of the first. The sameFill check must
        // come before it, because the casts to PathLayer are valid only when both layers are
        // paths.
        ASSERT_TRUE(canMergeDownAsVectors(editor(), *clip().layers[upper], *clip().layers[lower]) ||
                    (c.sameFill && canAutoMergeLayer(*layer<PathLayer>(upper), *layer<PathLayer>(lower))))
            << "the pair merges as vectors";
        // The layers were changed by writing their fields directly, so everything is marked for
        // redrawing before the reference frame is taken.
        clip().refreshFlags.allAreDirty = true;
        const auto before = frame();
        // An empty reference would match an empty result and prove nothing, so the frame must hold
        // a good amount of paint.
        ASSERT_GT(paintedPixels(before), 1000);

        mergeDown(editor(), MergeDown{upper});

        ASSERT_EQ(drawing->layers.size(), 1u);
        EXPECT_FALSE(layer<PixelLayer>(drawing->layers[0])) << "not the raster route";
        expectFrame(before, "after the merge");
        pemlark::undo(ed());
        // Undo puts a stored clip back, so the objects the fixture refers to are looked up again
        // before they are used; the same holds after redo.
        lookUpAgain();
        expectFrame(before, "after its undo");
        pemlark::redo(ed());
        lookUpAgain();
        expectFrame(before, "after its redo");
    }
}

TEST_F(MergeDownTest, JoinablePathsBecomeOnePathInTheLowerLayer) {
    const auto lower = path("lower", {{0, 0}, {2, 2}});
    const auto upper = path("upper", {{10, 0}, {2, 2}});
    // Both paths get the same alignment, which keeps them joinable.
    lower->strokeAlignment = StrokeAlignment::inside;
    upper->strokeAlignment = StrokeAlignment::inside;
    const auto before = record();
    mergeDown(editor(), MergeDown{upper->id()});
    EXPECT_FALSE(clip().layers[upper->id()]);
    // One subpath from each path: the lower layer now holds both squares as a single path with the
    // shared fill.
    ASSERT_EQ(lower->path.subpaths.size(), 2u);
    EXPECT_EQ(lower->fill, Fill::color({0, 0, 1, 1}));
    EXPECT_EQ(ed().selectedLayer(), lower->id());
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.merge_down");
    expectUndoRedo(before);
}

// Pairs that must not merge as vectors go to the rasterising route, which leaves both layers as
// they are until the layer rasterisation is available here; nothing is recorded either way.

TEST_F(MergeDownTest, GroupsOfVectorArtMoveTheirChildrenIntoTheLowerGroup) {
    const auto lowerGroup = group("lower");
    const auto a = vector("a", {{0, 0}, {1, 1}}, lowerGroup.get());
    const auto upperGroup = group("upper");
    const auto b = vector("b", {{4, 0}, {1, 1}}, upperGroup.get());
    const auto c = path("c", {{8, 0}, {1, 1}}, {0, 1, 0, 1}, upperGroup.get());
    const auto before = record();
    mergeDown(editor(), MergeDown{upperGroup->id()});
    EXPECT_FALSE(clip().layers[upperGroup->id()]);
    // The lower group's own child stays at the bottom, and the upper group's children follow in
    // their old order, so what was drawn on top still is.
    EXPECT_EQ(lowerGroup->children, (std::vector<GUID>{a->id(), b->id(), c->id()}));
    // The link is kept on both sides: the group lists the child, and the child must name its new
    // group.
    EXPECT_EQ(b->parentGroupId, lowerGroup->id());
    EXPECT_EQ(ed().selectedLayer(), lowerGroup->id());
    expectUndoRedo(before);
}

TEST_F(MergeDownTest, ThePathJoinTestAcceptsOnlyPathsThatLookTheSameAsOne) {
    // A single key at frame 0 never changes the value over time, yet it is enough to refuse the
    // join.
    KeyframeData keyed;
    keyed.set(KeyframeChannel::channel("sw"), KeyframeChannelData{{0}, {EasingCurve::linear()},
                                                                   KeyframeValues{std::vector<float>{1}}});
    // Makes a path that is stroke only. The fill has to be cleared, because a path with both a
    // visible fill and a visible stroke does not join.
    const auto stroked = [](PathLayer& l) {
        l.fill = Fill::color(RGBAColor::clear);
        l.strokeColor = Fill::color({0, 0, 0, 1});
        l.strokeWidth = 2;
    };
    struct Case {
        const char* label;
        std::function<void(PathLayer& a, PathLayer& b)> setUp;
        bool joins;
    };
    // Rows start from two paths with the same blue fill, which join as they are, so each refusal
    // comes from what its setUp changes.
    const Case cases[] = {
        {"equal solid fills", [](PathLayer&, PathLayer&) {}, true},
        {"different fills", [](PathLayer& a, PathLayer&) { a.fill = Fill::color({1, 0, 0, 1}); }, false},
        {"fill and stroke on one",
         [](PathLayer& a, PathLayer&) {
             a.strokeColor = Fill::color({0, 0, 0, 1});
             a.strokeWidth = 1;
         },
         false},
        {"an invisible stroke does not count",
         [](PathLayer& a, PathLayer&) {
             // With alpha 0 the stroke paints nothing whatever its width, so the path still counts
             // as fill only, unlike the row above with an opaque stroke.
             a.strokeColor = Fill::color({0, 0, 0, 0});
             a.strokeWidth = 4;
         },
         true},
        {"equal strokes", [&](PathLayer& a, PathLayer& b) { stroked(a), stroked(b); }, true},
        {"strokes of other widths",
         [&](PathLayer& a, PathLayer& b) {
             // Both get the same 2-wide stroke first, so the 3 set afterwards is the only
             // difference.
             stroked(a), stroked(b);
             b.strokeWidth = 3;
         },
         false},
        {"strokes of other joins",
         [&](PathLayer& a, PathLayer& b) {
             stroked(a), stroked(b);
             b.joinStyle = LineJoinStyle::round;
         },
         false},
        {"99 % opacity", [](PathLayer& a, PathLayer&) { a.opacity = 0.99f; }, false},
        {"passthrough blending", [](PathLayer&, PathLayer& b) { b.blendMode = BlendMode::passthrough; }, false},
        {"a clipping mask", [](PathLayer&, PathLayer& b) { b.maskingData.clipping = true; }, false},
        {"keyframes", [&](PathLayer& a, PathLayer&) { a.keyframes = keyed; }, false},
        {"an effect", [](PathLayer& a, PathLayer&) { a.effects = std::vector<GUID>{GUID("blur")}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // New layers for each case, so nothing set by one row carries over into the next. The join
        // test needs only the two layers, no clip or editor.
        PathLayer a(GUID("a")), b(GUID("b"));
        a.fill = b.fill = Fill::color({0, 0, 1, 1});
        c.setUp(a, b);
        EXPECT_EQ(canAutoMergeLayer(a, b), c.joins);
        // The answer must not depend on which path is on top. Many rows alter only one of the two,
        // so swapping them checks both positions.
        EXPECT_EQ(canAutoMergeLayer(b, a), c.joins);
    }
}

}  // namespace
}  // namespace pemlark::mergedowntest
