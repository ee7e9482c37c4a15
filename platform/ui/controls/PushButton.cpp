/*
 * Shows a title, an image and a background image chosen by the control's current state or by a
 * configuration. The setters and the state, tint and trait callbacks funnel into one restyling
 * pass, which picks the content and colours, makes subviews on demand, and then asks for new
 * sizing and layout. Measuring reads those subviews rather than the stored content, so it depends
 * on that pass having run. Layout repeats the measuring arithmetic with the title cut to the room
 * available, then aligns the pair.
 */
#include "platform/ui/controls/PushButton.hpp"

#include "platform/text/PlatformFont.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {
namespace {

constexpr double SYSTEM_FONT_SIZE = 15;
constexpr double HIGHLIGHTED_ALPHA = 0.2;

// Insets larger than the rectangle leave a size of zero, never a negative one: a width of 10 with
// 8 on both sides gives 0, with the origin still moved by 8.
graphics::Rect inset(graphics::Rect r, const EdgeInsets& i) {
    return {{r.minX() + i.left, r.minY() + i.top},
            {std::max(0.0, r.width() - i.left - i.right), std::max(0.0, r.height() - i.top - i.bottom)}};
}

}  // namespace

ButtonConfiguration ButtonConfiguration::plain() { return {}; }

PushButton::PushButton(ButtonType type, graphics::Rect frame) : Control(frame), mType(type) {
    mPrimaryOnUpInside = true;
    restyle();
}

std::shared_ptr<PushButton> PushButton::make(ButtonConfiguration configuration) {
    auto b = std::make_shared<PushButton>(ButtonType::system);
    b->setConfiguration(std::move(configuration));
    return b;
}

// Matches the whole state value, not its separate bits. A button both highlighted and disabled
// does not pick up an entry stored for either one alone; without an entry for the combination it
// goes straight to the normal one.
template <class T>
std::optional<T> PushButton::forState(const std::map<uint8_t, T>& values, uint8_t state) {
    if (const auto it = values.find(state); it != values.end()) return it->second;
    if (const auto it = values.find(CONTROL_STATE_NORMAL); it != values.end()) return it->second;
    return std::nullopt;
}

void PushButton::setTitle(std::optional<std::string> title, uint8_t state) {
    // An absent title erases the entry instead of storing an empty optional. A stored empty one
    // would be found by the lookup and block the fallback to the normal state.
    if (title) mTitles[state] = std::move(title);
    else mTitles.erase(state);
    restyle();
}

// The map's values are optionals themselves, so the lookup gives an optional inside an optional;
// value_or flattens it, and no entry reads the same as no title.
std::optional<std::string> PushButton::title(uint8_t state) const { return forState(mTitles, state).value_or(std::nullopt); }

void PushButton::setAttributedTitle(std::optional<AttributedString> title, uint8_t state) {
    if (title) mAttributedTitles[state] = std::move(title);
    else mAttributedTitles.erase(state);
    restyle();
}

std::optional<AttributedString> PushButton::attributedTitle(uint8_t state) const {
    return forState(mAttributedTitles, state).value_or(std::nullopt);
}

void PushButton::setTitleColor(std::optional<Color> color, uint8_t state) {
    if (color) mTitleColors[state] = std::move(color);
    else mTitleColors.erase(state);
    restyle();
}

std::optional<Color> PushButton::titleColor(uint8_t state) const { return forState(mTitleColors, state).value_or(std::nullopt); }

void PushButton::setImage(std::shared_ptr<const Image> image, uint8_t state) {
    if (image) mImages[state] = std::move(image);
    else mImages.erase(state);
    restyle();
}

std::shared_ptr<const Image> PushButton::image(uint8_t state) const { return forState(mImages, state).value_or(nullptr); }

void PushButton::setBackgroundImage(std::shared_ptr<const Image> image, uint8_t state) {
    if (image) mBackgroundImages[state] = std::move(image);
    else mBackgroundImages.erase(state);
    restyle();
}

std::shared_ptr<const Image> PushButton::backgroundImage(uint8_t state) const {
    return forState(mBackgroundImages, state).value_or(nullptr);
}

