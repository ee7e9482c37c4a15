/*
 * Fills a row from a LibraryControl and opens the library that changes it. The control's closures
 * are read again on each refresh, so the row keeps no copy of the choice beyond the text and
 * handle it shows. The thumbnail comes later through a callback and is matched against the handle
 * the row holds by then. Picks and the library's closing go out through the control's onChange and
 * onDisappeared.
 */
#include "engine/ui/inspector/LibraryControlCell.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {

// The base build runs first because the value label and arrow go into stackView(). The row keeps
// weak references to its parts, as the view tree owns them, so their accessors can return null and
// callers check.
void LibraryControlCell::build() {
    InspectorControlCell::build();
    auto thumb = std::make_shared<ui::ImageView>();
    thumb->setContentMode(ui::ContentMode::scaleAspectFit);
    thumb->setTintColor(theme::colors().foreground);
    // Touches on the picture must reach the row, whose touch handlers open the library.
    thumb->setUserInteractionEnabled(false);
    thumb->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(thumb);
    ui::LayoutConstraint::activate({
        thumb->leftAnchor().constraint(leftAnchor(), theme::PANEL_INSET),
        thumb->rightAnchor().constraint(rightAnchor(), -theme::PANEL_INSET),
        thumb->topAnchor().constraint(topAnchor(), theme::PANEL_INSET),
        thumb->bottomAnchor().constraint(bottomAnchor(), -theme::PANEL_INSET),
    });
    mThumbImageView = thumb;
    auto parts = makeValueLabelAndDisclosureArrow(*stackView());
    mValueLabel = parts.valueLabel;
    mDisclosureArrow = parts.disclosureArrow;
}

void LibraryControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<LibraryControl>(any);
    apply();
}

// Needs mControl set, as it is dereferenced unchecked: configure has just stored it, and refresh,
// which may run before any configure, tests it.
void LibraryControlCell::apply() {
    const LibraryControl& c = *mControl;
    if (const auto l = label()) l->setText(c.label);
    if (const auto value = valueLabel()) {
        value->setText(c.current ? c.current() : std::string());
        if (value->font()) value->setFont(nullptr);  // the platform's label font
    }
    // The old handle goes first, so a control without the closure ends with none: requestThumbnail
    // then returns at once and a late reply for the earlier handle is ignored.
    mBrushTextureThumbnailHandle.reset();
    if (c.brushTextureThumbnailHandle) mBrushTextureThumbnailHandle = c.brushTextureThumbnailHandle();
    requestThumbnail();
    // Decided by whether the closure exists, not by whether a picture has loaded, so the arrow
    // stays hidden during loading. The call also brings the arrow back when a reused row gets a
    // control without thumbnails.
    if (const auto arrow = disclosureArrow()) arrow->setHidden(static_cast<bool>(c.brushTextureThumbnailHandle));
}

void LibraryControlCell::refresh() {
    InspectorControlCell::refresh();
    if (mControl) apply();
}

void LibraryControlCell::cellWillBePooledForReuse() {
    InspectorControlCell::cellWillBePooledForReuse();
    // Keeps a reused row from showing the previous control's picture while its own is loading.
    if (const auto thumb = thumbImageView()) thumb->setImage(nullptr);
}

void LibraryControlCell::requestThumbnail() {
    if (!mBrushTextureThumbnailHandle) return;
    const auto d = inspectorDelegate();
    const auto engine = d ? d->getEngine() : nullptr;
    const auto manager = engine ? engine->thumbnailManager() : nullptr;
    if (!manager) return;
    // The pending request must not keep the row alive; if the row is gone when the reply comes,
    // the reply is dropped.
    const std::weak_ptr<LibraryControlCell> weak = std::static_pointer_cast<LibraryControlCell>(shared_from_this());
    manager->brushTextureThumbnails.requestThumbnail(
        *mBrushTextureThumbnailHandle,
        [weak](const ThumbnailManager::BrushTextureThumbnails::Update& u) {
            if (const auto self = weak.lock()) self->applyLoadedThumbnail(u.thumbHandle, u.thumbnail);
        },
        *manager);
}

