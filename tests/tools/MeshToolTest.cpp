// The mesh tool on a real editor: points added, deleted, moved and cut away, the mesh triangulated
// anew after each change with the cut triangles kept out and renumbered, keyframe channels of
// later points shifted, the 16-bit point limit, one "action.edit_mesh" step per tap or drag; and
// the gizmo's lines and handles.
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/tools/mesh/MeshTool.hpp"
#include "engine/tools/mesh/MeshGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Line.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"
#include "engine/model/layers/effects/WarpEffect.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

using Mode = MeshToolState::EditMode;
using Tri = MeshEffect::MeshTriangle;
using Triangles = MeshTool::Triangles;

// Checks the mesh tool at two levels: static helpers that triangulate, renumber and list edges are
// run on plain tables, while a fixture drives taps and drags through a real editor. The fixture's
// tests work on one mesh effect, choose an edit mode and send screen points made from local ones.
// Triangles, cut triangles and keyframe channels all refer to points by number, so removing a
// point has to be matched in each of them, and one undo has to bring them back together. The
// channel helpers take that same zero-based number.
KeyframeChannel cx(int64_t n) { return KeyframeChannel::indexChannel("cx", n); }
KeyframeChannel cy(int64_t n) { return KeyframeChannel::indexChannel("cy", n); }

TEST(MeshTriangles, TriangulationKeepsCutTrianglesOutAndRemovalRenumbersThem) {
    // A square with a point inside: the four triangles around it.
    const std::vector<Float2> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 40}};
    // Results are compared as sets of sorted triangles, so neither the order of the triangles nor
    // the direction of their corners matters. The bound t + 3 keeps the loop from reading past an
    // incomplete last triple.
    const auto sortedSet = [](const std::vector<uint16_t>& indices) {
        Triangles out;
        for (size_t t = 0; t + 3 <= indices.size(); t += 3)
            out.insert(Tri::sorted(indices[t], indices[t + 1], indices[t + 2]));
        return out;
    };
    struct Case {
        const char* what;
        std::vector<Float2> points;
        Triangles deleted;
        Triangles expected;
    };
    // Point 4 lies inside the square, so each of the four sides forms one triangle with it. With
    // (0, 1, 4) and (1, 2, 4) cut, the other two must stay as they were, and nothing may be put in
    // the gap.
    const Case cases[] = {
        {"fewer than 3 points: none", {{0, 0}, {1, 1}}, {}, {}},
        {"collinear points: none", {{0, 0}, {1, 1}, {2, 2}}, {}, {}},
        {"the fan", square, {}, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {0, 3, 4}}},
        {"cut ones left out", square, {{0, 1, 4}, {1, 2, 4}}, {{2, 3, 4}, {0, 3, 4}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint16_t> indices = MeshTool::triangulate(c.points, c.deleted);
        EXPECT_EQ(indices.size() % 3, 0u) << c.what;
        EXPECT_EQ(sortedSet(indices), c.expected) << c.what;
        // A set hides repeats, so the raw length is checked as well: the four triangles of the fan
        // must come as exactly 12 indices.
        EXPECT_EQ(indices.size(), c.expected.size() * 3) << c.what << ": each triangle once";
    }

    struct Removal {
        const char* what;
        Triangles deleted;
        // The number of the point being removed. The deleted set uses the numbers from before the
        // removal, the expected set those from after it.
        uint16_t n;
        Triangles expected;
    };
    // In the first row point 1 goes: (1, 2, 4) holds it and is dropped, (0, 3, 4) becomes (0, 2,
    // 3) and (2, 3, 5) becomes (1, 2, 4). In the last row no index lies above the removed one, so
    // the other triangle keeps its numbers.
    const Removal removals[] = {
        {"one holding the point dropped, higher ones lowered", {{1, 2, 4}, {0, 3, 4}, {2, 3, 5}}, 1, {{0, 2, 3}, {1, 2, 4}}},
        {"below the point: unchanged", {{0, 1, 2}}, 5, {{0, 1, 2}}},
        {"the last index", {{0, 1, 2}, {3, 4, 65534}}, 65534, {{0, 1, 2}}},
    };
    for (const Removal& r : removals) EXPECT_EQ(MeshTool::renumberedAfterRemoving(r.deleted, r.n), r.expected) << r.what;
}