// A configuration decides first, then a colour set for the state, then the button type. Since the
// state lookup falls back to the normal colour, a system button with a normal title colour is not
// dimmed when disabled; the 0.35 alpha applies only to the tint and to a configuration's
// foreground.
Color PushButton::currentTitleColor() const {
    const uint8_t s = state();
    if (mConfiguration) {
        Color c = mConfiguration->baseForegroundColor.value_or(tintColor());
        return (s & CONTROL_STATE_DISABLED) ? c.withAlphaComponent(0.35) : c;
    }
    if (const auto c = titleColor(s)) return *c;
    if (mType == ButtonType::system) return (s & CONTROL_STATE_DISABLED) ? tintColor().withAlphaComponent(0.35) : tintColor();
    return Color{1, 1, 1, 1};
}

// This and the restyling pass call each other. The member is assigned before restyle() runs, so
// the nested call finds the label already there and the recursion ends; assigning it later would
// recurse without end.
const std::shared_ptr<Label>& PushButton::titleLabel() {
    if (!mTitleLabel) {
        mTitleLabel = std::make_shared<Label>();
        mTitleLabel->setFont(text::PlatformFont::systemFont(SYSTEM_FONT_SIZE));
        mTitleLabel->setTextAlignment(TextAlignment::center);
        addSubview(mTitleLabel);
        restyle();
    }
    return mTitleLabel;
}

// Relies on the same order as the title's label: the member is set before restyle(), which calls
// back here as soon as there is an image to show.
const std::shared_ptr<ImageView>& PushButton::imageView() {
    if (!mImageView) {
        mImageView = std::make_shared<ImageView>();
        mImageView->setContentMode(ContentMode::center);
        addSubview(mImageView);
        restyle();
    }
    return mImageView;
}

