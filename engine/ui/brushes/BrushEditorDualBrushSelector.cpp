/*
 * Keeps the selector view in step with the edited brush and turns taps on it into a choice of
 * primary or secondary brush. refresh copies both shape textures into the view, requests their
 * thumbnails and highlights the chosen side, while onTap changes the choice on the screen and has
 * it rebuild. The choice itself lives in the screen, not here. Callbacks reach this object or its
 * view through a weak reference to the screen, so they do nothing once the screen is gone.
 */
#include "engine/ui/brushes/BrushEditorDualBrushSelector.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushEditorTabColumn.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/brushes/DualBrushSelectorView.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"

#include <optional>

namespace pemlark {

BrushEditorDualBrushSelector::BrushEditorDualBrushSelector(BrushEditorViewController& screen)
    : mScreen(screen), mView(DualBrushSelectorView::make({{0, 0}, {INITIAL_SIDE, INITIAL_SIDE}})) {}

void BrushEditorDualBrushSelector::install() {
    const std::weak_ptr<BrushEditorViewController> weak = mScreen.self();
    mView->setAccessibilityIdentifier("brush_editor/dual_brush_selector");
    // The handler looks the selector up through the locked screen instead of capturing this,
    // because the recogniser belongs to a view that others may hold longer than the selector
    // lives.
    mView->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
        const auto screen = weak.lock();
        if (!screen) return;
        BrushEditorDualBrushSelector& selector = screen->dualBrushSelector();
        selector.onTap(rec.location(selector.view().get()));
    }));
}

void BrushEditorDualBrushSelector::refresh() {
    const std::shared_ptr<BrushSettingsContainer>& settings = mScreen.settings();
    if (!settings) return;
    const GUID primary = settings->settingsValue().shapeTexture;
    const std::optional<BrushSettings> dual = settings->dualBrushSettingsValue();
    // Leaves the view as it was, with its last textures, highlight and corners, when the brush has
    // no dual brush.
    if (!dual) return;
    DualBrushSelectorView& selector = *mView;
    // The ids are set before the thumbnails are requested, so the view already knows both textures
    // when a picture is handed to it with its texture id.
    selector.primaryTextureId = primary;
    selector.secondaryTextureId = dual->shapeTexture;
    const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
    if (const auto manager = engine ? engine->thumbnailManager() : nullptr) {
        const std::weak_ptr<BrushEditorViewController> weak = mScreen.self();
        // If both brushes use the same shape, the same handle is requested twice.
        for (const GUID& texture : {primary, dual->shapeTexture})
            manager->brushTextureThumbnails.requestThumbnail(
                BrushTextureThumbnail::handle(texture),
                [weak](const ThumbnailManager::BrushTextureThumbnails::Update& u) {
                    const auto screen = weak.lock();
                    if (!screen || !u.thumbnail) return;
                    const ThumbnailImage& image = u.thumbnail->image();
                    screen->dualBrushSelectorView()->showThumbnail(
                        u.thumbHandle.brushTextureId, image ? ui::Image::make(image->pixels(), image->scale()) : nullptr);
                },
                *manager);
    }
    // Exactly one side gets the accent colour and the other is cleared, so an earlier choice
    // leaves no highlight behind.
    const bool primarySelected = mScreen.selectedDualBrush() == SelectedDualBrush::primary;
    selector.primarySelectionHighlight()->setBackgroundColor(primarySelected ? theme::colors().accent_2 : ui::Color::clear());
    selector.secondarySelectionHighlight()->setBackgroundColor(primarySelected ? ui::Color::clear() : theme::colors().accent_2);
    updateCorners();
}

// Separate from refresh so that the corners can be updated alone, without requesting thumbnails
// again. With no tab controller or no selected tab, the corners stay rounded.
void BrushEditorDualBrushSelector::updateCorners() {
    const std::shared_ptr<TabbedViewController>& tabs = mScreen.tabbedViewController();
    const auto& selected = tabs ? tabs->selectedTabId() : std::nullopt;
    mView->layer().setCornerRadius(selected && *selected == BrushEditorTabColumn::dualBrushTabId()
                                       ? 0
                                       : DualBrushSelectorView::CORNER_RADIUS);
}

void BrushEditorDualBrushSelector::onTap(graphics::Point location) {
    // The choice has to be stored first, since the rebuilt tabs and the refresh, which moves the
    // highlight, both depend on it.
    mScreen.setSelectedDualBrush(mView->tapSelectsSecondary(location) ? SelectedDualBrush::secondary
                                                                      : SelectedDualBrush::primary);
    mScreen.rebuildTabs();
    mScreen.refresh();
}

}  // namespace pemlark
