// The inspector drawn headless in light and dark at scales 1 and 2: every control kind in titled
// and untitled groups (one without background), the second tab, the dropdown list pushed with
// its groups, button and a left inset of 24, a sub-page, and a shortcut row recording. PNGs kept
// in $PEMLARK_UI_SCREEN_DIR when set and checked by pngcheck, those at scale 1 compared with their
// golden pictures in tests/fixtures/golden/inspector; rows found by their identifiers.
#include "InspectorGallery.hpp"
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/SubInspectorControlCells.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using inspectortest::GalleryModel;
using inspectortest::InspectorHost;

const char* galleryThemeName(Theme t) { return t == Theme::dark ? "dark" : "light"; }

// A nested page of the gallery: an inspector of its own.
class GallerySubPage final : public ui::ViewController {
protected:
    void viewDidLoad() override {
        view()->setBackgroundColor(theme::colors().background_2);
        title = "More settings";
    }
};

class InspectorGallery : public inspectortest::InspectorTest {
protected:
    void TearDown() override { setCurrentTheme(Theme::dark); }
    // Tolerance of the golden check: 0.5 % of the pixels may differ by more than 24 of 255.
    void picture(InspectorHost& host, const std::string& name, double scale) {
        if (scale == 1)
            test::expectWindowGolden(*host.window, test::pictureFolder(temp.path()), "inspector", name);
        else
            test::writeWindowPicture(*host.window, test::pictureFolder(temp.path()), name);
    }
    pemlark::testing::TempDirectory temp;
};

TEST_F(InspectorGallery, EveryControlKindInBothThemesAtBothScales) {
    for (const double scale : {1.0, 2.0}) {
        for (const Theme t : THEME_ALL_CASES) {
            SCOPED_TRACE(std::string(galleryThemeName(t)) + " x" + std::to_string(int(scale)));
            setCurrentTheme(t);
            PropertyInspectorView::Options options;
            options.dropdownLeftInset = 24;
            InspectorHost host({380, 1180}, options, scale);
            host.window->setOverrideUserInterfaceStyle(uiStyle(t));
            host.window->setBackgroundColor(theme::colors().background_2);
            auto model = std::make_shared<GalleryModel>();
            host.show(inspectortest::galleryGroups(model, [] { return std::make_shared<GallerySubPage>(); }));
            const std::string suffix = std::string("-") + galleryThemeName(t) + "-x" + std::to_string(int(scale));
            picture(host, "inspector-gallery" + suffix, scale);
            for (const char* id : {"gallery.opacity", "gallery.blend", "gallery.visible", "gallery.transform", "gallery.fill",
                                   "gallery.alignment", "gallery.separator", "gallery.name", "gallery.size",
                                   "gallery.resolution", "gallery.texture", "gallery.more", "gallery.shortcut",
                                   "gallery.reset", "gallery.stack"})
                EXPECT_TRUE(ui::test::findViewByAccessibilityIdentifier(*host.window, std::string("inspector.") + id)) << id;

            // The shortcut row recording.
            const auto shortcut = host.cell<KeyboardShortcutControlCell>(GUID("gallery.shortcut"));
            ASSERT_TRUE(shortcut);
            shortcut->toggleRecording();
            host.update();
            picture(host, "inspector-shortcut-recording" + suffix, scale);
            shortcut->toggleRecording();

            // The second tab.
            host.inspector->setControlGroups(inspectortest::galleryGroups(model), inspectortest::gallerySecondTab(model));
            host.root().setTabTitles("Path", "Animation layer");
            host.root().tabSelector()->setSelectedIndex(1);
            host.root().refresh();
            host.update();
            picture(host, "inspector-second-tab" + suffix, scale);
            host.root().tabSelector()->setSelectedIndex(0);
            host.show(inspectortest::galleryGroups(model, [] { return std::make_shared<GallerySubPage>(); }));

            // The dropdown list pushed.
            const auto dropdown = host.cell<DropDownControlCell>(GUID("gallery.blend"));
            ASSERT_TRUE(dropdown);
            dropdown->presentDropdown();
            host.settle();
            picture(host, "inspector-dropdown-list" + suffix, scale);
            host.inspector->navigationController()->popViewController(false);
            host.settle();

            // A sub-page.
            const auto more = host.cell<SubInspectorControlCell>(GUID("gallery.more"));
            ASSERT_TRUE(more);
            more->openSubInspector();
            host.settle();
            picture(host, "inspector-sub-page" + suffix, scale);
            host.inspector->navigationController()->popViewController(false);
            host.settle();
        }
    }
}

}  // namespace
}  // namespace pemlark