void PushButton::setContentEdgeInsets(EdgeInsets insets) {
    mContentInsets = insets;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void PushButton::setTitleEdgeInsets(EdgeInsets insets) {
    mTitleInsets = insets;
    setNeedsLayout();
}

void PushButton::setImageEdgeInsets(EdgeInsets insets) {
    mImageInsets = insets;
    setNeedsLayout();
}

void PushButton::setConfiguration(std::optional<ButtonConfiguration> configuration) {
    mConfiguration = std::move(configuration);
    restyle();
}

void PushButton::stateDidChange() { restyle(); }
void PushButton::tintColorDidChange() { restyle(); }
void PushButton::traitCollectionDidChange(const TraitCollection&) { restyle(); }

// While a configuration is set, titles stored per state are ignored. Presence counts and not
// length, so an empty string is still a title.
bool PushButton::hasTitle() const {
    if (mConfiguration) return mConfiguration->attributedTitle || mConfiguration->title;
    const uint8_t s = state();
    return attributedTitle(s) || title(s);
}

// Rebuilds the whole look from the stored values, so it can run again at any time. Subviews are
// made when content first needs them and are afterwards hidden, not removed, which is why each
// block also runs when only the view exists: it has to clear old content.
void PushButton::restyle() {
    const uint8_t s = state();
    const bool highlighted = (s & CONTROL_STATE_HIGHLIGHTED) != 0;
    const Color foreground = currentTitleColor();
    // Title.
    if (hasTitle() || mTitleLabel) {
        Label& label = *titleLabel();
        if (mConfiguration && mConfiguration->attributedTitle) label.setAttributedText(mConfiguration->attributedTitle);
        else if (mConfiguration) label.setText(mConfiguration->title.value_or(""));
        else if (const auto a = attributedTitle(s)) label.setAttributedText(a);
        else label.setText(title(s).value_or(""));
        label.setTextColor(foreground);
        label.setHidden(!hasTitle());
    }
    // Image.
    const auto img = mConfiguration ? mConfiguration->image : image(s);
    if (img || mImageView) {
        ImageView& view = *imageView();
        view.setImage(img);
        // A custom button draws a template image in its tint, inherited from it, whatever its
        // title's colour.
        view.setTintColor(mType == ButtonType::custom && !mConfiguration ? std::nullopt : std::optional(foreground));
        view.setHidden(!img);
    }
    // Background image, behind the rest.
    if (const auto bg = backgroundImage(s); bg || mBackgroundView) {
        if (!mBackgroundView) {
            mBackgroundView = std::make_shared<ImageView>();
            // Index 0 puts it beneath a title or image view that was added earlier.
            insertSubview(mBackgroundView, 0);
        }
        mBackgroundView->setImage(bg);
        mBackgroundView->setHidden(!bg);
    }
    // A system button fades its content while highlighted.
    const double alpha = (mType == ButtonType::system || mConfiguration) && highlighted ? HIGHLIGHTED_ALPHA : 1;
    // Written on every pass, also when the alpha is 1, so that the fade is undone when the
    // highlight ends.
    if (mTitleLabel) mTitleLabel->setAlpha(alpha);
    if (mImageView) mImageView->setAlpha(alpha);
    if (mConfiguration) {
        setBackgroundColor(mConfiguration->baseBackgroundColor);
        layer().setCornerRadius(mConfiguration->cornerRadius);
    }
    // New content can change both the natural size and the positions inside, so both are requested
    // even when the bounds stay the same.
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

// Measured without limits, so this is the title's natural size; layout shortens it later. A hidden
// label counts as nothing, which keeps a cleared title from reserving room.
graphics::Size PushButton::titleSize() const {
    if (!mTitleLabel || mTitleLabel->isHidden()) return {0, 0};
    return mTitleLabel->sizeThatFits({INFINITY, INFINITY});
}

graphics::Size PushButton::imageSize() const {
    if (!mImageView || mImageView->isHidden() || !mImageView->image()) return {0, 0};
    return mImageView->image()->size();
}

// The gap counts only when both parts have width, so a title or an image alone is not pushed off
// its alignment.
double PushButton::padding() const {
    if (!mConfiguration || !(titleSize().width > 0) || !(imageSize().width > 0)) return 0;
    return mConfiguration->imagePadding;
}

// Leading and trailing are turned into left and right here, at each call, so a change of layout
// direction needs no stored value updated. The plain insets are already left and right and are not
// mirrored.
EdgeInsets PushButton::effectiveContentInsets() const {
    if (!mConfiguration) return mContentInsets;
    const DirectionalEdgeInsets& d = mConfiguration->contentInsets;
    const bool rtl = effectiveLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
    return {d.top, rtl ? d.trailing : d.leading, d.bottom, rtl ? d.leading : d.trailing};
}

graphics::Size PushButton::intrinsicContentSize() const { return sizeThatFits({INFINITY, INFINITY}); }

// The offered size is ignored. With a 40 by 18 title, a 20 by 20 image, padding 6 and insets of 7
// by 12, side by side gives 40 + 20 + 6 + 24 = 90 by 20 + 14 = 34; stacked gives 40 + 24 = 64 by
// 18 + 20 + 6 + 14 = 58.
graphics::Size PushButton::sizeThatFits(graphics::Size) const {
    const graphics::Size t = titleSize(), i = imageSize();
    const EdgeInsets in = effectiveContentInsets();
    const bool stacked = mConfiguration && (mConfiguration->imagePlacement == ButtonImagePlacement::top ||
                                           mConfiguration->imagePlacement == ButtonImagePlacement::bottom);
    const double w = stacked ? std::max(t.width, i.width) : t.width + i.width + padding();
    const double h = stacked ? t.height + i.height + padding() : std::max(t.height, i.height);
    return {w + in.left + in.right, h + in.top + in.bottom};
}

void PushButton::layoutSubviews() {
    Control::layoutSubviews();
    const graphics::Rect b = bounds();
    if (mBackgroundView) mBackgroundView->setFrame(b);
    const graphics::Rect content = inset(b, effectiveContentInsets());
    graphics::Size t = titleSize();
    const graphics::Size i = imageSize();
    const double pad = padding();
    const ButtonImagePlacement placement = mConfiguration ? mConfiguration->imagePlacement : ButtonImagePlacement::leading;
    const bool stacked = placement == ButtonImagePlacement::top || placement == ButtonImagePlacement::bottom;
    const bool rtl = effectiveLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
    // The title takes what the image leaves.
    if (!stacked) t.width = std::min(t.width, std::max(0.0, content.width() - i.width - pad));
    else t.width = std::min(t.width, content.width());
    // Computed after the title was cut, so alignment works with the width really shown. In a
    // content width of 50, with a 20 wide image and padding 6, a 40 wide title is cut to 24 and
    // the pair is exactly 50 wide.
    const double w = stacked ? std::max(t.width, i.width) : t.width + i.width + pad;
    const double h = stacked ? t.height + i.height + pad : std::max(t.height, i.height);
    const ControlContentHorizontalAlignment ha = effectiveContentHorizontalAlignment();
    const ControlContentVerticalAlignment va = contentVerticalAlignment();
    const bool fillX = ha == ControlContentHorizontalAlignment::fill, fillY = va == ControlContentVerticalAlignment::fill;
    // Whatever is not left, right or fill is centred. Content wider than its room then sticks out
    // equally on both sides: an image 40 wide in 30 starts 5 before the left edge.
    const double x = ha == ControlContentHorizontalAlignment::left    ? content.minX()
                     : ha == ControlContentHorizontalAlignment::right ? content.maxX() - w
                     : fillX                                          ? content.minX()
                                                                      : content.minX() + (content.width() - w) / 2;
    const double y = va == ControlContentVerticalAlignment::top      ? content.minY()
                     : va == ControlContentVerticalAlignment::bottom ? content.maxY() - h
                     : fillY                                         ? content.minY()
                                                                     : content.minY() + (content.height() - h) / 2;
    // The box is the area the parts are placed in: the whole content along a filling axis,
    // otherwise just the pair's own extent.
    const double boxW = fillX ? content.width() : w, boxH = fillY ? content.height() : h;
    graphics::Rect imageRect, titleRect;
    if (!hasTitle() && (fillX || fillY)) {
        // An image alone fills the content along a filling axis; its view's content mode fits it.
        imageRect = {{fillX ? content.minX() : x, fillY ? content.minY() : y + (boxH - i.height) / 2},
                     {fillX ? content.width() : i.width, fillY ? content.height() : i.height}};
        if (mImageView) mImageView->setFrame(inset(imageRect, mImageInsets));
        // The unused label is parked at the content's origin with no size.
        if (mTitleLabel) mTitleLabel->setFrame(inset({{x, y}, {0, 0}}, mTitleInsets));
        return;
    }
    if (stacked) {
        const bool imageFirst = placement == ButtonImagePlacement::top;
        const double iy = imageFirst ? y : y + t.height + pad, ty = imageFirst ? y + i.height + pad : y;
        imageRect = {{x + (boxW - i.width) / 2, iy}, i};
        titleRect = {{x + (boxW - t.width) / 2, ty}, t};
    } else {
        // The image on the leading side unless placed trailing.
        const bool imageLeft = (placement == ButtonImagePlacement::leading) != rtl;
        const double titleW = fillX ? std::max(0.0, boxW - i.width - pad) : t.width;
        // The direction flips the side: a leading image is on the left in a left-to-right layout,
        // and a trailing one is on the left in a right-to-left layout.
        if (imageLeft) {
            imageRect = {{x, y + (boxH - i.height) / 2}, i};
            titleRect = {{x + i.width + pad, y + (boxH - t.height) / 2}, {titleW, t.height}};
        } else {
            // When filling, the title takes all the image leaves, which pushes the image to the
            // far edge: in 100 with a 20 wide image and padding 6, the title gets 74 and the image
            // spans 80 to 100.
            titleRect = {{x, y + (boxH - t.height) / 2}, {titleW, t.height}};
            imageRect = {{x + titleW + pad, y + (boxH - i.height) / 2}, i};
        }
    }
    // The parts' own insets come last and touch only the frames. The measuring methods do not read
    // them, so they shift or shrink a part without changing the button's size.
    if (mImageView) mImageView->setFrame(inset(imageRect, mImageInsets));
    if (mTitleLabel) mTitleLabel->setFrame(inset(titleRect, mTitleInsets));
}

}  // namespace pemlark::ui