TEST(MeshGizmoEdges, ThreePerTriangleOnlyBetweenPointsThatExist) {
    const std::vector<Float2> points = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    // Scales by 2 and then shifts by 1 on both axes, so (10, 0) becomes (21, 1). Even the origin
    // moves, which makes an unmapped point show up.
    const AffineTransform twice{2, 0, 0, 2, 1, 1};
    struct Case {
        const char* what;
        std::vector<uint16_t> indices;
        size_t lines;
    };
    // Edges are not merged: the two triangles share the edge between 1 and 2 and still give six
    // lines. Four indices are not a multiple of three and give nothing, not even the first
    // triangle. In (0, 1, 9) the 9 is past the four points, so only the edge from 0 to 1 is left.
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, 3},
        {"two triangles: a shared edge twice", {0, 1, 2, 1, 3, 2}, 6},
        {"no whole triangles: no edge at all", {0, 1, 2, 3}, 0},
        {"an index beyond the points drops its two edges", {0, 1, 9}, 1},
        {"no indices", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MeshGizmo::edges(points, c.indices, twice).size(), c.lines) << c.what;
    const auto e = MeshGizmo::edges(points, std::vector<uint16_t>{0, 1, 2}, twice);
    EXPECT_EQ(e[0], std::make_pair(Float2{1, 1}, Float2{21, 1})) << "a→b mapped";
    EXPECT_EQ(e[1], std::make_pair(Float2{21, 1}, Float2{1, 21})) << "b→c";
    EXPECT_EQ(e[2], std::make_pair(Float2{1, 21}, Float2{1, 1})) << "c→a";
}

// Keeps a pointer to the very mesh object the clip holds, so what a test writes to it is what the
// tool reads, and the tool's edits can be read back from it directly.
class MeshToolFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        state().selectedAnimationLayer = GUID("paint");
        mesh = std::make_shared<MeshEffect>(GUID("mesh"));
        clip().layers.add(mesh);
        // The link is made in both directions: the effect names its target layer, and the layer
        // lists the effect. The list is assigned whole, so the mesh is the layer's only effect.
        mesh->effectTargetId = GUID("paint");
        clip().layers[GUID("paint")]->effects = std::vector<GUID>{mesh->id()};
    }
    void TearDown() override {
        mesh.reset();
        PixelTextureFixture::TearDown();
    }
    // Sets tool, effect and mode first and refreshes once at the end, so the gizmo and the display
    // of effects have caught up before the test goes on.
    MeshTool& select(Mode mode) {
        ed().setSelectedTool(ToolType::mesh);
        selectEffect(ed(), mesh->id());
        MeshTool& tool = ed().toolOf<MeshTool>(ToolType::mesh);
        tool.setState(MeshToolState{mode});
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeEffect);
        ed().refresh();
        return tool;
    }
    Float2 toScreen(MeshTool& tool, Float2 local) { return *tool.localToScreen(*mesh) * local; }
    // A drag through local points, inside one history group as the pan recogniser holds it.
    void drag(MeshTool& tool, const std::vector<Float2>& points) {
        // The outer pair of calls joins all edits of the drag into one history step. The ended
        // event repeats the last point and so adds no movement of its own.
        history().beginEdits();
        ASSERT_TRUE(tool.handlePan(ContinuousInputState::began, toScreen(tool, points.front())));
        for (size_t k = 1; k < points.size(); ++k)
            ASSERT_TRUE(tool.handlePan(ContinuousInputState::changed, toScreen(tool, points[k])));
        ASSERT_TRUE(tool.handlePan(ContinuousInputState::ended, toScreen(tool, points.back())));
        history().endEdits();
    }
    // Starts from empty channel data, so the channel is given a single key. It writes straight to
    // the effect and not through the tool, which lets tests prepare keys before they count history
    // steps.
    static void setKey(MeshEffect& e, const KeyframeChannel& channel, float value, int64_t frame = 0) {
        if (!e.keyframes) e.keyframes = KeyframeData{};
        KeyframeChannelData data;
        data.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{value}, 0);
        e.keyframes->set(channel, std::move(data));
    }
    // Gives the value of the first key, or -1 when the channel is missing or empty. The values
    // expected by the tests are all 0 or more, so a lost channel cannot pass for a real one.
    static float keyOf(const MeshEffect& e, const KeyframeChannel& channel) {
        const KeyframeChannelData* data = e.keyframes ? e.keyframes->get(channel) : nullptr;
        return data && data->count() > 0 ? data->floatValues()->at(0) : -1;
    }
    // Every stored triangle refers to a point and none is a cut one.
    void expectConsistent(const char* when) {
        // This has to stop the check when it fails, because the loop below reads three indices at
        // a time and would run past the end of an incomplete triple.
        ASSERT_EQ(mesh->indices.size() % 3, 0u) << when;
        for (const uint16_t i : mesh->indices) EXPECT_LT(i, mesh->controlPoints.size()) << when;
        for (size_t t = 0; t < mesh->indices.size(); t += 3)
            EXPECT_FALSE(mesh->deletedTriangles.contains(
                Tri::sorted(mesh->indices[t], mesh->indices[t + 1], mesh->indices[t + 2])))
                << when;
    }
    size_t steps() { return history().undoStack().size(); }
    // Needs at least one step on the stack, as back() has no meaning on an empty one. A step
    // without a key gives an empty string.
    std::string lastStep() { return history().undoStack().back().localizationKey.value_or(""); }

    std::shared_ptr<MeshEffect> mesh;
};

