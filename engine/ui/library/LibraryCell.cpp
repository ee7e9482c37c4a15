/*
 * Shows one library entry as a grid tile or a list row, with a picture, an editable name, an
 * information line and a selection mark. setUp builds the views and two sets of constraints, and
 * applyCellLayoutMode keeps one set active. A configure call fills in the texts and the picture's
 * proportions and leaves either an icon or a thumbnail handle; registerThumbnails turns the handle
 * into a request, and its callback puts the picture in place. Long presses and renames go to the
 * weakly held delegate. Pooling returns the cell to a neutral state, so that it can take an entry
 * of another kind.
 */
#include "engine/ui/library/LibraryCell.hpp"

#include "engine/brush/BrushSettings.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/core/Theme+Style.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/library/EffectsLibrary.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <cstdio>

namespace pemlark {
namespace {

// The smallest size a name shrinks to when it is wider than its cell.
constexpr double NAME_MINIMUM_FONT_SIZE = 10;
// The grid cell's text under its image: the least width, and the name's row (higher up for a
// marker's clip, which shows no details).
constexpr double CELL_TEXT_MIN_WIDTH = 150;
constexpr double CELL_NAME_TOP = 16;
constexpr double CELL_MARKER_NAME_TOP = 8;
constexpr double CELL_NAME_HEIGHT = 24;
// The least width of the grid cell's image.
constexpr double CELL_MIN_IMAGE_WIDTH = 30.0;
// The list row: the image's centre from the left, the text from the image's centre.
constexpr double CELL_LIST_IMAGE_CENTER_X = 30;
constexpr double CELL_LIST_TEXT_LEFT = 30;
constexpr double CELL_LIST_TEXT_RIGHT = 16;
// The selection's checkmark, below the cell's centre.
constexpr double CELL_CHECKMARK_CENTER_Y = 40;
constexpr double CELL_CHECKMARK_SIZE = 24;

// Built on first use and shared by all cells. resetContent puts it back after an effect or a group
// header has set a font of its own.
const std::shared_ptr<const text::PlatformFont>& nameFont() {
    static const auto font = theme::sized(theme::fontPrimaryMedium(), 20);
    return font;
}

// The frames per second as "24fps": up to three fraction digits, no grouping.
const AbsoluteFloatFormat& fpsFormat() {
    static const AbsoluteFloatFormat format({.decimals = 3, .suffix = "fps"});
    return format;
}

const ui::Color& folderTint() { return theme::colors().accent; }

// "1920 x 1080px 24fps".
std::string sizeAndRate(int64_t width, int64_t height, float fps) {
    return std::to_string(width) + " x " + std::to_string(height) + "px " + fpsFormat().format(fps);
}

// A count in a localised format string of one argument.
std::string withCount(std::string_view key, size_t count) {
    // Only one placeholder is replaced, the first of the list that occurs: "%d items" with 3
    // becomes "3 items". A text without a placeholder comes back as it is, so a singular form may
    // spell out its number.
    const std::string format = localized(key);
    const std::string number = std::to_string(count);
    for (const std::string_view slot : {"%lld", "%ld", "%d", "%@", "%i"})
        if (const size_t at = format.find(slot); at != std::string::npos)
            return format.substr(0, at) + number + format.substr(at + slot.size());
    return format;
}

// The information line, while the cell has one.
void setInfo(const std::shared_ptr<ui::Label>& infoLabel, std::string text) {
    // The label is gone once the cell has shown a marker, so texts for it go through here.
    if (infoLabel) infoLabel->setText(std::move(text));
}

std::shared_ptr<const ui::Image> uiImage(const ThumbnailImage& image) {
    // An empty thumbnail becomes null, which clears the image view instead of failing in the
    // update callbacks.
    if (!image) return nullptr;
    return ui::Image::make(image->pixels(), image->scale());
}

}  // namespace

// The views are built in setUp and not here, because setUp needs shared_from_this, which does not
// work before a shared_ptr owns the cell.
LibraryCell::LibraryCell(graphics::Rect frame) : CollectionViewProCell(frame) {}

LibraryCell::~LibraryCell() = default;

void LibraryCell::setUp() {
    CollectionViewProCell::setUp();
    mImageView = std::make_shared<ui::ImageView>();
    mImageView->setTranslatesAutoresizingMaskIntoConstraints(false);
    mImageView->layer().setCornerRadius(8);
    mImageView->setClipsToBounds(true);
    mImageView->setContentMode(ui::ContentMode::scaleAspectFill);
    mImageView->setBackgroundColor(ui::Color::white(1));
    mImageView->layer().setBorderWidth(0);
    addSubview(mImageView);
    refreshBorderColor();
    // A starting value only: updateSizeConstraints replaces it with a width that follows the
    // picture's proportions.
    mImageWidth = mImageView->widthAnchor().constraintEqualToConstant(frame().size.width);

    mTextArea = std::make_shared<ui::View>();
    mTextArea->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(mTextArea);
    // The 150 points hold until updateSizeConstraints first runs, which raises or lowers the
    // minimum to the cell's own width.
    mTextAreaWidth = mTextArea->widthAnchor().constraintGreaterThanOrEqualToConstant(CELL_TEXT_MIN_WIDTH);

    mNameInput = TextField::make();
    mNameInput->setTranslatesAutoresizingMaskIntoConstraints(false);
    mNameInput->setTextAlignment(ui::TextAlignment::left);
    mNameInput->setFont(nameFont());
    mNameInput->setAdjustsFontSizeToFitWidth(true);
    mNameInput->setMinimumFontSize(NAME_MINIMUM_FONT_SIZE);
    // The name input and the long press belong to the cell and keep their handlers, so a strong
    // reference in either handler would be a cycle and the cell would never be freed.
    const std::weak_ptr<LibraryCell> weak = std::static_pointer_cast<LibraryCell>(shared_from_this());
    mNameInput->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->onNameChanged();
    });
    mTextArea->addSubview(mNameInput);

    mInfoLabel = std::make_shared<ui::Label>();
    mInfoLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    mInfoLabel->setTextAlignment(ui::TextAlignment::left);
    mInfoLabel->setFont(theme::sized(theme::fontPrimary(), 12));
    mInfoLabel->setTextColor(theme::colors().foreground_50);
    mTextArea->addSubview(mInfoLabel);

    mCheckmark = std::make_shared<ui::ImageView>();
    mCheckmark->setTranslatesAutoresizingMaskIntoConstraints(false);
    mCheckmark->setContentMode(ui::ContentMode::scaleAspectFit);
    mCheckmark->setTintColor(theme::colors().foreground);
    // Half of CELL_CHECKMARK_SIZE, which makes the accent background a circle. The two must change
    // together.
    mCheckmark->layer().setCornerRadius(12);
    mCheckmark->setHidden(true);
    addSubview(mCheckmark);

    ui::ImageView& image = *mImageView;
    ui::View& text = *mTextArea;
    TextField& name = *mNameInput;
    mNameTop = name.topAnchor().constraint(text.topAnchor(), CELL_NAME_TOP);
    // Both sets are built once and kept as members, inactive for now. They place the same image,
    // text area and name differently, so only one may be active at a time.
    mGridConstraints = {image.heightAnchor().constraint(heightAnchor(), IMAGE_HEIGHT_RATIO),
                        mImageWidth,
                        image.centerXAnchor().constraint(centerXAnchor()),
                        image.topAnchor().constraint(topAnchor()),
                        text.topAnchor().constraint(image.bottomAnchor()),
                        text.centerXAnchor().constraint(centerXAnchor()),
                        text.bottomAnchor().constraint(bottomAnchor()),
                        mTextAreaWidth,
                        name.leftAnchor().constraint(text.leftAnchor()),
                        mNameTop,
                        name.rightAnchor().constraint(text.rightAnchor()),
                        name.heightAnchor().constraintEqualToConstant(CELL_NAME_HEIGHT)};
    // The text area keeps the cell's width under a narrower image (its minimum wins over the
    // image's width, which gives way).
    auto textWidth = text.widthAnchor().constraint(image.widthAnchor());
    textWidth->setPriority(ui::LayoutPriority::defaultHigh);
    mGridConstraints.push_back(textWidth);
    // Square: the width follows the height through updateSizeConstraints (the axes are laid out
    // apart).
    mListImageWidth = image.widthAnchor().constraintEqualToConstant(frame().size.height);
    mListConstraints = {image.heightAnchor().constraint(heightAnchor()),
                        mListImageWidth,
                        image.centerYAnchor().constraint(centerYAnchor()),
                        image.centerXAnchor().constraint(leftAnchor(), CELL_LIST_IMAGE_CENTER_X),
                        text.topAnchor().constraint(topAnchor()),
                        text.leftAnchor().constraint(image.centerXAnchor(), CELL_LIST_TEXT_LEFT),
                        text.bottomAnchor().constraint(bottomAnchor()),
                        text.rightAnchor().constraint(rightAnchor(), -CELL_LIST_TEXT_RIGHT),
                        name.leftAnchor().constraint(text.leftAnchor()),
                        name.rightAnchor().constraint(text.rightAnchor()),
                        name.topAnchor().constraint(text.topAnchor()),
                        name.bottomAnchor().constraint(text.bottomAnchor())};
    // These hold in both modes and stay active. In a list row the name reaches down to the bottom
    // of the text area, which leaves the information line no height; applyCellLayoutMode hides it
    // there as well.
    ui::LayoutConstraint::activate({mInfoLabel->leftAnchor().constraint(text.leftAnchor()),
                                    mInfoLabel->topAnchor().constraint(name.bottomAnchor()),
                                    mInfoLabel->rightAnchor().constraint(name.rightAnchor()),
                                    mInfoLabel->bottomAnchor().constraint(text.bottomAnchor()),
                                    mCheckmark->centerXAnchor().constraint(centerXAnchor()),
                                    mCheckmark->centerYAnchor().constraint(centerYAnchor(), CELL_CHECKMARK_CENTER_Y),
                                    mCheckmark->widthAnchor().constraintEqualToConstant(CELL_CHECKMARK_SIZE),
                                    mCheckmark->heightAnchor().constraintEqualToConstant(CELL_CHECKMARK_SIZE)});

    mLongPress = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer&) {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto d = self->delegate.lock()) d->didLongPress(*self);
    });
    mLongPress->doesNotGenerateHistoryEdits();
    setUniversalDelegate(*mLongPress, std::make_shared<UniversalGestureRecognizerDelegate>(
                                          UniversalGestureRecognizerDelegate::Options::simultaneous));
    addGestureRecognizer(mLongPress);

    resetContent();
    // Last, because it activates one of the constraint sets built above and hides or shows the
    // information label.
    applyCellLayoutMode();
}

