// The drawing-guide settings of the properties panel over a real project: the rows each guide
// type, mode and switch shows, the clamps of size and opacity, guide colours stored opaque and the
// ruler's with its alpha, the ruler recentred on every type choice, Done keeping and Cancel putting
// back the copy taken when editing began (read back from the saved project by sqlite3 and
// python3), Reset of the current type only, snapping kept on the editor, and no undo step.
#include "InspectorTestSupport.hpp"
#include "LayerPanelTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"
#include "engine/ui/properties/DrawingGuideSettings.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

std::vector<std::string> ids(const InspectorControlGroup& group) {
    std::vector<std::string> out;
    for (const AnyInspectorControl& c : group.controls) out.push_back(c.id().text());
    return out;
}

class DrawingGuideSettingsPanel : public test::LayerPanelFixture {
protected:
    void SetUp() override {
        LayerPanelFixture::SetUp();
        ed().editDrawingGuideSettings();  // the state made, the guide on, the copy for Cancel taken
        ASSERT_TRUE(ed().drawingGuidesState());
        ed().refresh();
    }
    [[nodiscard]] GuidesAndRulerState guides() const { return *ed().drawingGuidesState(); }
    void change(const std::function<void(GuidesAndRulerState&)>& body) {
        GuidesAndRulerState s = guides();
        body(s);
        ed().setDrawingGuidesState(s);
    }
    [[nodiscard]] std::vector<InspectorControlGroup> groups() const { return showDrawingGuideSettings(weakHost()); }
    // The control of the id in the panel as built now.
    template <class C>
    [[nodiscard]] C control(const std::string& id) const {
        for (const auto& g : groups())
            for (const AnyInspectorControl& c : g.controls)
                if (c.id() == GUID(id)) return *c.as<C>();
        ADD_FAILURE() << "no control " << id;
        return C{};
    }
    void slide(const std::string& id, float v) const {
        control<SliderControl>(id).onChange(ContinuousValue<float>{v, ContinuousInputState::changed});
    }
    void pickColor(const std::string& id, Fill fill) const {
        control<ColorControl>(id).onChange(ContinuousValue<Fill>{std::move(fill), ContinuousInputState::ended});
    }
    void choose(const std::string& id, std::any value) const {
        control<DropdownControl>(id).onChange(item(std::move(value)), DropdownControl::DropdownContext{});
    }
};

