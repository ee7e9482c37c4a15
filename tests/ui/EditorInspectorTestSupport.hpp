#pragma once
// The inspector's tests on a project's editor: a host on the test's clock whose screen answers
// with the editor and the engine, and the dark theme again after each test.
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Current.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"

#include <memory>

namespace pemlark::inspectortest {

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