void LibraryCell::layoutSubviews() {
    // The constants must be right before the base class lays out, or this pass would still use the
    // old size. Comparing with the size of the previous pass spares the work when nothing has
    // changed.
    if (bounds().size != mOldBoundsSize) updateSizeConstraints();
    CollectionViewProCell::layoutSubviews();
    mOldBoundsSize = bounds().size;
}

void LibraryCell::updateSizeConstraints() {
    const graphics::Size size = bounds().size;
    // Constraints cannot tie a width to a height here, so the sizes are copied into constants by
    // hand. Call this after every change of imageState.aspectRatio, as the configure methods do.
    if (mTextAreaWidth) mTextAreaWidth->setConstant(size.width);
    if (mListImageWidth) mListImageWidth->setConstant(size.height);
    // The grid image's width is its height times the aspect ratio, at least 30 and at most the
    // cell's width. For an image 120 high in a cell 200 wide, 16:9 asks for 213 and gets 200,
    // while a ratio of 0.1 asks for 12 and gets 30. The upper limit is applied last, so a cell
    // narrower than 30 gives its own width.
    if (mImageWidth)
        mImageWidth->setConstant(
            std::min(std::max(size.height * IMAGE_HEIGHT_RATIO * imageState.aspectRatio, CELL_MIN_IMAGE_WIDTH), size.width));
}

