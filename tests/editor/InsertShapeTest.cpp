// Shape insertion on a real project: the preset table, the new path layer's outline, place, size,
// fill and stroke for every preset, where it goes for each kind of selection, one undo step that
// restores the stored clip, refusals, and the shape drawn on the canvas by the software GPU.
#include "engine/editor/ShapePreset.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/RendererTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

// The fixture's window: 64 by 48 points over a canvas of 128 by 96 pixels.
constexpr float INSERT_SHAPE_VISIBLE_SIDE = 48;  // points, the smaller side
// World units equal canvas pixels after SetUp, so the tests compare a layer's position with this
// point directly; the zoom test halves it.
constexpr Float2 INSERT_SHAPE_CANVAS_CENTRE{64, 48};

// Every insertion depends on state outside the call: the selected layer, the path tool's option,
// the primary colour and the canvas zoom. SetUp fixes the drawing, colours and zoom; a test that
// cares about the other two sets them itself.
class InsertShapeTest : public test::PixelTextureFixture {
protected:
    // The base set-up runs first because the calls after it use the project and canvas it makes.
    // The primary colour is pure blue, so a fill taken from it can be recognised both in the layer
    // and in the rendered pixels.
    void SetUp() override {
        PixelTextureFixture::SetUp();
        selectPaintDrawing();
        showWorldAsCanvasPixels();
        ed().setColors({RGBColor(0, 0, 1), RGBColor(1, 1, 1)});
    }

    // Copies the whole tool state and changes one flag, so the tool's other options stay as they
    // were. A failed ASSERT here leaves only this helper, not the test that called it.
    void setCreateVectorGroups(bool on) {
        const auto tool = std::dynamic_pointer_cast<PathTool>(ed().getTool(ToolType::path));
        ASSERT_TRUE(tool);
        PathToolState s = tool->state();
        s.createVectorGroups = on;
        tool->setState(s);
    }
    // Gives back the id of the path layer, even where a group was made around it, or nothing when
    // the insertion was refused.
    std::optional<GUID> insert(ShapePresetType type = ShapePresetType::rectangle) {
        return insertShape(editor(), {shapePreset(type)});
    }
    // Null for an empty id as well as for a layer of another type, so one ASSERT_TRUE on the
    // result checks that the insertion happened and that it made a path layer.
    std::shared_ptr<PathLayer> pathLayer(const std::optional<GUID>& id) {
        return id ? std::dynamic_pointer_cast<PathLayer>(clip().layers[*id]) : nullptr;
    }
};

