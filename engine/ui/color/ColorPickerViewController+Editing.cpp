// ColorPickerViewController: the working colour, what is sent to the client, the swatches' and
// palette strips' answers, the palette actions and the pipette and gradient tools.
#include "engine/ui/color/ColorPickerViewController.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "engine/tools/gradient/GradientTool.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPaletteSharing.hpp"
#include "platform/ui/controls/MetalView.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// Both phase flags at once, for a change that arrives whole, such as a tapped palette colour or a
// swap, with no drag in between.
constexpr ContinuousInputState PANEL_ONE_SHOT = ContinuousInputState::began | ContinuousInputState::ended;

// getPalette returns this whenever the real palette can't be had, so its callers never get null.
// Each call builds a new object, so a colour added to one is not there in the next.
std::shared_ptr<ColorPalette> panelFallbackPalette() {
    return std::make_shared<ColorPalette>(GUID(), "Unnamed", std::vector<ColorPaletteColor>{}, 30);
}

}  // namespace

// MARK: The working colour

void ColorPickerViewController::colorPickerViewDidChange(HSVColor hsv, ContinuousInputState state) {
    // The picked HSV is stored as given instead of being worked out from the RGB. A grey has no
    // hue, so a colour at hue 0.6 whose saturation is dragged to 0 would otherwise lose the 0.6
    // and jump to another hue when the saturation is raised again.
    if (mEditData) {
        mEditData->hsv = hsv;
        // A hue or brightness picked on a fully transparent colour makes it visible.
        const float alpha = mEditData->rgba.aI() == 0 ? 1 : mEditData->rgba.a;
        // The alpha has to be read before this line replaces rgba. An alpha of 0.5 is carried
        // over, while one of 0.001 counts as 0 in eight bits and becomes 1.
        mEditData->rgba = RGBAColor(hsv.toRGB(), alpha);
    }
    applyEditColor(state);
}

HSVColor ColorPickerViewController::getCurrentHSVColor() { return mEditData ? mEditData->hsv : HSVColor(); }

// Turns the working colour into a complete ColorInfo for the client. A solid value holds just
// rgba. A gradient value starts as a copy of the client's current fill with one stop recoloured,
// so its type, geometry and other stops come back unchanged.
void ColorPickerViewController::applyEditColor(ContinuousInputState state) {
    const ColorInfo info = getCurrentColorInfo();
    RGBAColor color = mEditData ? mEditData->rgba : RGBAColor::black;
    ColorInfo value;
    // The second test covers a client that dropped its gradient while the panel was still in
    // gradient mode. The colour then goes out as a solid one, and the dereference in the other
    // branch is never reached without a gradient.
    if (mSelectedColorType == SelectedColorType::solid || !info.gradient) {
        value.rgba = color;
    } else {
        GradientFill fill = *info.gradient;
        auto& stops = fill.gradient.colors;
        // Has to come before the clamp: with no stops the upper bound would be -1, below the lower
        // bound of 0, which std::clamp does not allow.
        if (stops.empty()) stops.push_back({RGBAColor::black, 0});
        mSelectedGradientColorIndex = std::clamp<int64_t>(mSelectedGradientColorIndex, 0, int64_t(stops.size()) - 1);
        stops[size_t(mSelectedGradientColorIndex)].color = color;
        value.gradient = std::move(fill);
    }
    sendColor({std::move(value), state});
}

void ColorPickerViewController::sendColor(const ContinuousValue<ColorInfo>& value) {
    if (!mDelegate) return;
    if (mSelectedColorSlot == SelectedColorSlot::secondary) mDelegate->colorPickerDidSelectSecondaryColor(value);
    else mDelegate->colorPickerDidSelectPrimaryColor(value);
    // Follows the delegate call so that refreshViews compares the working colour with what the
    // client now holds. If the client took it unchanged, the HSV survives; if it stored something
    // else, the panel adopts that.
    refreshViews(true);
}

// An alpha of 0 is kept here, so the slider can make a colour fully transparent. The next hue or
// brightness edit then makes it opaque again through colorPickerViewDidChange.
void ColorPickerViewController::opacityChanged(float value, ContinuousInputState state) {
    const RGBColor rgb = mEditData ? mEditData->rgba.rgb : RGBColor(0, 0, 0);
    if (mEditData) {
        mEditData->hsv = rgb.toHSV();
        mEditData->rgba = RGBAColor(rgb, value);
    }
    applyEditColor(state);
}

