// The brush editor as pictures in light and dark: each mode's stroke tab at 1920, 900 (compact
// tab column) and 700 (mobile) points wide, the dual-brush tab with its selector, the wet-mix
// tab's info row; each compared with its golden picture.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "engine/ui/brushes/DualBrushSelectorView.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = Preferences::BrushEditorTab;

struct PictureCase {
    const char* name;
    Theme theme;
    double width, height;
    BrushMode mode;
    bool dual;
    T tab;
};

class BrushEditorPicturesTest : public BrushEditorFixture {
protected:
    void takePicture(const PictureCase& c) {
        SCOPED_TRACE(c.name);
        preferences().setBrushEditorTab(c.tab);
        const BrushSettingsHandle brush = addBrush(newSettings(c.mode), c.dual ? std::optional(newSettings()) : std::nullopt);
        closeBrushEditor();
        open({c.width, c.height});
        setTheme(c.theme);
        showBrushEditor(brush, c.width, c.height);
        applyThemeForTraitCollection(*brushEditor);
        settle(12);
        // The selector's thumbnails load in the background.
        const auto& selector = *brushEditor->dualBrushSelectorView();
        for (int i = 0; c.dual && i < 100 && !(selector.primaryImageView()->image() && selector.secondaryImageView()->image()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the render runs on a worker
            settle(2);
        }
        if (c.dual) ASSERT_TRUE(selector.primaryImageView()->image());
        ASSERT_TRUE(find("brush_editor/done"));
        const std::vector<std::byte> png = writePNG(c.name);
        ASSERT_FALSE(png.empty());
        testkit::expectGoldenPicture("brushes", c.name, png);
    }
};

TEST_F(BrushEditorPicturesTest, EachModesStrokeTabInTheThreeLayouts) {
    for (const PictureCase& c :
         {PictureCase{"brush-editor-pixel-stroke-wide-light", Theme::light, 1920, 1080, BrushMode::pixel, false, T::stroke},
          PictureCase{"brush-editor-pixel-stroke-wide-dark", Theme::dark, 1920, 1080, BrushMode::pixel, false, T::stroke},
          PictureCase{"brush-editor-vector-shape-stroke-compact-light", Theme::light, 900, 800, BrushMode::vectorShape, false,
                      T::stroke},
          PictureCase{"brush-editor-vector-shape-stroke-compact-dark", Theme::dark, 900, 800, BrushMode::vectorShape, false,
                      T::stroke},
          PictureCase{"brush-editor-vector-stroke-stroke-mobile-light", Theme::light, 700, 900, BrushMode::vectorStroke, false,
                      T::stroke},
          PictureCase{"brush-editor-vector-stroke-stroke-mobile-dark", Theme::dark, 700, 900, BrushMode::vectorStroke, false,
                      T::stroke}})
        takePicture(c);
}

// One screen per test: the selector's thumbnails come from the first editor of the run.
TEST_F(BrushEditorPicturesTest, TheDualBrushTabLight) {
    takePicture({"brush-editor-dual-brush-wide-light", Theme::light, 1920, 1080, BrushMode::pixel, true, T::dualBrush});
}
TEST_F(BrushEditorPicturesTest, TheDualBrushTabDark) {
    takePicture({"brush-editor-dual-brush-wide-dark", Theme::dark, 1920, 1080, BrushMode::pixel, true, T::dualBrush});
}
TEST_F(BrushEditorPicturesTest, TheWetMixInfoRowLight) {
    takePicture({"brush-editor-wet-mix-info-light", Theme::light, 1920, 1080, BrushMode::pixel, true, T::wetMix});
}
TEST_F(BrushEditorPicturesTest, TheWetMixInfoRowDark) {
    takePicture({"brush-editor-wet-mix-info-dark", Theme::dark, 1920, 1080, BrushMode::pixel, true, T::wetMix});
}

}  // namespace
}  // namespace pemlark::editorscreentest
