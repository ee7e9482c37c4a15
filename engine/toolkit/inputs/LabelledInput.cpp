/*
 * Builds the control's views once, keeps one set of constraints for each layout, and switches
 * between them as the style changes. Construction leaves the control bare: setUp must follow once
 * a shared pointer owns it, and applyStyle then pushes colours, fonts, outline and constraints
 * onto the views. Layout passes re-apply the style when the size changes, which is also how a
 * deferred style first takes effect. While editing, the field reports to the control twice, as
 * delegate for the background's colour and the starting text, and through an action that commits
 * the text and shows the owner's value again.
 */
#include "engine/toolkit/inputs/LabelledInput.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/Theme+Style.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/views/HittestViews.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pemlark {

namespace {

// The outlined style's label over the outline; the label over the field of the top-labelled and
// grouped-form styles, and the grouped form's field below it.
constexpr double INPUT_MATERIAL_LABEL_LEFT = 15;
// Equal to the height of the label above it, so the field starts exactly where the label ends;
// change the two together.
constexpr double INPUT_TOP_LABELLED_FIELD_TOP = 15;
constexpr double INPUT_TOP_LABEL_HEIGHT = 15;
constexpr double INPUT_APPLE_FIELD_TOP = 17;
constexpr double INPUT_APPLE_FIELD_HEIGHT = theme::INPUT_ROW_HEIGHT;
constexpr double INPUT_APPLE_INSET = 7;
// In the single-line layouts, the least room between the label's text and the value's.
constexpr double INPUT_LABEL_VALUE_SPACING = 8;

}  // namespace

using Id = LabelledInputStyle::Id;

// Draws the control's border, as a plain rounded border of its layer or as a path in a shape
// layer; touches pass through it.
class LabelledInputView::OutlineView final : public HittestPassthroughView {
public:
    // The shape layer is stroked only: without a fill colour the field under the outline stays
    // visible.
    OutlineView() : mShape(std::make_shared<ui::ShapeLayer>()) {
        mShape->setOpaque(false);
        mShape->setFillColor(std::nullopt);
        layer().addSublayer(mShape);
        setUserInteractionEnabled(false);
    }

    // Stores the values before drawing, because a later trait change redraws from them. A path
    // selects the shape layer; none selects the layer's own border.
    void set(double cornerRadius, double outlineWidth, ui::Color outlineColor, std::optional<graphics::Path> path) {
        mCornerRadius = cornerRadius;
        mOutlineWidth = outlineWidth;
        mOutlineColor = std::move(outlineColor);
        mPath = std::move(path);
        updateOutline();
    }
    [[nodiscard]] const std::optional<graphics::Path>& path() const { return mPath; }

    // Only the shape's frame follows the bounds here. The path inside it was computed for one
    // size, and the control passes a new one when its size changes.
    void layoutSubviews() override {
        HittestPassthroughView::layoutSubviews();
        mShape->setFrame(bounds());
    }
    // The border and stroke take a colour already resolved for the old traits, so it has to be
    // resolved again.
    void traitCollectionDidChange(const ui::TraitCollection& previous) override {
        HittestPassthroughView::traitCollectionDidChange(previous);
        updateOutline();
    }

private:
    // Each branch also switches the other form off, since a view that changes style would
    // otherwise keep the old border beside the new one.
    void updateOutline() {
        const graphics::Color color = resolvedColor(mOutlineColor);
        if (mPath) {
            mShape->setHidden(false);
            mShape->setPath(mPath);
            mShape->setLineWidth(mOutlineWidth);
            mShape->setStrokeColor(color);
            layer().setCornerRadius(0);
            layer().setBorderWidth(0);
        } else {
            mShape->setHidden(true);
            layer().setCornerRadius(mCornerRadius);
            layer().setBorderWidth(mOutlineWidth);
            layer().setBorderColor(color);
        }
    }

    // Kept for the view's whole life and merely hidden while the plain border is in use.
    std::shared_ptr<ui::ShapeLayer> mShape;
    std::optional<graphics::Path> mPath;
    // The radius serves only the plain border; a path has its corners built in.
    double mCornerRadius = 0, mOutlineWidth = 0;
    ui::Color mOutlineColor = ui::Color::clear();
};