void LibraryCell::applyCellLayoutMode() {
    // Repeated calls with the same mode cost nothing. After changing cellLayoutMode this has to be
    // called for the change to show.
    if (mLayoutForConstraints == cellLayoutMode) return;
    if (cellLayoutMode == CellLayoutMode::list) {
        // The old set goes first: with both active, even for a moment, the constraints on the
        // image's height and position would contradict each other.
        ui::LayoutConstraint::deactivate(mGridConstraints);
        ui::LayoutConstraint::activate(mListConstraints);
    } else {
        ui::LayoutConstraint::deactivate(mListConstraints);
        ui::LayoutConstraint::activate(mGridConstraints);
    }
    if (mInfoLabel) mInfoLabel->setHidden(cellLayoutMode == CellLayoutMode::list);
    mLayoutForConstraints = cellLayoutMode;
}

void LibraryCell::resetContent() {
    mImageView->setImage(nullptr);
    mImageView->setContentMode(ui::ContentMode::scaleAspectFill);
    mImageView->setAlpha(1);
    setBackgroundColor(std::nullopt);
    mNameInput->setFont(nameFont());
    disableNameEditing = false;
    mNameInput->setTextColor(theme::colors().foreground);
}

void LibraryCell::showIcon(const std::shared_ptr<const ui::Image>& image, const ui::Color& tint,
                           const ui::Color& background) {
    // Rendered as a template, so the tint decides the colour and a folder can show its selection
    // by it. Without an image the size counts as 1 × 1, which gives a square and keeps the
    // division valid.
    mImageView->setImage(image ? image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate) : nullptr);
    mImageView->setTintColor(tint);
    mImageView->setBackgroundColor(background);
    const graphics::Size size = image ? image->size() : graphics::Size{1, 1};
    imageState.aspectRatio = size.height > 0 ? size.width / size.height : 1;
    updateSizeConstraints();
}

