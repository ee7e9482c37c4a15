#pragma once
// The inspector's tests on a project's editor: a host on the test's clock whose screen answers
// with the editor and the engine, the dark theme again after each test, and the colour picker a
// row opened.
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"

#include <memory>

namespace pemlark::inspectortest {

// The program's colour picker, found among the controllers under the screen.
inline std::shared_ptr<ColorPickerViewController> shownPicker(const ui::ViewController& from) {
    for (const auto& child : from.children()) {
        if (auto picker = std::dynamic_pointer_cast<ColorPickerViewController>(child)) return picker;
        if (auto deeper = shownPicker(*child)) return deeper;
    }
    return nullptr;
}

class EditorInspectorFixture : public test::EditorEditsFixture {
protected:
    void TearDown() override {
        host.reset();
        setCurrentTheme(Theme::dark);
        EditorEditsFixture::TearDown();
    }
    // A new host of the size.
    void makeHost(graphics::Size size) {
        host = std::make_unique<InspectorHost>(size, PropertyInspectorView::Options{}, 1, &clock);
        host->screen->editor = editor().editor();
        host->screen->engine = engine;
    }

    std::unique_ptr<InspectorHost> host;
};

}  // namespace pemlark::inspectortest