TEST(ShapePresetTableTest, EveryKindHasOneClosedOutlineInTheReferenceSquare) {
    ASSERT_EQ(allShapePresetTypes.size(), 9u);
    for (size_t i = 0; i < allShapePresetTypes.size(); ++i) {
        const ShapePresetType type = allShapePresetTypes[i];
        SCOPED_TRACE(int(type));
        // The enum value doubles as the index in the list, so a new kind has to be added at the
        // same place in both.
        EXPECT_EQ(size_t(type), i) << "declaration order";
        const auto& preset = shapePreset(type);
        ASSERT_TRUE(preset);
        EXPECT_EQ(preset->type(), type);
        EXPECT_EQ(preset->bounds(), Rect(0, 0, 100, 100));
        ASSERT_EQ(preset->path().subpaths.size(), 1u);
        EXPECT_TRUE(preset->path().subpaths[0].closed);
        // Only the rounded rectangle carries corner radii; every other kind must leave the map
        // empty.
        EXPECT_EQ(preset->path().cornerRadius.empty(), type != ShapePresetType::roundedRect);
        // Nothing reaches far outside the square (the ellipse and the triangle a little).
        const Rect b = preset->path().calculateBounds();
        // The slack is one-sided: up to 8 units past the left and top edges, but only a hundredth
        // for rounding past the right and bottom.
        EXPECT_GE(b.origin.x, -8);
        EXPECT_GE(b.origin.y, -8);
        EXPECT_LE(b.origin.x + b.size.x, 100.01f);
        EXPECT_LE(b.origin.y + b.size.y, 100.01f);
    }
    EXPECT_EQ(shapePreset(ShapePresetType::roundedRect)->path().cornerRadius.size(), 4u);
    EXPECT_EQ(shapePreset(ShapePresetType::star)->path().subpaths[0].controlPoints.size(), 10u);
    EXPECT_EQ(shapePreset(ShapePresetType::hexagon)->path().subpaths[0].controlPoints.size(), 6u);

    const auto& pentagon = shapePreset(ShapePresetType::pentagon)->path().subpaths[0].controlPoints;
    ASSERT_EQ(pentagon.size(), 5u);
    EXPECT_NEAR(pentagon[0].position.x, 50, 1e-4);
    EXPECT_NEAR(pentagon[0].position.y, 0, 1e-4);
    const Float2 second = pentagon[1].position - Float2{50, 50};
    // With y pointing down, the first point at the top lies at -90 degrees from the centre. One
    // step of 72 degrees clockwise gives -18; the other direction would give -162.
    EXPECT_NEAR(std::atan2(second.y, second.x) * 180 / std::numbers::pi, -18, 1e-3) << "clockwise on screen";

    // The heart also keeps its outline in the legacy form, where a handle may be absent. Both
    // forms must agree in their positions, and only point 3 has no incoming handle.
    const auto heart = std::dynamic_pointer_cast<const HeartShapePreset>(shapePreset(ShapePresetType::heart));
    ASSERT_TRUE(heart);
    ASSERT_EQ(heart->legacyPath.controlPoints.size(), 6u);
    EXPECT_TRUE(heart->legacyPath.closed);
    for (size_t i = 0; i < 6; ++i) {
        const LegacyPathControlPoint& p = heart->legacyPath.controlPoints[i];
        EXPECT_EQ(p.position, heart->path().subpaths[0].controlPoints[i].position);
        EXPECT_EQ(p.inControl.has_value(), i != 3) << i;
        EXPECT_EQ(p.pointType, PathControlPointType::disconnected);
    }
}

TEST_F(InsertShapeTest, EveryPresetIsFittedCentredFilledAndStrokedInvisibly) {
    // 0.4 of 48 points is 19.2 points, which is 38.4 world units at this zoom.
    const float side = 0.4f * INSERT_SHAPE_VISIBLE_SIDE * 2;  // two canvas pixels (world units) a point
    // 0.384 here: a preset coordinate of 50 lands at 19.2 and one of 100 at 38.4.
    const float scale = side / 100;
    for (const ShapePresetType type : allShapePresetTypes) {
        SCOPED_TRACE(int(type));
        const auto layer = pathLayer(insert(type));
        ASSERT_TRUE(layer);
        EXPECT_EQ(ed().selectedLayer(), layer->id());
        // The shape of the previous turn is still selected from the second turn on, so this also
        // checks that a selected path layer does not keep the new one from going last.
        EXPECT_EQ(drawing->layers.back(), layer->id()) << "on top of the drawing";
        EXPECT_EQ(layer->transform.position, INSERT_SHAPE_CANVAS_CENTRE);
        ASSERT_TRUE(layer->transform.pivot);
        // The pivot is the middle of the fitted square in the layer's own space, (19.2, 19.2), and
        // the position says where that pivot lands. Together they centre the shape on the canvas.
        EXPECT_NEAR(layer->transform.pivot->x, side / 2, 1e-4);
        EXPECT_NEAR(layer->transform.pivot->y, side / 2, 1e-4);
        EXPECT_EQ(layer->transform.rotation, 0);
        // The size is written into the control points, not into the layer's scale. A scale here
        // would thicken the stroke along with the outline.
        EXPECT_EQ(layer->transform.scale, (Float2{1, 1}));
        const Path& preset = shapePreset(type)->path();
        ASSERT_EQ(layer->path.subpaths.size(), 1u);
        const auto& got = layer->path.subpaths[0].controlPoints;
        ASSERT_EQ(got.size(), preset.subpaths[0].controlPoints.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const PathControlPoint& want = preset.subpaths[0].controlPoints[i];
            EXPECT_NEAR(got[i].position.x, want.position.x * scale, 1e-3) << i;
            EXPECT_NEAR(got[i].position.y, want.position.y * scale, 1e-3) << i;
            // Handles must shrink by the same factor as the positions, or curved presets would
            // change their form.
            EXPECT_NEAR(got[i].outControl.x, want.outControl.x * scale, 1e-3) << i;
            EXPECT_NEAR(got[i].inControl.y, want.inControl.y * scale, 1e-3) << i;
        }
        for (const auto& [index, radius] : preset.cornerRadius)
            EXPECT_NEAR(layer->path.cornerRadius.at(index), radius * scale, 1e-3);
        EXPECT_EQ(layer->fill, Fill::color(RGBAColor(RGBColor(0, 0, 1), 1)));
        // The stroke is clear but already has a width, 0.04 of 48, or 1.92, so it shows at a
        // fitting thickness as soon as it gets a colour.
        EXPECT_EQ(layer->strokeColor, Fill::color(RGBAColor::clear));
        EXPECT_NEAR(layer->strokeWidth, 0.04f * INSERT_SHAPE_VISIBLE_SIDE, 1e-5);
    }
}