void ColorPickerViewController::colorPickerViewDidSelect(const ColorPaletteColor& paletteColor) {
    if (!mDelegate) return;
    // In gradient mode this recolours the selected stop and leaves the rest of the gradient alone,
    // because applyEditColor picks the branch by the panel's current type.
    const auto takeSolid = [this](RGBAColor color) {
        if (mEditData) mEditData = ColorEditData{color.rgb.toHSV(), color};
        applyEditColor(PANEL_ONE_SHOT);
    };
    if (paletteColor.rgba) {
        takeSolid(*paletteColor.rgba);
        return;
    }
    if (!paletteColor.gradient) return;
    if (mDelegate->colorPickerCanSelectGradient()) {
        mSelectedColorType = SelectedColorType::gradient;
        const ColorInfo info = getCurrentColorInfo();
        GradientFill fill;
        // A gradient already in the slot lends its type and geometry, so a palette gradient
        // changes just the stops. Otherwise a linear one is laid from the content rect's origin to
        // the opposite corner: origin (10, 20) and size (100, 50) end at (110, 70).
        if (info.gradient && !info.rgba) {
            fill = *info.gradient;
        } else {
            const Rect r = contentRectForNewGradient();
            fill.type = GradientType::linear;
            fill.start = r.origin;
            fill.end = r.origin + r.size;
        }
        fill.gradient = *paletteColor.gradient;
        // Goes straight to sendColor, since applyEditColor would overwrite one of the new stops
        // with the old working colour.
        sendColor({ColorInfo{std::nullopt, std::move(fill)}, PANEL_ONE_SHOT});
        return;
    }
    // A client that can't take gradients gets the first stop as a solid colour. A gradient without
    // stops changes nothing.
    if (!paletteColor.gradient->colors.empty()) takeSolid(paletteColor.gradient->colors.front().color);
}

// MARK: Swatches

ColorInfo ColorPickerViewController::getPrimaryColorForDisplay() {
    // The working colour belongs to the selected slot, so with the secondary slot selected the
    // primary has to come from the client. Otherwise the working colour is shown, which for a
    // gradient is the selected stop as a plain solid.
    if (mDelegate && mSelectedColorSlot == SelectedColorSlot::secondary) return mDelegate->getPrimaryColor();
    return ColorInfo{mEditData ? mEditData->rgba : RGBAColor::black, std::nullopt};
}

std::optional<ColorInfo> ColorPickerViewController::getSecondaryColor() {
    return mDelegate ? mDelegate->getSecondaryColor() : std::nullopt;
}

void ColorPickerViewController::selectSlot(SelectedColorSlot slot) {
    if (slot == mSelectedColorSlot) return;
    mSelectedColorSlot = slot;
    mEditData.reset();
    refreshViews(false);
}

void ColorPickerViewController::selectPrimaryColorSlot() { selectSlot(SelectedColorSlot::primary); }
void ColorPickerViewController::selectSecondaryColorSlot() { selectSlot(SelectedColorSlot::secondary); }

void ColorPickerViewController::swapColors() {
    if (!mDelegate) return;
    // Both colours are read before either is sent; reading the primary after the first send would
    // return the secondary just written there. The sends bypass sendColor, which would route both
    // to the selected slot and refresh the panel between them.
    const std::optional<ColorInfo> secondary = mDelegate->getSecondaryColor();
    if (!secondary) return;
    const ColorInfo primary = mDelegate->getPrimaryColor();
    const auto e = editor.lock();
    const std::shared_ptr<HistoryManager> edits = e ? e->history() : nullptr;
    if (edits) (void)edits->beginEdits();
    mDelegate->colorPickerDidSelectPrimaryColor({*secondary, PANEL_ONE_SHOT});
    mDelegate->colorPickerDidSelectSecondaryColor({primary, PANEL_ONE_SHOT});
    if (edits) edits->endEdits();
    refreshViews(false);
}

// MARK: Palette strips

std::shared_ptr<ColorPalette> ColorPickerViewController::getPalette(ColorPaletteView& view) {
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    const std::shared_ptr<ResourceManager> resources = engine ? engine->resourceManager() : nullptr;
    const std::shared_ptr<ColorPaletteManager> manager = engine ? engine->colorPaletteManager() : nullptr;
    if (!resources || !manager) return panelFallbackPalette();
    std::shared_ptr<ColorPalette> palette;
    // The strip is recognised by its address. Any view other than the recent colours strip gets
    // the current palette.
    if (&view == mRecent.lock().get()) {
        palette = std::dynamic_pointer_cast<ColorPalette>(resources->findCapturedResource(ColorPaletteManager::recentColorsHandle().id()));
    } else {
        // Runs first, so that the id on the next line is read after any change this call makes to
        // the current palette.
        manager->ensureCurrentPaletteExists(*resources);
        palette = std::dynamic_pointer_cast<ColorPalette>(resources->findCapturedResource(manager->colorPaletteLibrary().currentPalette.id()));
    }
    // The manager captures both at start; a palette missing all the same shows as an empty one.
    return palette ? palette : panelFallbackPalette();
}