TEST_F(MeshToolFixture, TapsAddPointsAndTheThirdMakesATriangle) {
    MeshTool& tool = select(Mode::add);
    ASSERT_FALSE(effectsEnabled(ed())) << "adding points hides effects";
    EXPECT_EQ(tool.selectedMeshEffect(), mesh);
    EXPECT_FALSE(tool.isPipetteCurrentlyAllowed());
    const size_t before = steps();
    tool.handleTap(toScreen(tool, {10, 10}));
    tool.handleTap(toScreen(tool, {10, 10}));
    ASSERT_EQ(mesh->controlPoints.size(), 2u);
    EXPECT_EQ(mesh->controlPoints[0], mesh->controlPoints[1]) << "no duplicate check";
    EXPECT_TRUE(mesh->indices.empty());
    // The duplicate is taken out directly and not by undo, so its step stays on the stack: two
    // taps above and two below make the four steps counted later.
    mesh->controlPoints.pop_back();
    tool.handleTap(toScreen(tool, {60, 10}));
    EXPECT_TRUE(mesh->indices.empty()) << "two points";
    tool.handleTap(toScreen(tool, {30, 50}));
    ASSERT_EQ(mesh->controlPoints.size(), 3u);
    EXPECT_NEAR(mesh->controlPoints[2].x, 30, 1e-3f);
    EXPECT_NEAR(mesh->controlPoints[2].y, 50, 1e-3f);
    EXPECT_EQ(mesh->currentTriangles(), (Triangles{{0, 1, 2}}));
    ASSERT_EQ(steps(), before + 4) << "one step per tap";
    EXPECT_EQ(lastStep(), "action.edit_mesh");
    history().undo();
    EXPECT_EQ(mesh->controlPoints.size(), 2u);
    EXPECT_TRUE(mesh->indices.empty()) << "points and indices back in one step";

    // Without a selected mesh effect, or with its target gone, a tap changes nothing.
    const size_t now = steps();
    mesh->effectTargetId = GUID("nowhere");
    tool.handleTap(toScreen(tool, {1, 1}));
    mesh->effectTargetId = GUID("paint");
    state().selectedEffect.reset();
    editor().mutableEditState().selectedEffect.reset();
    EXPECT_FALSE(tool.selectedMeshEffect());
    EXPECT_EQ(steps(), now);
}