TEST_F(InsertShapeTest, ZoomingInShrinksTheShapeButNotItsStroke) {
    Transform zoom;
    zoom.scale = {2, 2};
    // Doubles the world about its origin, so the middle of the canvas, (64, 48), now shows world
    // point (32, 24).
    canvas->setWorldFlipToCanvas(zoom, false, 0);
    const auto layer = pathLayer(insert(ShapePresetType::diamond));
    ASSERT_TRUE(layer);
    // 19.2 world units, half of the size without the zoom, so the shape covers as much of the
    // window as before. The stroke width below is expected at the same 1.92 in both cases.
    const float side = 0.4f * INSERT_SHAPE_VISIBLE_SIDE;  // one world unit a point at zoom 2
    EXPECT_NEAR(layer->transform.pivot->x, side / 2, 1e-4);
    EXPECT_NEAR(layer->transform.position.x, INSERT_SHAPE_CANVAS_CENTRE.x / 2, 1e-4);
    EXPECT_NEAR(layer->transform.position.y, INSERT_SHAPE_CANVAS_CENTRE.y / 2, 1e-4);
    EXPECT_NEAR(layer->strokeWidth, 0.04f * INSERT_SHAPE_VISIBLE_SIDE, 1e-5);
}

TEST_F(InsertShapeTest, AReferenceBoxTwiceAsWideAsHighFitsTheSquareByItsWidth) {
    // The box says 100 by 50 while the outline is still the full 100 by 100 square, which tells a
    // scale taken from the box's width apart from one taken from its height.
    struct WidePreset final : ShapePreset {
        [[nodiscard]] ShapePresetType type() const override { return ShapePresetType::rectangle; }
        [[nodiscard]] Rect bounds() const override { return Rect(0, 0, 100, 50); }
        [[nodiscard]] const Path& path() const override { return shapePreset(ShapePresetType::rectangle)->path(); }
    };
    PathLayer layer(GUID("wide"));
    const Fill gradientless = Fill::color(RGBAColor(1, 0, 0, 1));
    // Scale is 200 / 100 = 2, so the fitted box is 200 by 100 with its pivot at (100, 50), and the
    // corner (100, 100) goes to (200, 200). Scaling by height would give 4 and put it at 400. The
    // stroke uses the one usable side: 0.04 of 50 is 2.
    configureShapeLayer(layer, WidePreset(), nullptr, 200, Float2{10, 20}, Float2{NAN, 50});
    EXPECT_EQ(layer.transform.pivot, (Float2{100, 50}));
    EXPECT_EQ(layer.transform.position, (Float2{10, 20}));
    EXPECT_EQ(layer.path.subpaths[0].controlPoints[2].position, (Float2{200, 200})) << "both axes scaled by width";
    EXPECT_EQ(layer.fill, PathLayer(GUID("new")).fill) << "no fill given: kept";
    EXPECT_FLOAT_EQ(layer.strokeWidth, 2) << "a side that is not a number is passed over";
    // The same layer is configured again, now with a fill, so this call has to come after the
    // check that a null fill keeps the default. With two usable sides the smaller counts: 0.04 of
    // 30 is 1.2.
    configureShapeLayer(layer, WidePreset(), &gradientless, 200, {}, Float2{30, 50});
    EXPECT_EQ(layer.fill, gradientless);
    EXPECT_FLOAT_EQ(layer.strokeWidth, 1.2f);
}

