// A bone or mesh effect on a stroke's animation layer, edited and removed again in the window of
// the flickmoth executable: the editor leaves the effect's mode for the transform tool, and the
// side panel's list and inspector show the selected layer; bones drawn by drags, saved where the
// pointer went; a bone chosen on the hierarchy page drawn selected, also once its row is dragged
// and after that drag's undo; and a vector stroke and a text turned by a bone on the canvas, in an
// exported picture and after a relaunch, the text's own position kept.
#include "engine/core/Preferences.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include <numbers>

namespace pemlark::apptest {
namespace {

class AppBonesSession : public AppStrokeSession {
protected:
    // The views the side panel shows, with their frames, once the window has settled.
    WindowSession::Frames sidePanel() const {
        WindowSession::Frames shown;
        if (!session.waitForSettledMap()) return shown;
        const auto views = session.views();
        const auto panel = views.find("editor.layersPanel");
        if (panel == views.end()) return shown;
        const auto& a = panel->second;
        for (const auto& [id, f] : views)
            if (f[2] > 0 && f[3] > 0 && f[0] >= a[0] && f[1] >= a[1] && f[0] + f[2] <= a[0] + a[2] &&
                f[1] + f[3] <= a[1] + a[3])
                shown.emplace(id, f);
        return shown;
    }
    // The timeline's layer rows, top first.
    std::vector<WindowSession::Frame> timelineRows() const {
        std::vector<WindowSession::Frame> rows;
        const auto views = session.views();
        const auto column = views.find("timeline.layerColumn");
        if (column == views.end()) return rows;
        const auto& c = column->second;
        for (const auto& [id, f] : views)
            if (id.starts_with("layers.row.") && f[0] >= c[0] && f[0] + f[2] <= c[0] + c[2]) rows.push_back(f);
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
        return rows;
    }
    // Whether a view whose identifier starts with the prefix lies inside the area's frame.
    static bool shownInside(const WindowSession::Frames& views, const std::string& prefix, const std::string& area) {
        const auto box = views.find(area);
        if (box == views.end()) return false;
        const auto& a = box->second;
        return std::any_of(views.begin(), views.end(), [&](const auto& entry) {
            const auto& [id, f] = entry;
            return id.starts_with(prefix) && f[2] > 0 && f[3] > 0 && f[0] >= a[0] && f[1] >= a[1] &&
                   f[0] + f[2] <= a[0] + a[2] && f[1] + f[3] <= a[1] + a[3];
        });
    }
    // What the window shows once an effect's mode has ended: the tool group with the transform
    // tool's controls, the stroke's row in the layer list and the layer's sections in the
    // inspector. Says what is missing, empty when nothing is.
    std::string missingAfterTheMode() const {
        std::string missing;
        session.waitUntil([&] {
            const auto views = session.views();
            missing.clear();
            const auto want = [&](bool shown, const char* what) {
                if (!shown) missing += std::string(missing.empty() ? "" : ", ") + what;
            };
            const auto has = [&](const std::string& prefix) {
                return std::any_of(views.begin(), views.end(), [&](const auto& e) { return e.first.starts_with(prefix); });
            };
            want(!has("editor/tool/back") && has("editor/tool/brush"), "the tool group");
            want(has("tools.transform.scaling_mode"), "the transform tool's controls");
            want(shownInside(views, "layers.row.", "editor.layers"), "the layer's row in the list");
            want(shownInside(views, "inspector.opacity_", "editor.inspector") &&
                     shownInside(views, "inspector.effects.add", "editor.inspector"),
                 "the layer's sections in the inspector");
            return missing.empty();
        });
        return missing;
    }
};

// Each row adds the effect to the stroke's animation layer, edits it with its mode's first tool
// where it has an edit, removes it one way, and checks the window; the first two rows are the
// steps of a report, whose panels stayed empty (the trash, then bones again with a bone drawn
// and the Delete key, then another drag).
TEST_F(AppBonesSession, ABoneOrMeshEffectRemovedLeavesTheTransformToolAndThePanelsOnTheLayer) {
    enum class Removal { trash, deleteKey, undo };
    struct Row {
        const char* name;
        const char* effect;   // the list's item
        const char* tool;     // the mode's tool that edits it
        bool edit;            // a bone dragged, a mesh point clicked
        Removal removal;
    };
    const Row rows[] = {
        {"bones, trash", "layer.bones", "editor/tool/add_bone", false, Removal::trash},
        {"bones drawn, Delete key", "layer.bones", "editor/tool/add_bone", true, Removal::deleteKey},
        {"bones drawn, undone twice", "layer.bones", "editor/tool/add_bone", true, Removal::undo},
        {"mesh point, trash", "layer.mesh", "editor/tool/mesh_add", true, Removal::trash},
        {"mesh point, Delete key", "layer.mesh", "editor/tool/mesh_add", true, Removal::deleteKey},
        {"mesh, undone", "layer.mesh", "editor/tool/mesh_add", false, Removal::undo},
    };
    Stroked stroked = launchWithAStroke("Bones", "bones-1-stroke");
    ASSERT_TRUE(stroked.app && stroked.drawing);
    ASSERT_TRUE(click("editor/layers"));
    ASSERT_TRUE(session.waitForView("editor.layers"));
    ASSERT_TRUE(click("editor/properties"));
    ASSERT_TRUE(session.waitForView("inspector.tabSelector"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(chooseTab(true));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    int n = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "bones-" + std::to_string(++n);
        ASSERT_TRUE(pickEffect(row.effect));
        ASSERT_TRUE(session.waitForView("editor/tool/back")) << "the effect's mode";
        ASSERT_TRUE(click(row.tool));
        ASSERT_TRUE(session.waitForSettledMap());
        if (row.edit) {
            if (std::string_view(row.effect) == "layer.bones") {
                ASSERT_TRUE(session.drag(on(*paper, 0.5, 0.3), on(*paper, 0.5, 0.6)));
                ASSERT_TRUE(session.waitForView("inspector.bone_name_")) << "the new bone is selected";
            } else {
                ASSERT_TRUE(session.click(on(*paper, 0.6, 0.5)));
            }
            ASSERT_TRUE(session.waitForSettledMap());
        }
        screenshot(name + "-effect");
        switch (row.removal) {
        case Removal::trash: ASSERT_TRUE(click("editor/delete")); break;
        case Removal::deleteKey: ASSERT_TRUE(session.pressKeys("Delete")); break;
        case Removal::undo:
            if (row.edit) {
                ASSERT_TRUE(session.pressKeys("ctrl+z"));
                ASSERT_TRUE(session.waitForViewToGo("inspector.bone_name_")) << "the bone undone";
                ASSERT_TRUE(session.waitForSettledMap());
            }
            ASSERT_TRUE(session.pressKeys("ctrl+z"));
            break;
        }
        EXPECT_EQ(missingAfterTheMode(), "");
        screenshot(name + "-removed");
        if (row.removal == Removal::deleteKey && std::string_view(row.effect) == "layer.bones") {
            // The report's next drag on the page, now with the transform tool.
            ASSERT_TRUE(session.drag(on(*paper, 0.6, 0.3), on(*paper, 0.6, 0.6)));
            ASSERT_TRUE(session.waitForSettledMap());
            EXPECT_EQ(missingAfterTheMode(), "") << "after a drag on the page";
        }
    }

    // The report's steps to their end: bones again, a bone drawn, the Delete key (the effect
    // goes), a drag, the Delete key again, which deletes the stroke's layer, the drawing's only
    // one. The drawing then lists no layer and the inspector has no layer to show; the panels are
    // as selecting another layer and this one again leaves them.
    ASSERT_TRUE(pickEffect("layer.bones"));
    ASSERT_TRUE(click("editor/tool/add_bone"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.drag(on(*paper, 0.5, 0.3), on(*paper, 0.5, 0.6)));
    ASSERT_TRUE(session.waitForView("inspector.bone_name_"));
    ASSERT_TRUE(session.pressKeys("Delete"));
    EXPECT_EQ(missingAfterTheMode(), "");
    ASSERT_TRUE(session.drag(on(*paper, 0.6, 0.3), on(*paper, 0.6, 0.6)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.pressKeys("Delete"));
    WindowSession::Frames emptied;
    EXPECT_TRUE(session.waitUntil([&] {
        emptied = sidePanel();
        return std::none_of(emptied.begin(), emptied.end(), [](const auto& e) {
            return e.first.starts_with("layers.row.") || e.first.starts_with("inspector.opacity_");
        });
    })) << "no layer listed, no layer's sections";
    EXPECT_TRUE(emptied.contains("editor.layers") && emptied.contains("editor.inspector")) << "both containers open";
    screenshot("bones-8-drawing-emptied");
    const auto layerRows = timelineRows();
    ASSERT_EQ(layerRows.size(), 2u) << "the animation layer and the background";
    ASSERT_TRUE(session.clickCentre(layerRows[1]));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickCentre(layerRows[0]));
    ASSERT_TRUE(session.waitForSettledMap());
    // Selecting the background closed the layer list, which it has none of.
    if (!sidePanel().contains("editor.layers")) {
        ASSERT_TRUE(click("editor/layers"));
    }
    EXPECT_EQ(sidePanel(), emptied) << "the panels as a new selection shows them";
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(stroked.app->wait(), 0) << stroked.app->standardError();
}

// A mesh effect on the stroke's layer and three points clicked in a line across the page, which
// make no triangle: the canvas and the layer's row both go on showing the stroke, where the row's
// thumbnail was empty (the mesh gave the layer the points' box, a line without height).
TEST_F(AppBonesSession, AMeshOfThreePointsInALineLeavesTheStrokeInTheLayersThumbnail) {
    Stroked stroked = launchWithAStroke("MeshLine", "mesh-line-1-stroke");
    ASSERT_TRUE(stroked.app && stroked.drawing);
    ASSERT_TRUE(click("editor/layers"));
    ASSERT_TRUE(session.waitForView("editor.layers"));
    ASSERT_TRUE(click("editor/properties"));
    ASSERT_TRUE(session.waitForView("inspector.tabSelector"));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    // The ink inside the thumbnail of the drawing's layer row (40 points, 14 in from the row's
    // left and centred in its height), once it holds at least `least`; the last count otherwise.
    const auto thumbnailInk = [&](const std::string& name, long least) {
        long ink = -1;
        int n = 0;
        session.waitUntil([&] {
            const auto rows = sidePanel();
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& e) {
                return e.first.starts_with("layers.row.") && shownInside(rows, e.first, "editor.layers");
            });
            const auto picture = readShot(shot(name + "-" + std::to_string(++n)));
            if (row == rows.end() || !picture) return false;
            const auto& f = row->second;
            const Frame inside{f[0] + 16, f[1] + (f[3] - 40) / 2 + 2, 36, 36};
            ink = 0;
            for (long y = inside[1]; y < inside[1] + inside[3]; ++y)
                for (long x = inside[0]; x < inside[0] + inside[2]; ++x)
                    ink += picture->inside(x, y) && isInk(picture->at(x, y));
            return ink >= least;
        });
        return ink;
    };
    const long before = thumbnailInk("mesh-line-2-row", 20);
    ASSERT_GE(before, 20) << "the row shows the stroke";
    ASSERT_TRUE(pickEffect("layer.mesh"));
    ASSERT_TRUE(click("editor/tool/mesh_add"));
    ASSERT_TRUE(session.waitForSettledMap());
    for (const double x : {0.1, 0.4, 0.7}) {
        ASSERT_TRUE(session.click(on(*paper, x, 0.6)));
        ASSERT_TRUE(session.waitForSettledMap());
    }
    EXPECT_GE(thumbnailInk("mesh-line-3-points", before / 2), before / 2) << "the row still shows the stroke";
    const auto drawn = inkOnPaper("mesh-line-4-page", *paper, [&](const Drawing& d) { return d.inked >= 500; });
    ASSERT_TRUE(drawn);
    EXPECT_GE(drawn->inked, stroked.drawing->inked / 2) << "the page still shows the stroke";
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(stroked.app->wait(), 0) << stroked.app->standardError();
}

// The pixels of the shot inside the box within 40 of the colour on every channel.
long pixelsOfColour(const Shot& shot, const std::array<long, 4>& box, RGBColor colour) {
    const std::array<int, 3> want{colour.rI(), colour.gI(), colour.bI()};
    long n = 0;
    for (long y = box[1]; y < box[1] + box[3]; ++y)
        for (long x = box[0]; x < box[0] + box[2]; ++x) {
            if (!shot.inside(x, y)) continue;
            const std::array<int, 3>& rgb = shot.at(x, y);
            n += std::abs(rgb[0] - want[0]) <= 40 && std::abs(rgb[1] - want[1]) <= 40 && std::abs(rgb[2] - want[2]) <= 40;
        }
    return n;
}

// Three bones drawn, the last selected; the effect's page, Edit Hierarchy, and a click on B1's
// row: the canvas draws B1 in the selected bones' colour and the last one no longer, with no
// other input. B1's row dragged to the top keeps B1 selected, and so does the drag's undo.
TEST_F(AppBonesSession, ABoneChosenOnTheHierarchyPageIsDrawnSelectedAlsoAfterItsRowIsDraggedAndTheDragUndone) {
    Stroked stroked = launchWithAStroke("Hierarchy", "bones-hierarchy-1-stroke");
    ASSERT_TRUE(stroked.app && stroked.drawing);
    const auto paper = addingBonesToTheAnimationLayer();
    ASSERT_TRUE(paper);
    const double columns[] = {0.25, 0.5, 0.75};
    for (const double x : columns) {
        if (x != columns[0]) {
            // A click far from the bones deselects the last: the next is a root bone of its own.
            ASSERT_TRUE(session.click(on(*paper, 0.1, 0.9)));
            ASSERT_TRUE(session.waitForViewToGo("inspector.bone_name_"));
        }
        ASSERT_TRUE(session.drag(on(*paper, x, 0.3), on(*paper, x, 0.6)));
        ASSERT_TRUE(session.waitForView("inspector.bone_name_")) << "the new bone is selected";
    }
    ASSERT_TRUE(session.waitForSettledMap());
    // A bone's box on the page: a band round the line its drag drew.
    const auto boneBox = [&](double x) {
        const graphics::Point top = on(*paper, x, 0.3), bottom = on(*paper, x, 0.6);
        return std::array<long, 4>{long(top.x) - 12, long(top.y), 24, long(bottom.y - top.y)};
    };
    const Preferences::Appearance colours;
    const auto selectedIn = [&](const Shot& s, double x) { return pixelsOfColour(s, boneBox(x), colours.boneSelectedColor); };
    const auto before = readShot(shot("bones-hierarchy-2-three-bones"));
    ASSERT_TRUE(before);
    ASSERT_GT(selectedIn(*before, 0.75), 20) << "the last bone drawn selected";
    ASSERT_EQ(selectedIn(*before, 0.25), 0);

    // The effect's Edit Hierarchy row lies below the bone's sections.
    const auto hierarchyRow = scrollInspectorTo("inspector.bone_edit_hierarchy_");
    ASSERT_TRUE(hierarchyRow);
    ASSERT_TRUE(click(*hierarchyRow)) << "Edit Hierarchy";
    ASSERT_TRUE(session.waitForView("layers.row.0")) << "the hierarchy page lists the bones";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("bones-hierarchy-3-page");
    ASSERT_TRUE(click("layers.row.0"));
    std::optional<Shot> after;
    EXPECT_TRUE(session.waitUntil([&] {
        after = readShot(shot("bones-hierarchy-4-first-chosen"));
        return after && selectedIn(*after, 0.25) > 20 && selectedIn(*after, 0.75) == 0;
    })) << "B1 drawn selected, the last bone no longer";

    // B1's row (the bottom one) dragged above the top row: the bones are stored anew, B1 last,
    // and B1 stays the selected bone.
    const auto bottom = session.waitForView("layers.row.0");
    const auto top = session.waitForView("layers.row.2");
    ASSERT_TRUE(bottom && top);
    const graphics::Point grip = WindowSession::centreOf(*bottom);
    ASSERT_TRUE(holdAndDragInWindow(session, grip, {grip.x, double((*top)[1] + 4)}, 0.6));
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_TRUE(session.waitUntil([&] {
        after = readShot(shot("bones-hierarchy-5-first-dragged"));
        return after && selectedIn(*after, 0.25) > 20 && selectedIn(*after, 0.5) == 0 && selectedIn(*after, 0.75) == 0;
    })) << "B1 still drawn selected after the reorder, no other bone";

    // Undone: the old order, and still B1 selected, not the bone now at B1's later index.
    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    EXPECT_TRUE(session.waitUntil([&] {
        after = readShot(shot("bones-hierarchy-6-reorder-undone"));
        return after && selectedIn(*after, 0.25) > 20 && selectedIn(*after, 0.5) == 0 && selectedIn(*after, 0.75) == 0;
    })) << "B1 drawn selected after the undo, no other bone";
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(stroked.app->wait(), 0) << stroked.app->standardError();
}

// A bone drawn by a drag starts and ends under the pointer, as saved: on the stroke's animation
// layer and on its pixel layer (a layer takes one bones effect: the second bone of each goes to
// the effect its row selects again, as a root bone), with the page as the editor fits it and
// zoomed out and moved. The page's place in the window gives the world's points.
TEST_F(AppBonesSession, ABoneDrawnByADragStartsAndEndsUnderThePointer) {
    struct Row {
        const char* name;
        bool animationLayer;  // the tab whose effect gets the bone
        int zoomOutNotches, panNotches;
        std::array<double, 4> drag;  // from and to, fractions of the page
    };
    const Row rows[] = {
        {"the animation layer, the page as fitted", true, 0, 0, {0.55, 0.35, 0.8, 0.7}},
        {"the pixel layer, the page as fitted", false, 0, 0, {0.55, 0.35, 0.8, 0.7}},
        {"the animation layer, the page zoomed out and moved", true, 3, 2, {0.3, 0.6, 0.1, 0.9}},
        {"the pixel layer, the page zoomed out and moved", false, 0, 0, {0.3, 0.6, 0.1, 0.9}},
    };
    const Float2 page{640, 480};
    Stroked stroked = launchWithAStroke("Bones placed", "bones-placed-1-stroke");
    ASSERT_TRUE(stroked.app && stroked.drawing);
    ASSERT_TRUE(click("editor/layers"));
    ASSERT_TRUE(click("editor/properties"));
    ASSERT_TRUE(session.waitForView("inspector.tabSelector"));
    struct Drawn {
        const char* name;
        bool animationLayer;
        Float2 from, to;  // world points
        float tolerance;  // three window points, in the world
    };
    std::vector<Drawn> drawn;
    auto paper = settledPaper();
    ASSERT_TRUE(paper);
    int n = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "bones-placed-" + std::to_string(++n);
        if (row.zoomOutNotches) {
            const long before = (*paper)[2];
            ASSERT_TRUE(controlWheelInWindow(session, on(*paper, 0.5, 0.5), 5, row.zoomOutNotches));
            ASSERT_TRUE(session.scroll(on(*paper, 0.5, 0.5), row.panNotches));
            ASSERT_TRUE(session.waitUntil([&] {
                paper = settledPaper();
                return paper && (*paper)[2] < before;
            })) << "the page smaller";
        }
        ASSERT_TRUE(chooseTab(row.animationLayer));
        const bool first =
            std::none_of(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.animationLayer == row.animationLayer; });
        if (first) {
            ASSERT_TRUE(pickEffect("layer.bones"));
        } else {
            const auto list = session.waitForView("inspector.effects_list");
            ASSERT_TRUE(list && session.waitForSettledMap());
            ASSERT_TRUE(session.click({double((*list)[0] + (*list)[2] / 3), double((*list)[1] + (*list)[3] / 2)}))
                << "the effect's row";
        }
        ASSERT_TRUE(click("editor/tool/add_bone")) << "the effect's mode";
        ASSERT_TRUE(session.waitForSettledMap());
        if (!first) {
            // A click far from the first bone deselects it: the next one is drawn as a root bone,
            // not as its child.
            ASSERT_TRUE(session.click(on(*paper, 0.1, 0.1)));
            ASSERT_TRUE(session.waitForViewToGo("inspector.bone_name_"));
        }
        const graphics::Point from = on(*paper, row.drag[0], row.drag[1]), to = on(*paper, row.drag[2], row.drag[3]);
        ASSERT_TRUE(session.drag(from, to));
        ASSERT_TRUE(session.waitForView("inspector.bone_name_")) << "the new bone is selected";
        screenshot(name);
        const auto world = [&](graphics::Point p) {
            return Float2{float((p.x - double((*paper)[0])) * page.x / double((*paper)[2])),
                          float((p.y - double((*paper)[1])) * page.y / double((*paper)[3]))};
        };
        drawn.push_back({row.name, row.animationLayer, world(from), world(to), 3 * page.x / float((*paper)[2])});
        ASSERT_TRUE(click("editor/tool/back"));
        ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the tool group again";
    }
    ASSERT_TRUE(session.quitByKeys());
    ASSERT_EQ(stroked.app->wait(), 0) << stroked.app->standardError();