TEST_F(MeshToolFixture, TheEffectLookupAnswersNoneForEveryMissingLinkAndTheResolversOwnMesh) {
    MeshTool& tool = select(Mode::transform);
    // An effect that exists but has the wrong type, which shows that the lookup tests the type as
    // well as the id.
    const auto warp = std::make_shared<WarpEffect>(GUID("warp"));
    clip().layers.add(warp);
    EditorOptions options;
    options.pixelFormat = TexturePixelFormat::bgra8;
    // An Editor of the same clip without an animation editor (as the brush editor's).
    const auto alone = Editor::make(engine, canvas, clip().getLayerResolver(), ed().projectResources(), options, EditorState{});
    ASSERT_FALSE(alone->animationEditor());
    const auto aloneTool = std::dynamic_pointer_cast<MeshTool>(alone->getTool(ToolType::mesh));
    ASSERT_TRUE(aloneTool);
    // An empty weak pointer locks to null, just as one does whose editor has been destroyed.
    const MeshTool released(std::weak_ptr<Editor>{}, MeshToolState{});

    struct Case {
        const char* what;
        const MeshTool* tool;
        std::optional<GUID> selected;
        std::shared_ptr<MeshEffect> expected;
    };
    const Case cases[] = {
        {"editor released", &released, mesh->id(), nullptr},
        {"no animation editor: an empty selection", aloneTool.get(), mesh->id(), nullptr},
        {"no effect selected", &tool, std::nullopt, nullptr},
        {"an id no layer has", &tool, GUID("nowhere"), nullptr},
        {"a warp effect", &tool, warp->id(), nullptr},
        {"the mesh: the resolver's own object", &tool, mesh->id(), mesh},
    };
    for (const Case& c : cases) {
        editor().mutableEditState().selectedEffect = c.selected;
        // Shared pointers compare by address, so the last row passes only for the same object and
        // not for an equal copy.
        EXPECT_EQ(c.tool->selectedMeshEffect(), c.expected) << c.what;
    }
    // The mesh row comes last on purpose for what follows: it leaves the mesh selected, and the
    // gizmo check below starts from that selection.
    EXPECT_EQ(editor().editState().selectedEffect, std::optional<GUID>(mesh->id())) << "nothing changed";

    // The refresh follows the answer: the gizmo shows for the mesh and goes without one.
    ed().setNeedsRefresh(RefreshFlags::changeSelection);
    ed().refresh();
    ASSERT_TRUE(tool.gizmo()->superview());
    EXPECT_EQ(tool.gizmo()->meshEffectId(), std::optional<GUID>(mesh->id()));
    editor().mutableEditState().selectedEffect = warp->id();
    ed().setNeedsRefresh(RefreshFlags::changeEffect);
    ed().refresh();
    EXPECT_FALSE(tool.gizmo()->superview());
}