LabelledInputView::LabelledInputView(graphics::Rect frame) : ui::View(frame) {}

// A background shift may still be running when the control goes away.
LabelledInputView::~LabelledInputView() {
    if (mAnimator) mAnimator->stopAnimation(true);
}

// Needs shared_from_this, so it cannot run from the constructor. The subview order matters: the
// outline lies over the field, and the label over both.
void LabelledInputView::setUp(ui::KeyboardType keyboardType, std::optional<LabelledInputStyle> deferredStyle) {
    // The material layout centres the label on the control's top edge, so half of its height lies
    // outside the bounds and would be cut off by clipping.
    setClipsToBounds(false);
    layer().setMasksToBounds(false);

    mInput = TextField::make();
    mInput->setTranslatesAutoresizingMaskIntoConstraints(false);
    mInput->setUserInteractionEnabled(true);
    mInput->setKeyboardType(keyboardType);
    addSubview(mInput);
    // The control owns the field and the field owns its actions, so a strong pointer captured
    // there would keep the control alive for good.
    const std::weak_ptr<LabelledInputView> weak = std::static_pointer_cast<LabelledInputView>(shared_from_this());
    mInput->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->onInputChanged();
    });
    mInput->setDelegate(weak);

    mOutline = std::make_shared<OutlineView>();
    mOutline->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(mOutline);
    ui::fill(std::static_pointer_cast<ui::View>(shared_from_this()), mOutline);

    mLabel = std::make_shared<ui::Label>();
    mLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    mLabel->setFont(themeFontPrimary(14));
    mLabel->setTextColor(themeFormLabelColor());
    mLabel->setNumberOfLines(2);
    addSubview(mLabel);

    // The layouts: the field and the label against the control.
    ui::TextField& i = *mInput;
    ui::Label& l = *mLabel;
    auto& singleLine = mStyleConstraints[Id::singleLine];
    // Field and label share the row and their frames overlap; only the field's leading text inset,
    // set in keepTextBesideLabel, keeps the value clear of the label. Offsets add to the anchor,
    // so a right inset is negative.
    singleLine = {i.centerYAnchor().constraint(centerYAnchor()),
                  i.rightAnchor().constraint(rightAnchor(), -theme::TEXT_INSET),
                  i.leftAnchor().constraint(leftAnchor()),
                  i.heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT),
                  l.centerYAnchor().constraint(centerYAnchor()),
                  l.leftAnchor().constraint(leftAnchor(), theme::TEXT_INSET),
                  l.rightAnchor().constraint(rightAnchor()),
                  l.heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT)};
    // The same row without the side insets. Each layout gets its own constraint objects, so that
    // one can be deactivated without touching the other.
    for (const Id plain : {Id::singleLinePlain, Id::singleLineNoLabel})
        mStyleConstraints[plain] = {i.centerYAnchor().constraint(centerYAnchor()),
                                    i.rightAnchor().constraint(rightAnchor()),
                                    i.leftAnchor().constraint(leftAnchor()),
                                    i.heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT),
                                    l.centerYAnchor().constraint(centerYAnchor()),
                                    l.leftAnchor().constraint(leftAnchor()),
                                    l.rightAnchor().constraint(rightAnchor()),
                                    l.heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT)};
    // The field fills the control's height, while the label straddles the top edge where the
    // outline leaves its gap.
    mStyleConstraints[Id::material] = {i.topAnchor().constraint(topAnchor()),
                                       i.leftAnchor().constraint(leftAnchor(), theme::TEXT_INSET),
                                       i.rightAnchor().constraint(rightAnchor(), -theme::TEXT_INSET),
                                       i.bottomAnchor().constraint(bottomAnchor()),
                                       l.centerYAnchor().constraint(topAnchor()),
                                       l.leftAnchor().constraint(leftAnchor(), INPUT_MATERIAL_LABEL_LEFT),
                                       l.rightAnchor().constraint(rightAnchor()),
                                       l.heightAnchor().constraintEqualToConstant(theme::FIELD_LABEL_HEIGHT)};
    mStyleConstraints[Id::topLabelled] = {i.topAnchor().constraint(topAnchor(), INPUT_TOP_LABELLED_FIELD_TOP),
                                          i.rightAnchor().constraint(rightAnchor()),
                                          i.leftAnchor().constraint(leftAnchor()),
                                          i.heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT),
                                          l.topAnchor().constraint(topAnchor()),
                                          l.leftAnchor().constraint(leftAnchor()),
                                          l.rightAnchor().constraint(rightAnchor()),
                                          l.heightAnchor().constraintEqualToConstant(INPUT_TOP_LABEL_HEIGHT)};
    // The label covers 7 to 22 points from the top and the field starts at 17, so their frames
    // overlap by 5 points.
    mStyleConstraints[Id::apple] = {i.topAnchor().constraint(topAnchor(), INPUT_APPLE_FIELD_TOP),
                                    i.rightAnchor().constraint(rightAnchor()),
                                    i.leftAnchor().constraint(leftAnchor(), INPUT_APPLE_INSET),
                                    i.heightAnchor().constraintEqualToConstant(INPUT_APPLE_FIELD_HEIGHT),
                                    l.topAnchor().constraint(topAnchor(), INPUT_APPLE_INSET),
                                    l.leftAnchor().constraint(leftAnchor(), INPUT_APPLE_INSET),
                                    l.rightAnchor().constraint(rightAnchor()),
                                    l.heightAnchor().constraintEqualToConstant(INPUT_TOP_LABEL_HEIGHT)};

    // A tap anywhere on the control edits the field, never holding up another recogniser.
    auto tap = std::make_shared<TapGestureRecognizer>(std::function<void()>([weak] {
        if (const auto self = weak.lock()) self->mInput->becomeFirstResponder();
    }));
    setUniversalDelegate(*tap, std::make_shared<UniversalGestureRecognizerDelegate>(
                                   UniversalGestureRecognizerDelegate::Options::simultaneous));
    addGestureRecognizer(tap);

    // A deferred style is only stored. The first layout pass finds no earlier bounds and applies
    // it, by which time the outline can be computed for a real size.
    if (deferredStyle) mStyle = std::move(*deferredStyle);
    else applyStyle();
}