TEST_F(InsertShapeTest, OneUndoStepRestoresTheStoredClipAndRedoBringsTheShapeBack) {
    pixelLayer("below");
    ed().setSelectedLayer(GUID("below"));
    for (const bool groups : {false, true}) {
        SCOPED_TRACE(groups ? "in a new group" : "alone");
        setCreateVectorGroups(groups);
        // Taken after the option is set and just before the insertion, so any difference from it
        // comes from the insertion alone.
        const auto before = test::storedClipRecords(clip());
        const size_t steps = history().undoStack().size();
        const auto id = insert(ShapePresetType::star);
        ASSERT_TRUE(pathLayer(id));
        ASSERT_EQ(history().undoStack().size(), steps + 1);
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.add_shape");
        const auto after = test::storedClipRecords(clip());
        // A lone shape adds one record; a wrapped one adds two, the group and the path layer.
        EXPECT_EQ(after.size(), before.size() + (groups ? 2 : 1));
        pemlark::undo(ed());
        EXPECT_EQ(test::storedClipRecords(clip()), before);
        pemlark::redo(ed());
        EXPECT_EQ(test::storedClipRecords(clip()), after);
        // Takes the redone shape out again so that the second pass starts from the same clip, then
        // the selection is set anew because it decides where the next shape goes.
        pemlark::undo(ed());
        ed().setSelectedLayer(GUID("below"));
    }
}

TEST_F(InsertShapeTest, TheOptionToCreateVectorGroupsWrapsTheShapeInAnUnfoldedGroup) {
    setCreateVectorGroups(false);
    ed().setSelectedLayer(std::nullopt);
    const auto alone = insert();
    ASSERT_TRUE(pathLayer(alone));
    EXPECT_EQ(drawing->layers, std::vector<GUID>{*alone});

    setCreateVectorGroups(true);
    // The first insertion selected its own shape, so the selection is cleared again to send this
    // one to the top level of the drawing too.
    ed().setSelectedLayer(std::nullopt);
    const auto wrapped = insert();
    ASSERT_TRUE(pathLayer(wrapped));
    // The drawing lists the first shape and the new group only; the wrapped shape is listed by its
    // group.
    ASSERT_EQ(drawing->layers.size(), 2u);
    std::shared_ptr<GroupLayer> group;
    for (const GUID& id : drawing->layers)
        if (auto g = std::dynamic_pointer_cast<GroupLayer>(clip().layers[id])) group = g;
    ASSERT_TRUE(group) << "the returned id is the path layer's, the group is new";
    EXPECT_FALSE(group->collapsed);
    EXPECT_EQ(group->children, std::vector<GUID>{*wrapped});
    EXPECT_EQ(ed().selectedLayer(), wrapped);
}

TEST_F(InsertShapeTest, APlaceholderBecomesTheShapeOrAGroupHoldingIt) {
    setCreateVectorGroups(true);
    contentLayer<PlaceholderLayer>("inner");
    contentLayer<PathLayer>("sibling");
    auto g = group("g", {GUID("inner"), GUID("sibling")});
    // Kept to show below that replacing a child moves the automatic pivot of the group around it.
    const auto gPivot = g->transform.pivot;

    ed().setSelectedLayer(GUID("inner"));
    const auto inner = insert(ShapePresetType::hexagon);
    EXPECT_EQ(inner, GUID("inner")) << "inside a group the placeholder itself becomes the shape";
    EXPECT_TRUE(pathLayer(GUID("inner")));
    EXPECT_EQ(g->children, (std::vector<GUID>{GUID("inner"), GUID("sibling")}));
    EXPECT_NE(g->transform.pivot, gPivot) << "the enclosing group's pivot follows its new content";

    contentLayer<PlaceholderLayer>("top");
    ed().setSelectedLayer(GUID("top"));
    const auto top = insert(ShapePresetType::heart);
    // The group takes over the placeholder's id and the shape gets a new one, so whatever referred
    // to the placeholder now finds the group.
    const auto holder = std::dynamic_pointer_cast<GroupLayer>(clip().layers[GUID("top")]);
    ASSERT_TRUE(holder) << "at the top level the placeholder becomes a group";
    EXPECT_FALSE(holder->collapsed);
    ASSERT_TRUE(pathLayer(top));
    EXPECT_EQ(holder->children, std::vector<GUID>{*top});

    setCreateVectorGroups(false);
    contentLayer<PlaceholderLayer>("plain");
    ed().setSelectedLayer(GUID("plain"));
    // With the option off, a top-level placeholder turns into the path layer itself and keeps its
    // id, as one inside a group does even with the option on.
    EXPECT_EQ(insert(), GUID("plain"));
    EXPECT_TRUE(pathLayer(GUID("plain")));
}