TEST_F(MeshToolFixture, AFullMeshRefusesTheNextPointAndItsLastPointTakesPart) {
    // 65,534 points on a grid, then one more outside it: index 65,534 joins a triangle.
    std::vector<Float2> grid;
    // Fills rows of 256 points: number 300 lies at (44, 1), and the last one, 65,533, at (253,
    // 255). The bound leaves room for exactly one more point.
    for (int64_t k = 0; k < int64_t(MeshTool::MAX_CONTROL_POINTS) - 1; ++k)
        grid.push_back({float(k % 256), float(k / 256)});
    mesh->controlPoints = grid;
    MeshTool& tool = select(Mode::add);
    const size_t before = steps();
    tool.handleTap(toScreen(tool, {-20, -20}));
    ASSERT_EQ(mesh->controlPoints.size(), MeshTool::MAX_CONTROL_POINTS);
    // With 65,535 points the last index is 65,534, one below the highest 16-bit value. Finding it
    // among the indices shows that the point was triangulated and not merely stored.
    EXPECT_NE(std::find(mesh->indices.begin(), mesh->indices.end(), uint16_t(65534)), mesh->indices.end());
    EXPECT_EQ(steps(), before + 1);
    // The 65,536th is refused: nothing changes, no step.
    const std::vector<uint16_t> indices = mesh->indices;
    tool.handleTap(toScreen(tool, {-40, -40}));
    EXPECT_EQ(mesh->controlPoints.size(), MeshTool::MAX_CONTROL_POINTS);
    EXPECT_EQ(mesh->indices, indices);
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(MeshToolFixture, ACutTapDeletesTheNearestPointWithItsChannelsAndRenumbersTheRest) {
    mesh->controlPoints = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 40}, {200, 50}};
    mesh->deletedTriangles = {{1, 2, 4}, {0, 3, 4}, {2, 3, 5}};
    for (int64_t n = 0; n < 6; ++n) {
        // Point n gets 10n in x and 10n + 1 in y, so a value tells which point it came from: after
        // the deletion, 20 under number 1 is the old point 2.
        setKey(*mesh, cx(n), float(10 * n));
        setKey(*mesh, cy(n), float(10 * n + 1));
    }
    MeshTool& tool = select(Mode::cut);
    // The stored points are the candidates: the keyframes move them while effects are shown.
    editor().mutableEditState().effectsEnabled = false;
    mesh->indices = MeshTool::triangulate(mesh->controlPoints, mesh->deletedTriangles);
    const auto pointsBefore = mesh->controlPoints;
    const auto indicesBefore = mesh->indices;
    const auto deletedBefore = mesh->deletedTriangles;
    const KeyframeData keysBefore = *mesh->keyframes;
    const size_t before = steps();

    // Screen points within the radius of point 1.
    tool.handleTap(toScreen(tool, {100, 0}) + Float2{12, 0});
    ASSERT_EQ(mesh->controlPoints.size(), 5u);
    EXPECT_EQ(mesh->controlPoints, (std::vector<Float2>{{0, 0}, {100, 100}, {0, 100}, {50, 40}, {200, 50}}));
    EXPECT_EQ(mesh->deletedTriangles, (Triangles{{0, 2, 3}, {1, 2, 4}}));
    expectConsistent("after the deletion");
    // The stored indices must equal a direct triangulation of the new points with the renumbered
    // cut set, which fails if the tool triangulated with the old numbers.
    EXPECT_EQ(mesh->indices, MeshTool::triangulate(mesh->controlPoints, mesh->deletedTriangles));
    struct Row {
        int64_t n;
        float x;
    };
    for (const Row r : {Row{0, 0}, Row{1, 20}, Row{2, 30}, Row{3, 40}, Row{4, 50}}) {
        EXPECT_EQ(keyOf(*mesh, cx(r.n)), r.x) << "point " << r.n;
        EXPECT_EQ(keyOf(*mesh, cy(r.n)), r.x + 1) << "point " << r.n;
    }
    // The channels above the removed point move down by one, so the old last channel must be gone
    // and not stay behind as a second copy of point 4.
    EXPECT_FALSE(mesh->keyframes->get(cx(5)));
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStep(), "action.edit_mesh");

    history().undo();
    EXPECT_EQ(mesh->controlPoints, pointsBefore);
    EXPECT_EQ(mesh->indices, indicesBefore);
    EXPECT_EQ(mesh->deletedTriangles, deletedBefore);
    EXPECT_EQ(*mesh->keyframes, keysBefore);
}

TEST_F(MeshToolFixture, TheNearestPointIsWithinThirtyScreenPointsAtAnyZoomAndTiesKeepTheLowerIndex) {
    mesh->controlPoints = {{0, 0}, {20, 0}, {300, 300}};
    MeshTool& tool = select(Mode::cut);
    const auto screenOffset = [&](Float2 local, float points) {
        // The offset is added on the screen and the result mapped back to local units, so the same
        // number of screen points becomes a smaller local distance as the view is enlarged.
        const AffineTransform toLocal = tool.localToScreen(*mesh)->inverted();
        return toLocal * (toScreen(tool, local) + Float2{0, points});
    };
    // (10, 0) is 10 units from both point 0 and point 1, while (11, 0) is 11 from the first and 9
    // from the second.
    EXPECT_EQ(tool.nearestControlPoint(*mesh, {10, 0}), std::optional<int64_t>(0)) << "a tie: the lower index";
    EXPECT_EQ(tool.nearestControlPoint(*mesh, {11, 0}), std::optional<int64_t>(1));
    for (const float scale : {1.0f, 3.0f, 0.5f}) {
        Transform view;
        view.scale = {scale, scale};
        canvas->setWorldFlipToCanvas(view, false, 0);
        // 29 and 31 enclose the limit of 30 and leave the exact boundary open. Equal answers at
        // all three scales show that the distance is measured on the screen and not in local
        // units.
        EXPECT_EQ(tool.nearestControlPoint(*mesh, screenOffset({300, 300}, 29)), std::optional<int64_t>(2)) << scale;
        EXPECT_EQ(tool.nearestControlPoint(*mesh, screenOffset({300, 300}, 31)), std::nullopt) << scale;
    }
    // A cut tap beyond the radius records nothing.
    const size_t before = steps();
    // The view still has the scale 0.5 from the loop's last pass, but the 40 is added after the
    // mapping and so stays 40 screen points.
    tool.handleTap(toScreen(tool, {300, 300}) + Float2{0, 40});
    EXPECT_EQ(mesh->controlPoints.size(), 3u);
    EXPECT_EQ(steps(), before);
}

