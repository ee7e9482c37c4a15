/*
 * Puts a brush editor over an editor screen and gives tests typed access to its inspector rows,
 * settings and sketch texture. SetUp loads the default brushes, addBrush makes a brush in the
 * first collection, and showBrushEditor presents the editor that the accessors then read through
 * the shared brushEditor field. The accessors dereference that field unchecked, so showBrushEditor
 * has to come first. Showing a second editor closes the one before it, and TearDown closes the
 * last.
 */
#pragma once
// The brush editor presented full screen over a real project's editor screen, on a brush added
// to the real brush library with its reset copy, headless on the manual clock.
#include "engine/brush/BrushManager.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/brushes/BrushEditorDualBrushSelector.hpp"
#include "engine/ui/brushes/BrushEditorInspectorHost.hpp"
#include "engine/ui/brushes/BrushEditorLayout.hpp"
#include "engine/ui/brushes/BrushEditorPadArea.hpp"
#include "engine/ui/brushes/BrushEditorRows.hpp"
#include "engine/ui/brushes/BrushEditorTabColumn.hpp"
#include "engine/ui/brushes/BrushEditorTabHandlers.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::editorscreentest {

class BrushEditorFixture : public EditorScreenFixture {
protected:
    void SetUp() override {
        EditorScreenFixture::SetUp();
        test::loadDefaultBrushes(*engine->brushManager());
    }
    void TearDown() override {
        // The editor goes first, while the screen that presents it still exists.
        closeBrushEditor();
        EditorScreenFixture::TearDown();
    }
    // A new brush of the first collection, with a reset copy of the settings given.
    BrushSettingsHandle addBrush(std::optional<BrushSettings> settings = std::nullopt,
                                 std::optional<BrushSettings> dual = std::nullopt) {
        // front() needs a library with at least one collection, which the default brushes loaded
        // in SetUp provide.
        const auto collection = engine->brushManager()->brushLibrary().collections.front();
        auto handle = engine->brushManager()->addBrush(*engine->resourceManager(), collection, std::move(settings),
                                                       std::move(dual), std::nullopt, true);
        EXPECT_TRUE(handle);
        // A failed add is recorded by the EXPECT, but the test runs on with a handle to a
        // default-made GUID.
        return handle ? *handle : BrushSettingsHandle(GUID());
    }
    static BrushSettings newSettings(BrushMode mode = BrushMode::pixel) {
        BrushSettings s{GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE), GUID(BrushSettings::DEFAULT_GRAIN_TEXTURE)};
        s.brushMode = mode;
        return s;
    }
    // The editor on the brush over the editor screen of a window of the width.
    BrushEditorViewController& showBrushEditor(const BrushSettingsHandle& brush, double width = 1920, double height = 1080) {
        closeBrushEditor();
        // The window is opened again just when there is no screen or the size differs. The bounds
        // handed to the editor below are read after this, so they belong to the window now open.
        if (!screen || window->bounds().size != graphics::Size{width, height}) open({width, height});
        brushEditor = BrushEditorViewController::make(engine, brush, TexturePixelFormat::bgra8, screen->view()->bounds());
        screen->present(brushEditor, false);
        settle();
        return *brushEditor;
    }
    void closeBrushEditor() {
        if (!brushEditor) return;
        // An editor that was already dismissed, for example by its own Done, has no presenter left
        // and is just released. Calling this twice is harmless because the pointer is empty the
        // second time.
        if (brushEditor->presentingViewController()) brushEditor->dismiss(false);
        brushEditor.reset();
        settle();
    }
    [[nodiscard]] Preferences& preferences() const { return *engine->preferences(); }
    [[nodiscard]] std::vector<Preferences::BrushEditorTab> listedTabs() const {
        std::vector<Preferences::BrushEditorTab> out;
        for (const auto& t : brushEditor->tabbedViewController()->tabs())
            out.push_back(*brushEditorTabFromId(t.id));
        return out;
    }
    // The reference points into the live inspector, so it is good just until its tabs are rebuilt.
    // The at() call throws for a tab that is not there.
    [[nodiscard]] const std::vector<InspectorControlGroup>& groups(Preferences::BrushEditorTab tab) const {
        return brushEditor->tabbedInspector()->tabs.at(brushEditorTabId(tab));
    }
    // Every control of the tab, top to bottom.
    [[nodiscard]] std::vector<AnyInspectorControl> controls(Preferences::BrushEditorTab tab) const {
        std::vector<AnyInspectorControl> out;
        for (const auto& g : groups(tab))
            for (const auto& c : g.controls) out.push_back(c);
        return out;
    }
    template <class C>
    [[nodiscard]] const C* row(Preferences::BrushEditorTab tab, const std::string& labelOrId) const {
        // Rows of other control types are passed over, and the first row whose id or label matches
        // wins. Asking for a ButtonControl named "share_button" therefore cannot return a text
        // field with that label. The requires test lets control types without a label compile, and
        // those are found by id alone.
        for (const auto& g : groups(tab))
            for (const auto& c : g.controls)
                if (const C* row = c.as<C>()) {
                    if (c.id().text() == labelOrId) return row;
                    if constexpr (requires { row->label; })
                        if (row->label == labelOrId) return row;
                }
        return nullptr;
    }
    [[nodiscard]] BrushSettings primary() const { return brushEditor->settings()->settingsValue(); }
    // The pad's sketch texture once the queued work has run: its size and BGRA bytes (none
    // without a texture).
    std::pair<Int2, std::vector<std::byte>> sketchTexels() {
        // The order matters: queued work runs, the canvas flushes what it holds, and the
        // renderer's last command buffer is waited for. Reading earlier could give texels from
        // before the last stroke.
        settle(4);
        BrushEditorPad& pad = *brushEditor->pad();
        pad.canvas()->flush();
        engine->renderer()->waitForLastCommandBuffer();
        const auto texture = pad.sketchTexture();
        if (!texture) return {};
        const auto t = engine->resourceManager()->tryGetAndCapture(std::make_shared<TextureHandle>(texture->texture), false);
        if (!t) return {};
        // Four bytes a pixel, so a 2 by 3 texture needs 24 bytes.
        std::vector<std::byte> texels(size_t(t->size().x * t->size().y * 4));
        Texture::getPixelData(*t, std::nullopt, 0, texels);
        engine->resourceManager()->release(*t);
        return {t->size(), std::move(texels)};
    }

    std::shared_ptr<BrushEditorViewController> brushEditor;
};

}  // namespace pemlark::editorscreentest