    std::map<GUID, std::shared_ptr<BaseLayer>> stored;
    for (auto& layer : storedLayers(stroked.project)) stored[layer->id()] = std::move(layer);
    std::shared_ptr<BaseLayer> animationLayer;
    std::shared_ptr<PixelLayer> pixelLayer;
    for (const auto& [id, layer] : stored) {
        if (std::dynamic_pointer_cast<StandardAnimationLayer>(layer)) animationLayer = layer;
        if (auto pixel = std::dynamic_pointer_cast<PixelLayer>(layer)) pixelLayer = pixel;
    }
    ASSERT_TRUE(animationLayer && pixelLayer);
    // The bones of each target's effect in the order drawn; the pixel layer's space is its
    // transform's (the animation layer, at the top, adds none).
    const auto rigOf = [&](const BaseLayer& target) -> std::shared_ptr<BoneEffect> {
        if (!target.effects || target.effects->size() != 1) return nullptr;
        return std::dynamic_pointer_cast<BoneEffect>(stored[target.effects->front()]);
    };
    const std::map<bool, std::shared_ptr<BoneEffect>> rigs{{true, rigOf(*animationLayer)}, {false, rigOf(*pixelLayer)}};
    const AffineTransform worldToPixelLayer = pixelLayer->transform.getAffineTransform().inverted();
    std::map<bool, size_t> next;
    for (const Drawn& d : drawn) {
        SCOPED_TRACE(d.name);
        const std::shared_ptr<BoneEffect>& rig = rigs.at(d.animationLayer);
        ASSERT_TRUE(rig) << "the target's one bones effect saved";
        const size_t k = next[d.animationLayer]++;
        ASSERT_LT(k, rig->bones.size());
        const Bone& bone = rig->bones[k];
        ASSERT_EQ(bone.parentIndex, -1) << "a root bone, whose pose is in the target's space";
        const AffineTransform toTarget = d.animationLayer ? AffineTransform::identity : worldToPixelLayer;
        const Float2 root = toTarget * d.from, tip = toTarget * d.to;
        const Float2 end = boneEndPoint(bone.bindPose.position, bone.bindPose.rotation, bone.bindPose.scale);
        EXPECT_NEAR(bone.bindPose.position.x, root.x, d.tolerance) << "the root where the drag began";
        EXPECT_NEAR(bone.bindPose.position.y, root.y, d.tolerance);
        EXPECT_NEAR(end.x, tip.x, d.tolerance) << "the tip where it ended";
        EXPECT_NEAR(end.y, tip.y, d.tolerance);
    }
}

