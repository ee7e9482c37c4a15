// A bone or mesh effect on a stroke's animation layer, edited and removed again in the window of
// the flickmoth executable: the editor leaves the effect's mode for the transform tool, and the
// side panel's list and inspector show the selected layer.
#include "tests/app/AppStrokeSessionSupport.hpp"

namespace pemlark::apptest {
namespace {

class AppBonesSession : public AppStrokeSession {
protected:
    // Picks the effect from the inspector's effects list, scrolled to it when it lies below the
    // list's end; true once the list has closed.
    bool pickEffect(const std::string& kind) {
        if (!click("inspector.effects.add")) return false;
        const std::string item = "library/item/" + kind;
        if (!session.waitForView(item) || !session.waitForSettledMap()) return false;
        auto views = session.views();
        const auto grid = views.find("library/grid");
        if (grid == views.end() || !views.contains(item)) return false;
        if (views.at(item)[1] + views.at(item)[3] > grid->second[1] + grid->second[3]) {
            if (!session.scroll(WindowSession::centreOf(grid->second), 3) || !session.waitForSettledMap()) return false;
            views = session.views();
            if (!views.contains(item)) return false;
        }
        return session.clickCentre(views.at(item)) && session.waitForViewToGo("library/item/");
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
    // The inspector's second tab, the animation layer's.
    const auto tabs = session.waitForView("inspector.tabSelector");
    ASSERT_TRUE(tabs);
    ASSERT_TRUE(session.click({double((*tabs)[0] + (*tabs)[2] * 3 / 4), double((*tabs)[1] + (*tabs)[3] / 2)}));
    ASSERT_TRUE(session.waitForSettledMap());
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
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(stroked.app->wait(), 0) << stroked.app->standardError();
}

}  // namespace
}  // namespace pemlark::apptest