// Empty until setUp has made the label.
std::string LabelledInputView::label() const { return mLabel ? mLabel->text() : std::string(); }

void LabelledInputView::setLabel(std::string text) {
    mLabel->setText(std::move(text));
    if (mStyle.type == Id::material) applyStyle();
    // Outside the material style this is the only update of the inset after a new text.
    keepTextBesideLabel();
}

void LabelledInputView::setStyle(LabelledInputStyle style) {
    // Compared before the assignment below overwrites the current type.
    const bool newType = style.type != mStyle.type;
    mStyle = std::move(style);
    if (newType) applyStyle();
}

void LabelledInputView::refresh() {
    // Before setUp there is no field to show anything in.
    if (!mInput) return;
    mInput->setText(shownValueText());
    mInput->setAlpha(isUserInteractionEnabled() ? 1.0 : 0.7);
}

// Needs the views from setUp. Safe to repeat: it runs for a new type, a new material label and
// each change of size, and computes everything afresh from mStyle and the bounds.
void LabelledInputView::applyStyle() {
    setBackgroundColor(mStyle.backgroundColor);
    mInput->setTextAlignment(mStyle.textAlignment);
    // A style without a font leaves the one already set.
    if (mStyle.font) mInput->setFont(mStyle.font);
    if (styleLabel && mStyle.labelFont) mLabel->setFont(mStyle.labelFont);
    layer().setCornerRadius(mStyle.cornerRadius);

    std::optional<graphics::Path> path;
    // The outline goes by type but the constraints by layout(), so a material style that names
    // another layout still gets the gapped outline.
    if (mStyle.type == Id::material) {
        // An empty text closes the gap; the label's fitting width opens it.
        const double labelWidth = mLabel->text().empty() ? 0 : mLabel->intrinsicContentSize().width;
        path = MaterialOutline::path(bounds(), mStyle, MaterialOutline::gapEnd(mLabel->text().empty(), labelWidth));
    }
    mOutline->set(mStyle.cornerRadius, mStyle.outlineWidth, mStyle.outlineColor, std::move(path));

    const Id layout = mStyle.layout();
    // Checked before the lookup below, where operator[] would add an empty set for custom and
    // leave field and label without constraints.
    if (layout == Id::custom) {
        std::fputs("LabelledInput: a custom style names no layout in typeForConstraints\n", stderr);
        std::abort();
    }
    // The old layouts go first, so that two sets never constrain the same views at once.
    for (const auto& [id, set] : mStyleConstraints)
        if (id != layout) ui::LayoutConstraint::deactivate(set);
    ui::LayoutConstraint::activate(mStyleConstraints[layout]);
    // Comes last because the inset depends on the label font and the layout chosen above.
    keepTextBesideLabel();
}