void LibraryCell::configure(const Project& project) {
    // The clip thumbnail needs no such reset, because it is replaced or cleared further down.
    imageState.brushTextureThumbnail.reset();
    folder.reset();
    mNameInput->setText(project.name());
    setInfo(mInfoLabel, sizeAndRate(project.resolution().width, project.resolution().height, project.fps()));
    mImageView->setBackgroundColor(ui::Color::white(1));
    const Resolution r = project.resolution();
    // 1920 × 1080 gives about 1.78; a height of zero falls back to a square instead of dividing by
    // it.
    imageState.aspectRatio = r.height > 0 ? double(r.width) / double(r.height) : 1;
    updateSizeConstraints();
    // The picture its editor left (leaving it or quitting from it), or, where there is none or the
    // project changed after it (an imported project, one whose program ended without saving its
    // picture), its first frame drawn now.
    if (const std::optional<AnimationClipHandle> thumb = project.getThumbClip())
        imageState.clipThumbnail = ClipThumbnailHandle(thumb->id, project.id(), GUID(thumb->id.text() + "-thumb"),
                                                  std::nullopt, true);
    else
        imageState.clipThumbnail.reset();
    // After the handle is set, because this is the call that requests its picture.
    layoutCell();
}

void LibraryCell::configureCorruptedProject(const UnopenedProjectEntry& entry) {
    imageState.dropThumbnails();
    folder.reset();
    // A project of a later version can still be told apart by its name, or by its id if the name
    // could not be had. Any other damaged one gets a fixed title, and the id moves to the
    // information line.
    if (entry.ofALaterVersion) {
        mNameInput->setText(entry.name.value_or(entry.id.text()));
        setInfo(mInfoLabel, localized("library.cell.later_version_project_info"));
    } else {
        mNameInput->setText(localized("library.cell.corrupted_project_title"));
        setInfo(mInfoLabel, entry.id.text());
    }
    showIcon(Icon::general_corrupted.image(), theme::colors().background_4, ui::Color::white(1));
    // Takes effect when updateSelectionAppearance next runs, on a refresh or a selection change.
    disableNameEditing = true;
}