TEST_F(MeshToolFixture, ACutDragRemovesCrossedTrianglesAndTheirOrphanedPointAndKeepsTheHoleOpen) {
    // The fan around (50, 60); a cut across the corner (100, 0) takes both triangles at that
    // corner, leaving the corner in no triangle.
    mesh->controlPoints = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 60}};
    // Each channel holds the x of its own point, so after the renumbering a channel can be checked
    // against the point with the same number.
    for (int64_t n = 0; n < 5; ++n) setKey(*mesh, cx(n), mesh->controlPoints[size_t(n)].x);
    MeshTool& tool = select(Mode::cut);
    mesh->indices = MeshTool::triangulate(mesh->controlPoints, {});
    ASSERT_EQ(mesh->currentTriangles(), (Triangles{{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {0, 3, 4}}));
    const auto pointsBefore = mesh->controlPoints;
    const auto indicesBefore = mesh->indices;
    const KeyframeData keysBefore = *mesh->keyframes;
    const size_t before = steps();

    // A drag that stays inside one triangle cuts nothing.
    drag(tool, {{60, 20}, {65, 22}, {70, 25}});
    EXPECT_EQ(mesh->indices, indicesBefore);
    EXPECT_TRUE(mesh->deletedTriangles.empty());
    EXPECT_EQ(steps(), before);

    // The drag follows the line y = x - 90. It crosses the side from 0 to 1 at (90, 0), the edge
    // from 1 to 4 near (95.5, 5.5) and the side from 1 to 2 at (100, 10). Those edges touch only
    // (0, 1, 4) and (1, 2, 4), the two triangles that hold point 1.
    drag(tool, {{80, -10}, {95, 5}, {110, 20}});
    // The corner went with its channel; without it (50, 60) lies inside the rest, and the new
    // triangle (0, 0), (100, 100), (50, 60) at the removed corner's neighbours stays cut.
    EXPECT_EQ(mesh->controlPoints, (std::vector<Float2>{{0, 0}, {100, 100}, {0, 100}, {50, 60}}));
    // The old points 2, 3 and 4 are now 1, 2 and 3. This entry was in neither cut triangle;
    // without it the next triangulation would close the hole with (0, 1, 3).
    EXPECT_EQ(mesh->deletedTriangles, (Triangles{{0, 1, 3}}));
    EXPECT_EQ(mesh->currentTriangles(), (Triangles{{1, 2, 3}, {0, 2, 3}}));
    expectConsistent("after the cut");
    for (int64_t n = 0; n < 4; ++n) EXPECT_EQ(keyOf(*mesh, cx(n)), mesh->controlPoints[size_t(n)].x) << n;
    EXPECT_FALSE(mesh->keyframes->get(cx(4)));
    ASSERT_EQ(steps(), before + 1) << "the whole drag is one step";
    EXPECT_EQ(lastStep(), "action.edit_mesh");

    history().undo();
    EXPECT_EQ(mesh->controlPoints, pointsBefore);
    EXPECT_EQ(mesh->indices, indicesBefore);
    EXPECT_TRUE(mesh->deletedTriangles.empty());
    EXPECT_EQ(*mesh->keyframes, keysBefore);
}