TEST_F(InsertShapeTest, ASelectedGroupOfTheDrawingTakesTheShape) {
    for (const bool groups : {false, true}) {
        SCOPED_TRACE(groups);
        setCreateVectorGroups(groups);
        // Both passes work in the same clip, so each needs its own ids.
        contentLayer<PathLayer>(groups ? "m2" : "m1");
        auto g = group(groups ? "g2" : "g1", {GUID(groups ? "m2" : "m1")});
        ed().setSelectedLayer(g->id());
        const auto id = insert(ShapePresetType::ellipse);
        ASSERT_TRUE(pathLayer(id));
        // Exactly one child was added, and it is the shape itself: inside a selected group the
        // option makes no further group.
        ASSERT_EQ(g->children.size(), 2u);
        EXPECT_EQ(g->children.back(), *id);
        EXPECT_EQ(clip().layers[*id]->parentGroupId, g->id());
    }
}

TEST_F(InsertShapeTest, ALockedOrHiddenTimelineLayerTakesNoShape) {
    const auto paint = clip().layers[GUID("paint")];
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "hidden");
        // Each pass sets one obstacle only: locked but visible, then unlocked but hidden.
        paint->locked = locked;
        paint->visible = locked;
        state().selectedAnimationLayer = GUID("paint");
        const auto drawingBefore = test::recordWithoutDate(drawing->toJson(), "lMD");
        const auto id = insert();
        EXPECT_EQ(test::recordWithoutDate(drawing->toJson(), "lMD"), drawingBefore);
        // Both outcomes are accepted, a refusal or a shape in some other layer, as long as this
        // drawing's record is unchanged.
        if (id) {
            EXPECT_NE(clip().layers[*id]->drawingId, drawing->id()) << "the shape goes into another layer";
        }
    }
}

TEST_F(InsertShapeTest, TheRectangleIsDrawnInThePrimaryColourInTheMiddleOfTheCanvas) {
    ASSERT_TRUE(pathLayer(insert(ShapePresetType::rectangle)));
    // The render is forced and flushed before the pixels are read, so the texture holds the
    // inserted shape and not an earlier frame.
    canvas->setNeedsRender(std::nullopt, true, true);
    canvas->tryRenderImmediately(nullptr);
    canvas->flush();
    const auto pixels = test::bgraPixels(*canvas->renderTarget().texture);
    const Int2 size = canvas->size();
    // The rows are packed without padding; the index y * width + x below relies on it.
    ASSERT_EQ(pixels.size(), size_t(size.x * size.y));
    const auto at = [&](int x, int y) { return pixels[size_t(y * size.x + x)]; };
    // The square spans 38.4 canvas pixels around (64, 48): 44.8 ... 83.2 by 28.8 ... 67.2.
    struct Probe {
        int x, y;
        bool inside;
    };
    // Each probe stays more than a pixel's width clear of the edges, so smoothing cannot blur the
    // answer: x = 46 is inside the left edge at 44.8 and x = 43 outside it.
    const Probe probes[] = {{64, 48, true}, {46, 30, true},  {82, 66, true},  {46, 66, true},
                            {43, 48, false}, {85, 48, false}, {64, 27, false}, {64, 69, false}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        const test::Bgra c = at(p.x, p.y);
        if (p.inside) {
            EXPECT_GE(c[0], 250) << "blue";
            EXPECT_LE(c[1], 5);
            EXPECT_LE(c[2], 5);
        } else {
            // The corner pixel serves as the reference, so the test does not depend on which
            // background colour the canvas has.
            EXPECT_EQ(c, at(1, 1)) << "the background outside the shape";
        }
    }
}

}  // namespace
}  // namespace pemlark