// A solid colour wins if both are set. For a gradient the stops alone are taken; the fill's type,
// start and end are left behind.
std::optional<ColorPaletteColor> ColorPickerViewController::getColorForInsertion(ColorPaletteView&) {
    const ColorInfo info = getCurrentColorInfo();
    if (info.rgba) return ColorPaletteColor(*info.rgba);
    if (info.gradient) return ColorPaletteColor(info.gradient->gradient);
    return std::nullopt;
}

bool ColorPickerViewController::colorPaletteViewCanDelete(ColorPaletteView&, const ColorPaletteHandle& palette) {
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    return manager && manager->canBeDeleted(palette);
}

void ColorPickerViewController::colorPaletteViewDidSelect(ColorPaletteView&, const ColorPaletteColor& color) {
    colorPickerViewDidSelect(color);
}

void ColorPickerViewController::colorPaletteViewDelete(ColorPaletteView&, const ColorPaletteHandle& palette) {
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    const auto resources = engine ? engine->resourceManager() : nullptr;
    if (!manager || !resources) return;
    ViewControllerPresenter presenter(weak_from_this());
    // The callback holds the panel weakly, so it neither keeps a closed panel alive nor touches a
    // destroyed one.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    manager->deletePaletteWithUserWarning(resources, palette, presenter, [weak] {
        if (const auto p = std::static_pointer_cast<ColorPickerViewController>(weak.lock())) p->refreshViews(true);
    });
}

void ColorPickerViewController::colorPaletteViewShare(ColorPaletteView&, const ColorPaletteHandle& palette) {
    if (const std::shared_ptr<ScreensEngine> engine = screensEngine()) (void)colorpalettes::sharePalette(*engine, palette, *this);
}

void ColorPickerViewController::colorPaletteViewImportNewPalette(ColorPaletteView&) {
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    if (!engine) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    colorpalettes::importPalette(engine, *this, [weak] {
        if (const auto p = std::static_pointer_cast<ColorPickerViewController>(weak.lock())) p->refreshViews(true);
    });
}

void ColorPickerViewController::addPalette() {
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    const auto resources = engine ? engine->resourceManager() : nullptr;
    if (!manager || !resources) return;
    (void)manager->addPalette(*resources);
    refreshViews(true);
}

// MARK: Tools

void ColorPickerViewController::activateGradientTool() {
    const auto e = editor.lock();
    if (!e) return;
    // The tool gets its link to this panel before it is selected, so the link is already there
    // when the tool becomes active.
    if (const auto tool = std::dynamic_pointer_cast<GradientTool>(e->getTool(ToolType::gradient)))
        tool->colorPicker = std::static_pointer_cast<ColorPickerViewController>(shared_from_this());
    e->setSelectedTool(ToolType::gradient);
}

void ColorPickerViewController::deactivateGradientTool() {
    // Cleared whichever tool is selected. The tool itself is changed back only if the gradient
    // tool is still selected, so one chosen in the meantime stays.
    if (const auto popover = hostingPopover()) popover->options.hittestPassthroughViews.reset();
    const auto e = editor.lock();
    if (e && e->selectedTool() == ToolType::gradient) e->setSelectedTool(e->previouslySelectedTool());
}

void ColorPickerViewController::updatePopoverPassthroughViews() {
    const auto popover = hostingPopover();
    if (!popover) return;
    const auto e = editor.lock();
    // Stays empty for every tool but the two below, and assigning it at the end then removes what
    // an earlier tool had set.
    std::optional<std::vector<PopoverHittestPassthroughView>> views;
    // Touches on the canvas reach the gradient's handles or the pipette while the popover stays.
    if (e && e->selectedTool() == ToolType::gradient) {
        if (const auto tool = std::dynamic_pointer_cast<GradientTool>(e->getTool(ToolType::gradient)))
            views = std::vector<PopoverHittestPassthroughView>{{tool->gradientGizmo(), true}};
    } else if (e && e->canvas() && e->selectedTool() == ToolType::pipette) {
        views = std::vector<PopoverHittestPassthroughView>{{e->canvas()->view(), false}};
    }
    popover->options.hittestPassthroughViews = std::move(views);
}

// MARK: Closing

void ColorPickerViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    if (const auto resources = engine ? engine->resourceManager() : nullptr) {
        const ColorInfo info = getCurrentColorInfo();
        const ColorPaletteColor color(info.rgba, info.gradient ? std::optional<Gradient>(info.gradient->gradient)
                                                               : std::nullopt);
        if (const auto recent = std::dynamic_pointer_cast<ColorPalette>(resources->findCapturedResource(ColorPaletteManager::recentColorsHandle().id())))
            recent->insertAtFront(color);
    }
    if (const auto e = editor.lock()) {
        if (e->selectedTool() == ToolType::gradient ||
            (e->selectedTool() == ToolType::pipette && mPipetteWasEnteredViaColorPicker))
            e->setSelectedTool(e->previouslySelectedTool());
    }
}

}  // namespace pemlark