TEST_F(MeshToolFixture, TransformDragsMoveTheStoredPointWithEffectsOffAndKeyItWithEffectsOn) {
    mesh->controlPoints = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    MeshTool& tool = select(Mode::transform);
    mesh->indices = MeshTool::triangulate(mesh->controlPoints, {});
    editor().mutableEditState().effectsEnabled = false;
    ASSERT_FALSE(editor().currentRenderData().effects());
    const size_t before = steps();

    // The point jumps to the finger; the triangles follow when the drag ends.
    history().beginEdits();
    // (95, 95) is about 7 units from point 3 at (100, 100) and much farther from the others, so
    // point 3 is the one picked up.
    ASSERT_TRUE(tool.handlePan(ContinuousInputState::began, toScreen(tool, {95, 95})));
    EXPECT_EQ(tool.draggedPointIndex(), std::optional<int64_t>(3));
    ed().refresh();
    EXPECT_EQ(tool.gizmo()->draggedPointIndex(), std::optional<int64_t>(3));
    ASSERT_TRUE(tool.handlePan(ContinuousInputState::changed, toScreen(tool, {20, 20})));
    EXPECT_NEAR(mesh->controlPoints[3].x, 20, 1e-3f);
    // At (20, 20) the point lies inside the triangle of the other three, where a fresh
    // triangulation would give three triangles and 9 indices. Six shows that the square's two
    // triangles are kept until the drag ends.
    ASSERT_EQ(mesh->indices.size(), 6u);
    ASSERT_TRUE(tool.handlePan(ContinuousInputState::ended, toScreen(tool, {20, 20})));
    history().endEdits();
    EXPECT_FALSE(tool.draggedPointIndex());
    EXPECT_EQ(mesh->indices, MeshTool::triangulate(mesh->controlPoints, {})) << "triangulated anew at the end";
    EXPECT_FALSE(mesh->keyframes);
    ASSERT_EQ(steps(), before + 1);
    history().undo();
    EXPECT_EQ(mesh->controlPoints[3], (Float2{100, 100}));

    // Effects on: keyframes at the effect's local frame, the stored points untouched.
    editor().mutableEditState().effectsEnabled = true;
    ASSERT_TRUE(editor().currentRenderData().effects());
    updateClip();
    const auto stored = mesh->controlPoints;
    const auto indices = mesh->indices;
    drag(tool, {{0, 100}, {10, 90}, {30, 70}});
    EXPECT_EQ(mesh->controlPoints, stored);
    EXPECT_EQ(mesh->indices, indices);
    const int64_t frame = clip().findLocalFrameOfLayer(editor().currentFrame(), *mesh);
    ASSERT_TRUE(mesh->keyframes);
    const KeyframeChannelData* x = mesh->keyframes->get(cx(2));
    ASSERT_TRUE(x);
    // The drag sends four events at one clip frame, and they must leave a single key: later
    // positions replace the earlier ones and do not add keys beside them.
    EXPECT_EQ(x->localFrames, std::vector<int64_t>{frame});
    EXPECT_NEAR(keyOf(*mesh, cx(2)), 30, 1e-3f);
    EXPECT_NEAR(keyOf(*mesh, cy(2)), 70, 1e-3f);
    // The count is the same as after the first drag because that step was undone, and this drag's
    // step takes its place.
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStep(), "action.edit_mesh");

    // A drag far from every point moves nothing (zoomed in: the centre is far in screen points).
    Transform view;
    // Point 2 is keyed to (30, 70), about 28 units from the centre, which could fall within the
    // reach of 30 screen points if the view were not enlarged.
    view.scale = {4, 4};
    canvas->setWorldFlipToCanvas(view, false, 0);
    const size_t now = steps();
    // The drag helper asserts that every event is accepted, so a pan that picks up no point is
    // still taken by the tool but edits nothing.
    drag(tool, {{50, 50}, {60, 60}});
    EXPECT_FALSE(tool.draggedPointIndex());
    EXPECT_EQ(steps(), now);
}