void LibraryControlCell::applyLoadedThumbnail(const BrushTextureThumbnailHandle& handle,
                                              const std::shared_ptr<BrushTextureThumbnail>& thumbnail) {
    // Replies can arrive after the row has changed. If it asked for A and was then configured for
    // B, A's picture fails the comparison and is dropped, while B's passes.
    if (!thumbnail || !mBrushTextureThumbnailHandle || !(*mBrushTextureThumbnailHandle == handle)) return;
    const auto thumb = thumbImageView();
    if (!thumb) return;
    const ThumbnailImage& image = thumbnail->image();
    // Template rendering draws the picture's shape in the tint colour set in build rather than in
    // its own colours.
    thumb->setImage(image ? ui::Image::make(image->pixels(), image->scale())->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate)
                          : nullptr);
}

void LibraryControlCell::openLibrary() {
    // Cleared before the checks, so the row doesn't stay lit when nothing opens.
    setHighlighted(false);
    const auto owner = inspector.lock();
    const auto d = inspectorDelegate();
    const auto e = d ? d->getEditor() : nullptr;
    // A non-null e also proves that d is set, which the d->getEngine() call below relies on. A
    // missing animation editor is no obstacle: the library then gets a null project.
    if (!owner || !inspectorView() || !e || !mControl) return;
    const auto animationEditor = e->animationEditor();
    auto library = std::make_shared<LibraryViewController>();
    library->inject(animationEditor ? animationEditor->project() : nullptr, d->getEngine(), std::nullopt, std::nullopt,
                    std::nullopt, true, std::nullopt,
                    std::static_pointer_cast<LibraryControlCell>(shared_from_this()));
    // Runs after inject and before the library is shown, so the control adjusts a page that
    // already has its project and engine.
    if (mControl->initLibrary) mControl->initLibrary(*library);
    if (mControl->presentAsSheet) {
        library->setPreferredContentSize(SHEET_SIZE);
        library->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
        if (auto* sheet = library->sheetPresentationController()) sheet->preferredCornerRadius = SHEET_CORNER_RADIUS;
        owner->present(library, true);
    } else {
        owner->pushSubInspector(library);
    }
    setOpenedPage(library);
}

void LibraryControlCell::touchesBegan(const ui::TouchSet&, const ui::TouchEvent&) { setHighlighted(true); }
void LibraryControlCell::touchesEnded(const ui::TouchSet&, const ui::TouchEvent&) { openLibrary(); }
void LibraryControlCell::touchesCancelled(const ui::TouchSet&, const ui::TouchEvent&) { setHighlighted(false); }

// An explicit libraryTitle wins, else the row's label serves: a control labelled "Grain" without a
// libraryTitle opens a library titled "Grain".
std::optional<std::string> LibraryControlCell::getTitle(LibraryViewController&) {
    if (!mControl) return std::nullopt;
    return mControl->libraryTitle ? *mControl->libraryTitle : mControl->label;
}

std::shared_ptr<AnimationEditor> LibraryControlCell::getEditor(LibraryViewController&) {
    const auto e = editor();
    return e ? e->animationEditor() : nullptr;
}

std::shared_ptr<ui::ViewController> LibraryControlCell::getViewController() { return inspector.lock(); }

bool LibraryControlCell::allowsEditing(LibraryViewController&) {
    return mControl && mControl->resourceType == LibraryItemType::brushTexture;
}

std::optional<int64_t> LibraryControlCell::getResourceTypeForSelection(LibraryViewController&) {
    if (!mControl) return std::nullopt;
    return mControl->resourceType;
}

// Does nothing: an export requested through this row has no effect.
void LibraryControlCell::exportItems(LibraryViewController&, const std::vector<LibraryResourceHandle>&,
                                     const std::vector<GUID>&) {}

// Only the control is told; the row's own text changes when a later refresh reads current() again,
// for instance when the inspector's root page returns after a pushed library.
void LibraryControlCell::didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) {
    if (presents(library) && mControl && mControl->onChange) mControl->onChange(resource);
}

void LibraryControlCell::libraryDidDisappear(LibraryViewController& library) {
    if (presents(library) && mControl && mControl->onDisappeared) mControl->onDisappeared();
}

}  // namespace pemlark