// A picture as a screenshot holds it: an exported PNG laid over white (its pixels are
// premultiplied, so a clear pixel is white and the ink stays dark); none when it does not decode.
std::optional<Shot> exportedPicture(const std::filesystem::path& png) {
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = image::decode(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!picture.ok()) return std::nullopt;
    const image::Image& decoded = *picture;
    Shot shot{long(decoded.width), long(decoded.height), {}};
    const auto* px = reinterpret_cast<const unsigned char*>(decoded.pixels.data());
    const int red = decoded.pixelOrder == image::PixelOrder::bgra ? 2 : 0, blue = 2 - red;
    shot.pixels.resize(size_t(shot.width * shot.height));
    for (auto& rgb : shot.pixels) {
        const int clear = 255 - px[3];
        rgb = {px[red] + clear, px[1] + clear, px[blue] + clear};
        px += 4;
    }
    return shot;
}

// Where a box of the page lies after a turn about a point: the box of its turned corners.
Rect turnedBox(const Rect& box, Float2 about, float turn) {
    const float c = std::cos(turn), s = std::sin(turn);
    std::optional<Rect> out;
    for (const Float2 corner : {box.origin, box.origin + Float2{box.size.x, 0}, box.origin + Float2{0, box.size.y},
                                box.origin + box.size}) {
        const Float2 v = corner - about;
        const Float2 p = about + Float2{v.x * c - v.y * s, v.x * s + v.y * c};
        out = out ? out->expandToInclude(p) : Rect(p, {0, 0});
    }
    return *out;
}