TEST_F(DrawingGuideSettingsPanel, EachTypeModeAndSwitchShowsItsRows) {
    using T = DrawingGuideType;
    using P = PerspectiveDrawingGuideMode;
    const std::vector<std::string> head{"drawing_guides_enabled", "drawing_guide_type"};
    const auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = head;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    struct Case {
        const char* what;
        T type;
        P mode;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"grid", T::grid, P::onePoint, with({"drawing_guide_size", "drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"})},
        {"isometric", T::isometric, P::onePoint, with({"drawing_guide_size", "drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"})},
        {"one point", T::perspective, P::onePoint, with({"drawing_guide_perspective_type", "drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"})},
        {"two points", T::perspective, P::twoPoint, with({"drawing_guide_perspective_type", "drawing_guide_opacity", "drawing_guide_color", "drawing_guide_color_2", "guide_drawing_assist_enabled"})},
        {"three points", T::perspective, P::threePoint, with({"drawing_guide_perspective_type", "drawing_guide_opacity", "drawing_guide_color", "drawing_guide_color_2", "drawing_guide_color_3", "guide_drawing_assist_enabled"})},
        {"ellipse", T::ellipse, P::onePoint, with({"drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"})},
        {"rectangle", T::rectangle, P::onePoint, with({"drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"})},
        {"symmetry", T::symmetry, P::onePoint, with({"drawing_guide_symmetry_mode", "guide_rotational_symmetry", "drawing_guide_opacity", "drawing_guide_color"})},
    };
    for (const Case& c : cases) {
        change([&](GuidesAndRulerState& s) {
            s.guideType = c.type;
            s.settingsOf(T::perspective).perspectiveMode = c.mode;
        });
        const auto g = groups();
        ASSERT_EQ(g.size(), 4u) << c.what;
        EXPECT_EQ(ids(g[1]), c.rows) << c.what;
    }
    const auto g = groups();
    EXPECT_EQ(ids(g[0]), std::vector<std::string>{"done_or_cancel_editing_drawing_guide_settings"});
    EXPECT_FALSE(g[0].visibleBackground);
    EXPECT_EQ(g[0].overrideInspectorTopPadding, 0);
    EXPECT_EQ(g[1].title, "Drawing Guides");
    EXPECT_EQ(g[2].title, "Ruler");
    EXPECT_FALSE(g[3].title);
    EXPECT_EQ(ids(g[3]), (std::vector<std::string>{"editor_snapping_enabled", "reset_editing_drawing_guide_settings"}));
    const ButtonStackControl stack = *g[0].controls[0].as<ButtonStackControl>();
    ASSERT_EQ(stack.buttons.size(), 2u);
    EXPECT_EQ(stack.buttons[0].label, "Cancel");
    EXPECT_EQ(stack.buttons[1].label, "Done");
    EXPECT_EQ(stack.cellHeight, 34);
    EXPECT_EQ(stack.margin, 8);

    // Switched off, each group keeps only its switch; switched on from the panel, the rows return.
    change([](GuidesAndRulerState& s) { s.guidesEnabled = false; s.rulerEnabled = false; });
    EXPECT_EQ(ids(groups()[1]), std::vector<std::string>{"drawing_guides_enabled"});
    EXPECT_EQ(ids(groups()[2]), std::vector<std::string>{"ruler_enabled"});
    control<ToggleControl>("ruler_enabled").onChange(true);
    EXPECT_EQ(ids(groups()[2]), (std::vector<std::string>{"ruler_enabled", "ruler_type", "ruler_color"}));
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::changeDrawingGuideState)) << "the panel is rebuilt";
}