// With width 200, a label starting at 10 and 50 points of text, the value starts at 10 + 50 + 8 =
// 68. Label text counts for no more than the room right of labelLeft, here 190.
double LabelledInputView::valueTextInset(LabelledInputStyle::Id layout, double width, double labelLeft,
                                         double labelTextWidth) {
    if (layout != Id::singleLine && layout != Id::singleLinePlain && layout != Id::singleLineNoLabel) return 0;
    if (labelTextWidth <= 0) return 0;
    return labelLeft + std::min(labelTextWidth, std::max(0.0, width - labelLeft)) + INPUT_LABEL_VALUE_SPACING;
}

void LabelledInputView::keepTextBesideLabel() {
    const Id layout = mStyle.layout();
    // Where the layout puts the label's left edge; the field starts at the control's.
    const double labelLeft = layout == Id::singleLine ? theme::TEXT_INSET : 0;
    const double room = std::max(0.0, bounds().width() - labelLeft);
    // Before the first layout the width may be 0; the label is then measured without a limit
    // instead of being fitted into nothing. Otherwise the limit makes the result the width of the
    // wrapped text.
    const double labelWidth =
        mLabel->text().empty() ? 0 : mLabel->sizeThatFits({room > 0 ? room : INFINITY, INFINITY}).width;
    mInput->setLeadingTextInset(valueTextInset(layout, bounds().width(), labelLeft, labelWidth));
}

const std::optional<graphics::Path>& LabelledInputView::outlinePath() const { return mOutline->path(); }

const std::vector<std::shared_ptr<ui::LayoutConstraint>>& LabelledInputView::constraints(Id id) const {
    // Static, so that the reference returned for an unknown layout stays valid.
    static const std::vector<std::shared_ptr<ui::LayoutConstraint>> none;
    const auto found = mStyleConstraints.find(id);
    return found == mStyleConstraints.end() ? none : found->second;
}

void LabelledInputView::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect b = bounds();
    // Only the size counts, as the outline is computed from it. At an unchanged size the inset is
    // still renewed, since the label can be altered through labelView() without the control
    // noticing.
    if (!mLastBounds || mLastBounds->size.width != b.size.width || mLastBounds->size.height != b.size.height)
        applyStyle();
    else
        keepTextBesideLabel();
    mLastBounds = b;
}

// The commit must come first: refresh reads the owner's value, which is the new one if the text
// was accepted and the old one if it was rejected.
void LabelledInputView::onInputChanged() {
    commitText(mInput->text());
    refresh();
}

void LabelledInputView::textFieldDidBeginEditing(ui::TextField& field) {
    // Remembered so that the commit can tell an untouched text from an edited one.
    editingBeganWithText(field.text());
    animateBackground(true);
}

void LabelledInputView::textFieldDidEndEditing(ui::TextField&) { animateBackground(false); }

void LabelledInputView::animateBackground(bool editing) {
    // Editing can end before the first shift is over; stopping it keeps two animations from
    // driving the same colour.
    if (mAnimator) mAnimator->stopAnimation(true);
    const std::weak_ptr<LabelledInputView> weak = std::static_pointer_cast<LabelledInputView>(shared_from_this());
    mAnimator = ui::Animator::runningAnimator(EDITING_COLOR_DURATION, 0, ui::AnimationCurve::easeInOut, [weak, editing] {
        const auto self = weak.lock();
        if (!self) return;
        // The style as it is when the animation runs.
        self->setBackgroundColor(editing ? self->mStyle.selectedBackgroundColor.value_or(ui::Color::clear())
                                         : self->mStyle.backgroundColor);
    });
}

}  // namespace pemlark