// The ink of a box of the page (page units) in a picture that shows the page in the frame.
struct PageInk {
    long count = 0;
    std::optional<Rect> box;  // page units
};
PageInk pageInk(const Shot& shot, const Frame& paper, const Rect& area, Float2 page) {
    const double sx = double(paper[2]) / page.x, sy = double(paper[3]) / page.y;
    PageInk ink;
    for (long y = long(paper[1] + area.origin.y * sy); y < long(paper[1] + (area.origin.y + area.size.y) * sy); ++y)
        for (long x = long(paper[0] + area.origin.x * sx); x < long(paper[0] + (area.origin.x + area.size.x) * sx); ++x) {
            if (!shot.inside(x, y) || !isInk(shot.at(x, y))) continue;
            ++ink.count;
            const Float2 p{float((double(x) + 0.5 - double(paper[0])) / sx), float((double(y) + 0.5 - double(paper[1])) / sy)};
            ink.box = ink.box ? ink.box->expandToInclude(p) : Rect(p, {0, 0});
        }
    return ink;
}

// How many pixels differ between the frame of one screenshot and the same-sized frame of another.
long changedBetween(const Shot& a, const Frame& fa, const Shot& b, const Frame& fb) {
    if (fa[2] != fb[2] || fa[3] != fb[3]) return -1;
    long changed = 0;
    for (long y = 0; y < fa[3]; ++y)
        for (long x = 0; x < fa[2]; ++x) {
            if (!a.inside(fa[0] + x, fa[1] + y) || !b.inside(fb[0] + x, fb[1] + y)) return -1;
            const auto& p = a.at(fa[0] + x, fa[1] + y);
            const auto& q = b.at(fb[0] + x, fb[1] + y);
            changed += std::abs(p[0] - q[0]) > 40 || std::abs(p[1] - q[1]) > 40 || std::abs(p[2] - q[2]) > 40;
        }
    return changed;
}