TEST_F(DrawingGuideSettingsPanel, SizeOpacityAndColoursAreStoredAsLimited) {
    change([](GuidesAndRulerState& s) { s.guideType = DrawingGuideType::grid; });
    const int64_t side = std::min(ed().options().pixelLayerSize.x, ed().options().pixelLayerSize.y);
    EXPECT_EQ(control<SliderControl>("drawing_guide_size").max, float(side));
    EXPECT_EQ(control<SliderControl>("drawing_guide_size").min, 1);
    struct Case {
        float in;
        int64_t size;
    };
    for (const Case c : {Case{0.5f, 1}, Case{12.9f, 12}, Case{float(side) + 500, side}, Case{-3, 1}}) {
        slide("drawing_guide_size", c.in);
        EXPECT_EQ(guides().gridGuideSettings().size, c.size) << c.in;
    }
    for (const auto& [in, out] : {std::pair{-0.2f, 0.0f}, {1.4f, 1.0f}, {0.35f, 0.35f}}) {
        slide("drawing_guide_opacity", in);
        EXPECT_EQ(guides().gridGuideSettings().opacity, out) << in;
    }
    pickColor("drawing_guide_color", Fill::color(RGBAColor(0.2f, 0.4f, 0.6f, 0.5f)));
    EXPECT_EQ(guides().gridGuideSettings().color, (RGBColor{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(control<ColorControl>("drawing_guide_color").current(), Fill::color(RGBAColor(0.2f, 0.4f, 0.6f, 1)));
    EXPECT_FALSE(control<ColorControl>("drawing_guide_color").canSelectAlpha);
    change([](GuidesAndRulerState& s) { s.rulerEnabled = true; });
    pickColor("ruler_color", Fill::color(RGBAColor(1, 0, 0, 0.5f)));
    EXPECT_EQ(guides().rulerColor, RGBAColor(1, 0, 0, 0.5f));
    const GuidesAndRulerState before = guides();
    pickColor("ruler_color", Fill::gradient(GradientFill{}));
    pickColor("drawing_guide_color", Fill::gradient(GradientFill{}));
    EXPECT_EQ(guides(), before) << "gradients are ignored";
    EXPECT_EQ(steps(), 0u) << "no guide edit is an undo step";
}

TEST_F(DrawingGuideSettingsPanel, ChoosingARulerTypeRecentresAndStraightensTheRuler) {
    change([](GuidesAndRulerState& s) {
        s.rulerEnabled = true;
        s.rulerType = RulerType::ellipse;
        s.rulerOrigin = {3, 4};
        s.rulerRotation = 1.2f;
    });
    choose("ruler_type", RulerType::ellipse);
    const Int2 size = ed().options().pixelLayerSize;
    EXPECT_EQ(guides().rulerOrigin, (Float2{float(size.x) / 2, float(size.y) / 2}));
    EXPECT_EQ(guides().rulerRotation, 0);
    choose("ruler_type", RulerType::rectangle);
    EXPECT_EQ(guides().rulerType, RulerType::rectangle);
    choose("drawing_guide_type", DrawingGuideType::symmetry);
    choose("drawing_guide_symmetry_mode", SymmetryDrawingGuideMode::octagon);
    control<ToggleControl>("guide_rotational_symmetry").onChange(true);
    EXPECT_EQ(guides().guideType, DrawingGuideType::symmetry);
    EXPECT_EQ(guides().symmetryGuideSettings().symmetryMode, SymmetryDrawingGuideMode::octagon);
    EXPECT_TRUE(guides().symmetryGuideSettings().rotationSymmetry);
    choose("drawing_guide_type", std::string("not a type"));
    EXPECT_EQ(guides().guideType, DrawingGuideType::symmetry);
    EXPECT_EQ(drawingGuideTypeOptions()[0].items.size(), 6u);
    EXPECT_EQ(drawingGuideTypeOptions()[0].title, "Type");
    EXPECT_EQ(&drawingGuideTypeOptions(), &drawingGuideTypeOptions()) << "built once";
}

TEST_F(DrawingGuideSettingsPanel, DoneKeepsAndCancelPutsBackTheCopyAsSaved) {
    const auto savedGuides = [&] {
        EXPECT_TRUE(editor().saveUnsavedChanges());
        const std::filesystem::path data = ProjectManager::projectFolderPath(project->id()) / "data";
        std::string out;
        // sqlite3 takes the row, python3 reads its JSON.
        const std::string command =
            "sqlite3 " + test::shellQuoted(data.string()) +
            " \"SELECT CAST(value AS TEXT) FROM meta_d WHERE key = 'gS'\" | python3 -c " +
            test::shellQuoted("import json, sys\n"
                              "g = json.load(sys.stdin)\n"
                              "print(g.get('gE', False), g.get('gT', 0), g['grS'].get('s', 1))\n");
        EXPECT_EQ(test::runShell(command, &out), 0) << out;
        return out;
    };
    const GuidesAndRulerState copy = *ed().drawingGuidesStateForCancel();
    EXPECT_TRUE(copy.guidesEnabled) << "the copy is taken after beginning switched the guide on";
    choose("drawing_guide_type", DrawingGuideType::grid);
    slide("drawing_guide_size", 33);
    control<ButtonStackControl>("done_or_cancel_editing_drawing_guide_settings").buttons[1].onPress();  // Done
    EXPECT_FALSE(ed().isEditingGuideAndRulerSettings());
    EXPECT_EQ(guides().gridGuideSettings().size, 33);
    EXPECT_EQ(savedGuides(), "True 0 33\n");

    ed().editDrawingGuideSettings();
    choose("drawing_guide_type", DrawingGuideType::ellipse);
    control<ToggleControl>("drawing_guides_enabled").onChange(false);
    control<ButtonStackControl>("done_or_cancel_editing_drawing_guide_settings").buttons[0].onPress();  // Cancel
    EXPECT_FALSE(ed().isEditingGuideAndRulerSettings());
    EXPECT_EQ(guides().guideType, DrawingGuideType::grid);
    EXPECT_TRUE(guides().guidesEnabled);
    EXPECT_EQ(savedGuides(), "True 0 33\n");
    EXPECT_EQ(steps(), 0u);
}

TEST_F(DrawingGuideSettingsPanel, ResetRestoresTheCurrentTypeAndTheRulerOnly) {
    const Int2 size = ed().options().pixelLayerSize;
    const Float2 canvas{float(size.x), float(size.y)};
    change([](GuidesAndRulerState& s) {
        s.guideType = DrawingGuideType::perspective;
        s.settingsOf(DrawingGuideType::perspective).opacity = 0.9f;
        s.settingsOf(DrawingGuideType::perspective).perspectiveMode = PerspectiveDrawingGuideMode::threePoint;
        s.settingsOf(DrawingGuideType::grid).size = 7;
        s.rulerOrigin = {1, 2};
        s.rulerRotation = 2;
        s.rulerEnabled = true;
    });
    control<ButtonControl>("reset_editing_drawing_guide_settings").onPress();
    const GuidesAndRulerState after = guides();
    EXPECT_EQ(after.perspectiveGuideSettings(), getDefaultSettings(DrawingGuideType::perspective, canvas));
    EXPECT_EQ(after.gridGuideSettings().size, 7);
    EXPECT_EQ(after.guideType, DrawingGuideType::perspective);
    EXPECT_TRUE(after.rulerEnabled);
    EXPECT_EQ(after.rulerRotation, 0);
    EXPECT_NE(after.rulerOrigin, (Float2{1, 2})) << "the ruler's default placement";

    // Snapping is the editor's: set directly, nothing stored, no refresh.
    ed().refresh();
    const GuidesAndRulerState before = guides();
    control<ToggleControl>("editor_snapping_enabled").onChange(false);
    EXPECT_FALSE(ed().snappingEnabled);
    EXPECT_FALSE(control<ToggleControl>("editor_snapping_enabled").current());
    EXPECT_EQ(guides(), before);
    EXPECT_FALSE(ed().needsRefreshFlags().contains(RefreshFlags::changeDrawingGuideState));

    // Without a state: the two switches, off, and nothing stored.
    ed().setDrawingGuidesState(std::nullopt);
    const auto g = groups();
    EXPECT_EQ(ids(g[1]), std::vector<std::string>{"drawing_guides_enabled"});
    EXPECT_FALSE(control<ToggleControl>("drawing_guides_enabled").current());
    control<ToggleControl>("drawing_guides_enabled").onChange(true);
    control<ButtonControl>("reset_editing_drawing_guide_settings").onPress();
    EXPECT_FALSE(ed().drawingGuidesState());
}

TEST_F(DrawingGuideSettingsPanel, ThePageIsPicturedInLightAndDark) {
    test::useProgramLook();
    pemlark::testing::TempDirectory temp;
    change([](GuidesAndRulerState& s) {
        s.guideType = DrawingGuideType::perspective;
        s.settingsOf(DrawingGuideType::perspective).perspectiveMode = PerspectiveDrawingGuideMode::twoPoint;
        s.rulerEnabled = true;
    });
    for (const Theme t : THEME_ALL_CASES) {
        setCurrentTheme(t);
        inspectortest::InspectorHost panel(graphics::Size{360, 760}, PropertyInspectorView::Options{}, 1, &clock);
        panel.screen->editor = editor().editor();
        panel.window->setOverrideUserInterfaceStyle(uiStyle(t));
        panel.window->setBackgroundColor(theme::colors().background_2);
        panel.show(groups());
        EXPECT_TRUE(panel.cell<InspectorControlCell>(GUID("drawing_guide_color_2"))) << "shown";
        test::writeWindowPicture(*panel.window, test::pictureFolder(temp.path()),
                                 std::string("properties-drawing-guides") + (t == Theme::dark ? "-dark" : "-light"));
    }
    setCurrentTheme(Theme::dark);
}

}  // namespace
}  // namespace pemlark