void LibraryCell::configure(const AnimationClip& clip, const GUID& projectId) {
    imageState.brushTextureThumbnail.reset();
    folder.reset();
    mNameInput->setText(clip.name());
    setInfo(mInfoLabel, sizeAndRate(clip.resolution.width, clip.resolution.height, clip.data.fps));
    mImageView->setBackgroundColor(ui::Color::white(1));
    imageState.aspectRatio = clip.resolution.height > 0 ? double(clip.resolution.width) / double(clip.resolution.height) : 1;
    updateSizeConstraints();
    // The handle carries the clip's id and the project's, since the cell itself keeps neither the
    // clip nor the project.
    imageState.clipThumbnail = ClipThumbnailHandle(clip.id(), projectId, GUID(clip.id().text() + "-thumb"), std::nullopt, true);
    layoutCell();
}

void LibraryCell::configure(const VideoClip& videoClip) {
    imageState.dropThumbnails();
    folder.reset();
    mNameInput->setText(videoClip.name());
    setInfo(mInfoLabel, sizeAndRate(videoClip.resolution().width, videoClip.resolution().height, videoClip.fps()));
    showIcon(Icon::general_video.image(), theme::colors().background_4, ui::Color::white(1));
}

void LibraryCell::configure(const AudioClip& audioClip) {
    imageState.dropThumbnails();
    folder.reset();
    mNameInput->setText(audioClip.name());
    const AbsoluteFloatFormat kiloHertz({.decimals = 3});
    // Every channel count other than 1 reads as "Stereo".
    setInfo(mInfoLabel, kiloHertz.format(float(audioClip.samplingRate() / 1000)) + " kHz - " +
                            (audioClip.channelCount() == 1 ? "Mono" : "Stereo"));
    showIcon(Icon::general_audio.image(), theme::colors().background_4, ui::Color::white(1));
}

void LibraryCell::configure(const FrameMarker& marker, const GUID& clipId, const GUID& projectId) {
    folder.reset();
    imageState.brushTextureThumbnail.reset();
    mNameInput->setText(marker.comment);
    // A marker has no information line, for the rest of the cell's life.
    if (mInfoLabel) {
        mInfoLabel->removeFromSuperview();
        mInfoLabel.reset();
    }
    mImageView->setContentMode(ui::ContentMode::scaleAspectFit);
    mImageView->setBackgroundColor(ui::Color::white(1));
    // Markers get a square whatever the clip's resolution; the fitted content mode set above keeps
    // the whole frame visible inside it.
    imageState.aspectRatio = 1;
    updateSizeConstraints();
    // The start frame is part of the id, so markers of one clip get different pictures: frame 12
    // ends in "-thumb-mrk-12". Two markers on the same frame share a handle.
    imageState.clipThumbnail = ClipThumbnailHandle(
        clipId, projectId, GUID(clipId.text() + "-thumb-mrk-" + std::to_string(marker.startFrame)), marker.startFrame, true);
    disableNameEditing = true;
    mNameTop->setConstant(CELL_MARKER_NAME_TOP);
    layoutCell();
}

void LibraryCell::configure(LayerType effect) {
    imageState.dropThumbnails();
    folder.reset();
    mNameInput->setText(localized(localizationKey(effect)));
    // Emptied and not just skipped, since a reused cell may still hold the text of an earlier
    // entry.
    setInfo(mInfoLabel, "");
    mImageView->setImage(EffectsLibrary::icon(effect));
    mImageView->setTintColor(theme::colors().foreground_90);
    mImageView->setBackgroundColor(ui::Color::clear());
    imageState.aspectRatio = 1;
    updateSizeConstraints();
    mNameInput->setFont(theme::sized(theme::fontPrimary(), 18));
    disableNameEditing = true;
}

