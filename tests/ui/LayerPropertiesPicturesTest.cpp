// The layer properties panel drawn in the inspector in light and dark, one picture per layer
// kind, an effect's page and the drawing-guide settings, each row found by its id and each
// picture compared with its golden one in tests/fixtures/golden/properties (set
// PEMLARK_UI_SCREEN_DIR to keep the pictures).
#include "InspectorTestSupport.hpp"
#include "LayerPanelTestSupport.hpp"

#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/ui/properties/DrawingGuideSettingsPanel.hpp"
#include "engine/ui/properties/LayerPropertiesPanel.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

class LayerPropertiesPictures : public test::LayerPanelFixture {};

TEST_F(LayerPropertiesPictures, EachKindsPanelIsDrawnInBothThemes) {
    const auto pixel = addLayer<PixelLayer>("pixel");
    const auto camera = addLayer<CameraLayer>("camera");
    const auto background = addLayer<BackgroundLayer>("background");
    const auto animation = addLayer<StandardAnimationLayer>("animation");
    const auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{GUID("inner")}, GUID("symbol"));
    clip().layers.add(symbol);
    const auto blur = addLayer<GaussianBlurEffect>("blur");
    blur->effectTargetId = pixel->id();
    pixel->effects = std::vector<GUID>{blur->id()};
    text->text = "Flickmoth";
    path->strokeWidth = 12;
    struct Page {
        const char* name;
        std::function<std::vector<InspectorControlGroup>()> groups;
        std::string firstRow;  // found on screen
    };
    const auto panel = [&](const BaseLayer& l) {
        return [&] { return layerPropertyGroups(weakHost(), l.id(), l.type()); };
    };
    const Page pages[] = {
        {"pixel", panel(*pixel), "effects_" + pixel->id().text()},
        {"text", panel(*text), "font_size_" + text->id().text()},
        {"path", panel(*path), "cap_style_" + path->id().text()},
        {"symbol", panel(*symbol), "loop_mode_" + symbol->id().text()},
        {"camera", panel(*camera), "camera_darkening_" + camera->id().text()},
        {"frame-by-frame", panel(*animation), "action.layer_toggle_onion_skin_" + animation->id().text()},
        {"background", panel(*background), "infinite_background_" + background->id().text()},
        {"effect", panel(*blur), "gaussian.radius_" + blur->id().text()},
        {"guides", [&] { return showDrawingGuideSettings(weakHost()); }, "drawing_guide_opacity"},
    };
    editDrawingGuideSettings(ed());
    pemlark::testing::TempDirectory temp;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        inspectortest::inBothThemes({360, 1100}, clock, editor().editor(),
                                    [&](inspectortest::InspectorHost& inspector, const char* themeName) {
            inspector.show(page.groups());
            // Tolerance of the golden check: 0.5 % of the pixels may differ by more than 24 of 255.
            test::expectWindowGolden(*inspector.window, test::pictureFolder(temp.path()), "properties",
                                     std::string("layer-properties-") + page.name + "-" + themeName);
            EXPECT_TRUE(ui::test::findViewByAccessibilityIdentifier(*inspector.window, "inspector." + page.firstRow));
        });
    }
}

// The gradient tool over a layer that holds nothing yet: the Layer tab says where gradients are
// made, beside the animation layer's tab.
TEST_F(LayerPropertiesPictures, TheGradientToolsNoteIsDrawnInBothThemes) {
    const auto animation = addLayer<StandardAnimationLayer>("animation");
    pemlark::testing::TempDirectory temp;
    // The side panel's width, at which the note takes three lines.
    inspectortest::inBothThemes({300, 320}, clock, editor().editor(),
                                [&](inspectortest::InspectorHost& inspector, const char* themeName) {
        inspector.show({gradientToolNoteGroup()}, layerPropertyGroups(weakHost(), animation->id(), animation->type()));
        inspector.root().setTabTitles(localized("layer"), localized("layer.animation"));
        inspector.update();
        // Tolerance of the golden check: 0.5 % of the pixels may differ by more than 24 of 255.
        test::expectWindowGolden(*inspector.window, test::pictureFolder(temp.path()), "properties",
                                 std::string("layer-properties-gradient-tool-") + themeName);
        EXPECT_TRUE(ui::test::findViewByAccessibilityIdentifier(*inspector.window, "inspector.gradient_tool_note"));
    });
}

}  // namespace
}  // namespace pemlark