TEST_F(MeshToolFixture, TheGizmoDrawsEdgesOverWhiteAndAHandlePerPointTheDraggedOneTwiceAsLarge) {
    mesh->controlPoints = {{0, 0}, {40, 0}};
    MeshTool& tool = select(Mode::transform);
    editor().mutableEditState().effectsEnabled = false;
    ASSERT_TRUE(tool.gizmo()->superview()) << "on the canvas while a mesh effect is selected";
    struct Drawn {
        std::vector<size_t> lines;  // per line node
        std::vector<float> handleSizes;
    };
    // Renders into a new queue on each call and sorts the nodes by kind. The first line node has
    // to be the white one and the next the inner one in the theme colour, so that the coloured
    // line lies over the white.
    const auto draw = [&] {
        RenderQueue queue;
        tool.gizmo()->render(queue);
        Drawn got;
        for (const AnyRenderNode& node : queue.nodes) {
            if (const auto* line = node.tryAs<LineNode>()) {
                got.lines.push_back(line->lines.size());
                if (got.lines.size() == 1) {
                    EXPECT_EQ(line->color, RGBColor(1, 1, 1));
                    EXPECT_EQ(line->lines[0].width, MeshGizmo::EDGE_WIDTH);
                } else {
                    EXPECT_EQ(line->color, theme::meshLineColor);
                    EXPECT_EQ(line->lines[0].width, MeshGizmo::INNER_EDGE_WIDTH);
                }
            } else if (const auto* batch = node.tryAs<BatchedCompositeNode>()) {
                // Clip space is 2 units wide, so the horizontal scale times half the canvas width
                // gives the handle's width on the canvas: 0.05 on a canvas 400 wide would be 10.
                for (const AffineTransform& m : batch->mvp) got.handleSizes.push_back(m.a * float(canvas->size().x) / 2);
            }
        }
        return got;
    };
    Drawn d = draw();
    EXPECT_TRUE(d.lines.empty()) << "two points: handles only";
    ASSERT_EQ(d.handleSizes.size(), 2u);

    mesh->controlPoints.push_back({20, 30});
    mesh->indices = {0, 1, 2};
    // The edit group and the drag stay open while the gizmo is drawn and the picture written,
    // because the larger handle belongs to a point that is still held. Both are closed further
    // down.
    history().beginEdits();
    ASSERT_TRUE(tool.handlePan(ContinuousInputState::began, toScreen(tool, {40, 0})));
    ed().refresh();
    d = draw();
    // One triangle has three edges, and they appear twice: once in the white node and once in the
    // inner one.
    EXPECT_EQ(d.lines, (std::vector<size_t>{3, 3}));
    ASSERT_EQ(d.handleSizes.size(), 3u);
    EXPECT_NEAR(d.handleSizes[0], 10, 1e-3f);
    EXPECT_NEAR(d.handleSizes[1], 20, 1e-3f) << "the dragged point";
    EXPECT_NEAR(d.handleSizes[2], 10, 1e-3f);
    // The picture, to look at: $PEMLARK_SCREENS_DIR/mesh-gizmo.png (the canvas alone).
    screen->host->view()->removeFromSuperview();
    writeCanvasPicture("mesh-gizmo.png");
    ASSERT_TRUE(tool.handlePan(ContinuousInputState::ended, toScreen(tool, {40, 0})));
    history().endEdits();

    // With effects shown the animated positions are drawn.
    editor().mutableEditState().effectsEnabled = true;
    // Only x is keyed, so y falls back to the stored 0 and the point is expected at (500, 0).
    setKey(*mesh, cx(0), 500);
    updateClip();
    RenderQueue queue;
    tool.gizmo()->render(queue);
    const LineNode* first = queue.nodes.front().tryAs<LineNode>();
    ASSERT_TRUE(first);
    // The gizmo's lines are in canvas coordinates, so the local point is taken to the screen and
    // then back through the inverse of the canvas mapping before the two are compared.
    const AffineTransform toCanvas = canvas->canvasToScreen().inverted() * *tool.localToScreen(*mesh);
    const Float2 moved = toCanvas * Float2{500, 0};
    // Comparing the starts is enough: a triangle's edges run from a to b, b to c and c to a, so
    // each corner is the start of one of them.
    EXPECT_TRUE(std::any_of(first->lines.begin(), first->lines.end(),
                            [&](const LineNode::Line& l) { return distance(l.start, moved) < 1e-2f; }))
        << "an edge from the keyed position";

    // The mesh is still selected at this point, so the empty drawing comes from its visibility
    // alone. It is shown again before the selection is cleared, which keeps the two causes apart.
    mesh->visible = false;
    d = draw();
    EXPECT_TRUE(d.lines.empty() && d.handleSizes.empty()) << "a hidden mesh draws nothing";
    mesh->visible = true;
    state().selectedEffect.reset();
    editor().mutableEditState().selectedEffect.reset();
    ed().setNeedsRefresh(RefreshFlags::changeEffect);
    ed().refresh();
    EXPECT_FALSE(tool.gizmo()->superview()) << "no mesh selected: off the canvas";
}

}  // namespace
}  // namespace pemlark::test
