/*
 * Answers the palette strips from the engine's palette manager and resources, and turns what the
 * user does there into palette changes or a picked colour. The engine is asked for on each call
 * and may be missing, in which case a strip shows an empty palette and the actions do nothing.
 * Deleting and importing finish later through a callback, adding finishes at once, and each ends
 * by refreshing the panel, so the strips ask for their palettes again.
 */
#include "engine/ui/color/ColorPickerPalettes.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPaletteSharing.hpp"
#include "engine/ui/color/ColorPickerEditing.hpp"
#include "engine/ui/color/ColorPickerLayout.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"

namespace pemlark {

namespace {

std::shared_ptr<ColorPalette> panelFallbackPalette() {
    return std::make_shared<ColorPalette>(GUID(), "Unnamed", std::vector<ColorPaletteColor>{}, 30);
}

}  // namespace

std::shared_ptr<ui::ViewController> ColorPickerPalettes::getViewController() { return mPanel.shared_from_this(); }

std::shared_ptr<ColorPalette> ColorPickerPalettes::getPalette(ColorPaletteView& view) {
    const std::shared_ptr<ScreensEngine> engine = mPanel.engine();
    const std::shared_ptr<ResourceManager> resources = engine ? engine->resourceManager() : nullptr;
    const std::shared_ptr<ColorPaletteManager> manager = engine ? engine->colorPaletteManager() : nullptr;
    if (!resources || !manager) return panelFallbackPalette();
    std::shared_ptr<ColorPalette> palette;
    // The strips are told apart by address: any view other than the recent colours' strip gets the
    // current palette.
    if (&view == mPanel.layout().recentPaletteView().get()) {
        palette = std::dynamic_pointer_cast<ColorPalette>(resources->findCapturedResource(ColorPaletteManager::recentColorsHandle().id()));
    } else {
        // Comes first because it may change which palette is current, and the id is read from the
        // library just after.
        manager->ensureCurrentPaletteExists(*resources);
        palette = std::dynamic_pointer_cast<ColorPalette>(resources->findCapturedResource(manager->colorPaletteLibrary().currentPalette.id()));
    }
    // The manager captures both at start; a palette missing all the same shows as an empty one.
    return palette ? palette : panelFallbackPalette();
}

std::optional<ColorPaletteColor> ColorPickerPalettes::getColorForInsertion(ColorPaletteView&) {
    const ColorInfo info = mPanel.getCurrentColorInfo();
    // The plain colour wins when both are set, in line with how the gradient's stops are read;
    // with neither there is nothing to insert.
    if (info.rgba) return ColorPaletteColor(*info.rgba);
    if (info.gradient) return ColorPaletteColor(info.gradient->gradient);
    return std::nullopt;
}

bool ColorPickerPalettes::colorPaletteViewCanDelete(ColorPaletteView&, const ColorPaletteHandle& palette) {
    const std::shared_ptr<ScreensEngine> engine = mPanel.engine();
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    // Without an engine or a manager the answer is no, so deleting is not offered.
    return manager && manager->canBeDeleted(palette);
}

void ColorPickerPalettes::colorPaletteViewDidSelect(ColorPaletteView&, const ColorPaletteColor& color) {
    mPanel.editing()->colorPickerViewDidSelect(color);
}

void ColorPickerPalettes::colorPaletteViewDelete(ColorPaletteView&, const ColorPaletteHandle& palette) {
    const std::shared_ptr<ScreensEngine> engine = mPanel.engine();
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    const auto resources = engine ? engine->resourceManager() : nullptr;
    if (!manager || !resources) return;
    // The presenter gets the panel weakly, as the warning may still be open when the panel goes.
    ViewControllerPresenter presenter(mPanel.weak_from_this());
    std::weak_ptr<ColorPickerViewController> weak = mPanel.self();
    // The deletion waits for the user's answer, so the refresh sits in the callback and is skipped
    // if the panel has closed by then.
    manager->deletePaletteWithUserWarning(resources, palette, presenter, [weak] {
        if (const auto p = weak.lock()) p->refreshViews(true);
    });
}

void ColorPickerPalettes::colorPaletteViewShare(ColorPaletteView&, const ColorPaletteHandle& palette) {
    // The result is dropped and no refresh follows, since sharing leaves the palettes as they are.
    if (const std::shared_ptr<ScreensEngine> engine = mPanel.engine())
        (void)colorpalettes::sharePalette(*engine, palette, mPanel);
}

void ColorPickerPalettes::colorPaletteViewImportNewPalette(ColorPaletteView&) {
    const std::shared_ptr<ScreensEngine> engine = mPanel.engine();
    if (!engine) return;
    std::weak_ptr<ColorPickerViewController> weak = mPanel.self();
    // The refresh waits for the import to finish, as with deleting.
    colorpalettes::importPalette(engine, mPanel, [weak] {
        if (const auto p = weak.lock()) p->refreshViews(true);
    });
}

void ColorPickerPalettes::addPalette() {
    const std::shared_ptr<ScreensEngine> engine = mPanel.engine();
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    const auto resources = engine ? engine->resourceManager() : nullptr;
    if (!manager || !resources) return;
    (void)manager->addPalette(*resources);
    // Adding asks the user nothing, so the panel can refresh straight away.
    mPanel.refreshViews(true);
}

}  // namespace pemlark