void LibraryCell::configure(const Folder& shown) {
    // Taken before anything is stored, because the comparisons below need the folder shown until
    // now. For a cell that already shows a folder only the differences are written, so an
    // unchanged name does not overwrite what is being typed into the input.
    const bool hadFolder = folder.has_value();
    if (!hadFolder || folder->name != shown.name) mNameInput->setText(shown.name);
    if (mInfoLabel && (!hadFolder || folder->children.size() != shown.children.size())) {
        // One child takes the singular text; none, or two and more, take the plural one. Only the
        // number of children is compared, so swapping one child for another leaves the line as it
        // is.
        const size_t count = shown.children.size();
        setInfo(mInfoLabel,
                withCount(count == 1 ? "library.cell.folder_info_singular" : "library.cell.folder_info_plural", count));
    }
    if (!hadFolder) {
        imageState.dropThumbnails();
        showIcon(Icon::general_folder.image(), folderTint(), ui::Color::clear());
    }
    // Stored last, after the old value has served the comparisons.
    folder = shown;
}

// Goes on top of configure for a folder, and after it: on a cell without a folder that call would
// put the ordinary folder icon back.
void LibraryCell::applyEffectsGroupHeaderStyle() {
    mNameInput->setFont(theme::sized(theme::fontPrimarySemibold(), 15));
    mNameInput->setTextColor(theme::colors().sectionTitle);
    mImageView->setImage(Icon::layer_controls_folder_38.image());
    mImageView->setContentMode(ui::ContentMode::scaleAspectFit);
    mImageView->setAlpha(0.6);
    disableNameEditing = true;
    setBackgroundColor(theme::colors().foreground_5);
}

void LibraryCell::configure(const BrushTexture& texture) {
    imageState.clipThumbnail.reset();
    folder.reset();
    mNameInput->setText(texture.name);
    setInfo(mInfoLabel, "");
    mImageView->setBackgroundColor(ui::Color::clear());
    mImageView->setContentMode(ui::ContentMode::scaleAspectFit);
    // The texture's picture arrives as a template, so this tint is its colour: white on the dark
    // theme, black otherwise.
    mImageView->setTintColor(currentTheme() == Theme::dark ? ui::Color::white(1) : ui::Color::white(0));
    imageState.aspectRatio = texture.resolution.height > 0 ? double(texture.resolution.width) / double(texture.resolution.height) : 1;
    updateSizeConstraints();
    imageState.brushTextureThumbnail = BrushTextureThumbnailHandle(GUID(texture.id.text() + "-thumb"), texture.id);
    layoutCell();
}

void LibraryCell::refreshBorderColor() {
    // A layer's border takes a fixed colour and does not follow the theme by itself, so the accent
    // is resolved for the current style and set again whenever the traits change.
    const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(currentTheme())};
    mImageView->layer().setBorderColor(theme::colors().accent.resolved(traits));
}

void LibraryCell::traitCollectionDidChange(const ui::TraitCollection& previous) {
    CollectionViewProCell::traitCollectionDidChange(previous);
    refreshBorderColor();
}

bool LibraryCell::shouldCancelGestureRecognizerOnLift(ui::GestureRecognizer& recognizer) {
    // Every recogniser but the cell's own long press may be cancelled on lift. Before setUp there
    // is no long press, and the answer is true for all.
    return !mLongPress || &recognizer != mLongPress.get();
}

void LibraryCell::updateSelectionAppearance() {
    const auto d = delegate.lock();
    const bool selecting = d && d->inSelectionMode();
    mCheckmark->setHidden(!selecting);
    // Two conditions must hold for renaming: the list is not in selection mode, and the entry
    // allows it. A tap during selection must not start an edit.
    mNameInput->setUserInteractionEnabled(!selecting && !disableNameEditing);
    if (selecting) {
        mCheckmark->setImage((mIsSelected ? Icon::general_checkmark_checked : Icon::general_checkmark_empty).image());
        mCheckmark->setBackgroundColor(mIsSelected ? theme::colors().accent : ui::Color::clear());
    }
    // Scripted runs find the checked entries by it.
    mCheckmark->setAccessibilityIdentifier(selecting && mIsSelected ? "library/checked/" + id.text() : std::string());
    mImageView->layer().setBorderWidth(selecting && mIsSelected ? 4 : 0);
    // A folder's icon stands on a clear background, so its selection shows as a change of tint and
    // the border just set is taken away again.
    if (folder) {
        mImageView->layer().setBorderWidth(0);
        mImageView->setTintColor(selecting && mIsSelected ? theme::colors().foreground : folderTint());
    }
}