// A stroke of the vector pen and a text typed with the text tool, in the drawing of the scene's
// animation layer; the layer's bones effect, a bone drawn from the page's middle to the right and
// turned a quarter down with the bone transform tool. The canvas shows the stroke and the text
// turned about the bone's root, and so do a PNG exported from the export screen and the canvas
// after a relaunch; the text's X and Y rows in the Properties panel show what they showed before
// the turn. The turned text dragged with the pointer moves its own position by the drag, which the
// bone turns with it, also after the relaunch. The stroke stayed where it was drawn, and the drag
// put the text's own position where the bones had drawn it, plus the drag.
TEST_F(AppBonesSession, AVectorStrokeAndATextFollowTheirTurnedBoneOnTheCanvasInTheExportAndAfterARelaunch) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    const Float2 page{640, 480};
    const Float2 root{320, 240};  // the bone's, on the page; it turns a quarter about it
    const float turn = std::numbers::pi_v<float> / 2;
    const GUID project = makeProject("Skinned");
    engine.reset();
    std::unique_ptr<AppProcess> app = start(NO_PORTAL);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    ASSERT_TRUE(click("editor/properties"));
    ASSERT_TRUE(session.waitForView("editor.inspector"));
    ASSERT_TRUE(session.waitForSettledMap());
    auto paper = settledPaper();
    ASSERT_TRUE(paper);
    const auto at = [&](Float2 p) { return on(*paper, p.x / page.x, p.y / page.y); };

    // The vector pen from the brush library; a line across the page's upper right.
    ASSERT_TRUE(click("editor/tool/brush"));
    ASSERT_TRUE(session.waitForView("brush_library/edit")) << "the brush library";
    ASSERT_TRUE(click("brush_library/collection/pemlark.brushes.vector"));
    ASSERT_TRUE(click("brush_library/brush/pemlark.brush.vector_pen"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("brush_library/edit"));
    const graphics::Point from = at({360, 160}), to = at({460, 160});
    ASSERT_TRUE(session.run(WindowSession::pressAt(from) + WindowSession::stepMoves(from, to, 16, 0.02) + " mouseup 1"));
    ASSERT_TRUE(session.waitForSettledMap());
    // A text at the page's lower left.
    const Float2 typedAt{160, 300};
    ASSERT_TRUE(click("editor/tool/text"));
    ASSERT_TRUE(session.click(at(typedAt)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.type("Hi"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(click("editor/tool/brush")) << "a tool without a gizmo over the page";

    // The picture before the bones: the stroke's and the text's ink, and the text's rows.
    const Rect strokeArea(330, 130, 160, 60), textArea(120, 260, 210, 160);
    const auto before = readShot(shot("skinned-1-drawn"));
    ASSERT_TRUE(before);
    const PageInk stroke = pageInk(*before, *paper, strokeArea, page), text = pageInk(*before, *paper, textArea, page);
    ASSERT_GT(stroke.count, 100) << "the stroke shows";
    ASSERT_GT(text.count, 50) << "the text shows";
    const auto rows = session.views();
    ASSERT_TRUE(rows.contains("inspector.transform.x") && rows.contains("inspector.transform.y"))
        << "the text layer's transform rows";
    const Frame xRow = rows.at("inspector.transform.x"), yRow = rows.at("inspector.transform.y");

    // Bones on the animation layer: a bone drawn, then turned by its body.
    ASSERT_TRUE(chooseTab(true));
    ASSERT_TRUE(pickEffect("layer.bones"));
    ASSERT_TRUE(click("editor/tool/add_bone"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.drag(at(root), at(root + Float2{160, 0})));
    ASSERT_TRUE(session.waitForView("inspector.bone_name_")) << "the new bone is selected";
    ASSERT_TRUE(click("editor/tool/transform_bone"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.drag(at(root + Float2{96, 0}), at(root + Float2{0, 96})));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("skinned-2-turned");
    ASSERT_TRUE(click("editor/tool/back"));
    ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the tool group again";
    // The brush draws the layers as they are; the timeline's effects switch then shows the
    // effects again, with no tool and so no gizmo over the page.
    ASSERT_TRUE(click("editor/tool/brush"));
    ASSERT_TRUE(click("timeline.effects"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(chooseTab(false)) << "the text layer's tab";

    // The stroke and the text where the turn takes them (the text moved on by `textMoved` in its
    // parent's space before the turn), none left where they were. A picture of the page (the
    // window's, or the export's) says so.
    const auto textTarget = [&](Float2 textMoved) {
        return turnedBox(Rect(text.box->origin + textMoved, text.box->size), root, turn).inset(-6);
    };
    const auto followed = [&](const Shot& picture, const Frame& shown, Float2 textMoved, const std::string& where) {
        SCOPED_TRACE(where);
        bool all = true;
        for (const auto& [name, area, drawn, target] :
             {std::tuple{"the stroke", strokeArea, stroke, turnedBox(*stroke.box, root, turn).inset(-6)},
              std::tuple{"the text", textArea, text, textTarget(textMoved)}}) {
            const long there = pageInk(picture, shown, target, page).count;
            const long left = pageInk(picture, shown, area, page).count;
            const bool moved = there >= drawn.count * 8 / 10 && left <= drawn.count / 20;
            EXPECT_TRUE(moved) << name << ": " << there << " ink pixels where the turn takes its " << drawn.count
                               << ", " << left << " left where it was";
            all = all && moved;
        }
        return all;
    };
    // The picture once the text shows where it is due.
    const auto settledOn = [&](const std::string& name, Float2 textMoved) {
        std::optional<Shot> seen;
        int n = 0;
        session.waitUntil([&] {
            seen = readShot(shot(name + "-" + std::to_string(++n)));
            return seen && pageInk(*seen, *paper, textTarget(textMoved), page).count >= text.count * 8 / 10;
        });
        return seen;
    };
    // How many pixels of the X and of the Y row differ from those of a picture before.
    const auto rowChanges = [&](const Shot& then, const Frame& thenX, const Frame& thenY, const Shot& now) {
        const auto views = session.views();
        if (!views.contains("inspector.transform.x") || !views.contains("inspector.transform.y"))
            return std::pair<long, long>{-1, -1};
        return std::pair{changedBetween(then, thenX, now, views.at("inspector.transform.x")),
                         changedBetween(then, thenY, now, views.at("inspector.transform.y"))};
    };
    const std::optional<Shot> turned = settledOn("skinned-3-followed", {});
    ASSERT_TRUE(turned);
    EXPECT_TRUE(followed(*turned, *paper, {}, "the canvas"));
    EXPECT_EQ(rowChanges(*before, xRow, yRow, *turned), (std::pair<long, long>{0, 0}))
        << "the text's X and Y rows show its own position";

    // The picture exported from the export screen.
    const std::filesystem::path exported = test::engineTestRoot() / "chosen" / "Skinned.png";
    std::filesystem::create_directories(exported.parent_path());
    std::filesystem::remove(exported);
    ASSERT_TRUE(openExportScreen(session));
    ASSERT_TRUE(click("tabbedViewController.tab." + localized("export.tab.image")));
    ASSERT_TRUE(session.waitForView("export/panel/export.tab.image"));
    ASSERT_TRUE(click("export/export"));
    const auto chooser = ChooserDialog::await(display.name(), app->pid());
    ASSERT_TRUE(chooser) << "the picture is offered through the save chooser";
    ASSERT_TRUE(chooser->typeIn(exported));
    ASSERT_TRUE(session.waitForViewToGo("progress.")) << "the run ended once the copy was saved";
    const auto picture = exportedPicture(exported);
    ASSERT_TRUE(picture) << "a whole PNG";
    ASSERT_EQ(picture->width, 640);
    ASSERT_EQ(picture->height, 480);
    EXPECT_TRUE(followed(*picture, {0, 0, 640, 480}, {}, "the exported picture"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card")) << "the saved notice closes itself";
    ASSERT_TRUE(click("export/cancel"));
    ASSERT_TRUE(session.waitForViewToGo("export/export"));

    // The turned text dragged with the pointer 40 to the right: its own position moves by that
    // (and the bone turns the move down the page); its X row shows another number, its Y row not.
    const Float2 dragged{40, 0};
    ASSERT_TRUE(click("editor/tool/pointer"));
    const Rect drawnText = turnedBox(*text.box, root, turn);
    const Float2 grip = drawnText.origin + drawnText.size * 0.5f;
    ASSERT_TRUE(session.drag(at(grip), at(grip + dragged)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(click("editor/tool/brush"));
    ASSERT_TRUE(click("timeline.effects"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(chooseTab(false));
    const std::optional<Shot> moved = settledOn("skinned-4-dragged", dragged);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(followed(*moved, *paper, dragged, "the canvas after the drag"));
    const auto [xChanged, yChanged] = rowChanges(*before, xRow, yRow, *moved);
    EXPECT_GT(xChanged, 0) << "the X row shows the dragged position";
    EXPECT_EQ(yChanged, 0) << "the Y row as before";
    const auto movedRows = session.views();
    ASSERT_TRUE(movedRows.contains("inspector.transform.x") && movedRows.contains("inspector.transform.y"));
    const Frame movedX = movedRows.at("inspector.transform.x"), movedY = movedRows.at("inspector.transform.y");
    ASSERT_TRUE(session.quitByKeys());
    ASSERT_EQ(app->wait(), 0) << app->standardError();

    // Saved: the bone's turn is a keyframe of the effect; the text has the transform it was given
    // and then dragged to, the stroke its drawn line.
    std::shared_ptr<BoneEffect> rig;
    std::shared_ptr<TextLayer> textLayer;
    std::shared_ptr<VectorLayer> strokeLayer;
    for (const auto& layer : storedLayers(project)) {
        if (auto b = std::dynamic_pointer_cast<BoneEffect>(layer)) rig = b;
        if (auto t = std::dynamic_pointer_cast<TextLayer>(layer)) textLayer = t;
        if (auto v = std::dynamic_pointer_cast<VectorLayer>(layer)) strokeLayer = v;
    }
    ASSERT_TRUE(rig && textLayer && strokeLayer);
    ASSERT_EQ(rig->bones.size(), 1u);
    const KeyframeChannelData* rotation = rig->keyframes ? rig->keyframes->get(BoneEffect::Channels::ROT(0)) : nullptr;
    ASSERT_TRUE(rotation && rotation->count() == 1) << "the turn keyed at the frame";
    const std::vector<float>* keyed = rotation->values.as<float>();
    ASSERT_TRUE(keyed && keyed->size() == 1);
    EXPECT_NEAR(keyed->front(), turn, 0.05f);
    EXPECT_FALSE(textLayer->keyframes && !textLayer->keyframes->data.empty()) << "the text has no keyframes";
    // Its origin: the clicked point, and the drag on from there (a window point is 1.6 of the page).
    const Float2 origin = textLayer->transform.position - textLayer->transform.pivot.value_or(Float2{});
    EXPECT_NEAR(origin.x, typedAt.x + dragged.x, 12) << "the text dragged from where it was typed";
    EXPECT_NEAR(origin.y, typedAt.y + dragged.y, 12);
    EXPECT_EQ(textLayer->transform.rotation, 0);
    ASSERT_EQ(strokeLayer->shapes.size(), 1u);
    for (const PathControlPoint& p : strokeLayer->shapes[0].path.subpaths.at(0).controlPoints)
        EXPECT_NEAR(p.position.y, 160, 10) << "the stroke's line where it was drawn";

    // Relaunched: the canvas shows them turned, the rows as they were.
    app = start(NO_PORTAL);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    if (!session.waitForView("inspector.tabSelector", std::chrono::seconds(5))) {
        ASSERT_TRUE(click("editor/properties"));
    }
    ASSERT_TRUE(chooseTab(false));
    paper = settledPaper();
    ASSERT_TRUE(paper);
    const std::optional<Shot> back = settledOn("skinned-5-relaunched", dragged);
    ASSERT_TRUE(back);
    EXPECT_TRUE(followed(*back, *paper, dragged, "the canvas after a relaunch"));
    EXPECT_EQ(rowChanges(*moved, movedX, movedY, *back), (std::pair<long, long>{0, 0}))
        << "the text's X and Y rows after a relaunch";
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

}  // namespace
}  // namespace pemlark::apptest