void LibraryCell::layoutCell() {
    updateSelectionAppearance();
    registerThumbnails();
    // Small pictures keep square corners: a height of 30 gives radius 0, a height of 31 gives 8.
    const double radius = mImageView->bounds().size.height <= 30 ? 0 : 8;
    if (mImageView->layer().cornerRadius() != radius) mImageView->layer().setCornerRadius(radius);
}

void LibraryCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    mIsSelected = selected;
    updateSelectionAppearance();
    refreshBorderColor();
}

void LibraryCell::refresh() {
    CollectionViewProCell::refresh();
    layoutCell();
}

void LibraryCell::onCollectionViewDidScroll() {
    CollectionViewProCell::onCollectionViewDidScroll();
    registerThumbnails();
}

// With the handles dropped, a picture that still arrives for the old entry no longer matches and
// is ignored. Clearing the folder makes the next folder configure write everything, not just the
// differences.
void LibraryCell::cellWillBePooledForReuse() {
    CollectionViewProCell::cellWillBePooledForReuse();
    imageState.dropThumbnails();
    resetContent();
    folder.reset();
}

void LibraryCell::registerThumbnails() {
    const auto screens = engine.lock();
    if (!screens) return;
    const std::shared_ptr<ThumbnailManager>& manager = screens->thumbnailManager();
    if (!manager) return;
    const std::weak_ptr<LibraryCell> weak = std::static_pointer_cast<LibraryCell>(shared_from_this());
    // Requests are made only while the manager is collecting active thumbnails; at other times
    // this does nothing. That is why refresh and scrolling both come back here. A clip thumbnail
    // takes precedence, and the return keeps the cell to one request per call.
    if (imageState.clipThumbnail && manager->clipThumbnails.beginDefiningActiveThumbnailCalls > 0) {
        manager->clipThumbnails.defineActiveThumbnail(*imageState.clipThumbnail, [weak](const ThumbnailManager::ClipThumbnails::Update& u) {
            const auto self = weak.lock();
            // The cell may be gone by now, or the picture may already have been captured, in which
            // case there is nothing new to show.
            if (!self || u.updateState == OnUpdateState::refreshThumbnailAlreadyCaptured) return;
            // The cell may have been given another entry since the request. Without this check a
            // late picture would appear under the wrong name.
            if (self->imageState.clipThumbnail != u.thumbHandle) return;
            self->mImageView->setImage(uiImage(u.thumbnail->image()));
            self->mImageView->setBackgroundColor(ui::Color::white(1));
        });
        return;
    }
    if (imageState.brushTextureThumbnail && manager->brushTextureThumbnails.beginDefiningActiveThumbnailCalls > 0) {
        manager->brushTextureThumbnails.requestThumbnail(
            *imageState.brushTextureThumbnail,
            [weak](const ThumbnailManager::BrushTextureThumbnails::Update& u) {
                const auto self = weak.lock();
                if (!self || u.updateState == OnUpdateState::refreshThumbnailAlreadyCaptured) return;
                if (self->imageState.brushTextureThumbnail != u.thumbHandle) return;
                // A brush texture is shown as a template, unlike a clip's picture, so that the
                // tint from configure colours it.
                const auto image = uiImage(u.thumbnail->image());
                self->mImageView->setImage(image ? image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate) : nullptr);
            },
            *manager);
    }
}

void LibraryCell::onNameChanged() {
    // Runs whenever editing ends, so an unchanged or empty text reaches the delegate too. The text
    // is copied out first, and the cell is brought up to date after the delegate has dealt with
    // the rename.
    const std::string text = mNameInput->text();
    if (const auto d = delegate.lock()) d->didRename(id, resourceHandle, text);
    layoutCell();
}

}  // namespace pemlark
