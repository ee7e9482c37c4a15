#pragma once
// The segmented control of tool options, modes and settings: a rounded row of titled segments
// with a highlighted block behind the selected one. A tap selects where the finger lifts; a touch
// that begins on the block drags it across the segments, the selection following the finger. In
// compact mode one button shows the selected title and opens a menu of all segments. The owner
// reads its model through getValue and hears choices through onValueChanged. Main thread only.
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class Button;
class LongPressGestureRecognizer;

namespace ui {
class Animator;
class ImageView;
class Label;
}  // namespace ui

// What owners of controls of any value type refresh.
class AnySegmentedControl {
public:
    virtual ~AnySegmentedControl() = default;
    virtual void refresh() = 0;
};

// The views, layout, selection and touches; the typed control adds the segments' values.
class SegmentedControlBase : public ui::View, public AnySegmentedControl {
public:
    static constexpr double ANIMATION_DURATION = 0.2;  // seconds
    static constexpr double MENU_WIDTH = 180;

    ~SegmentedControlBase() override;

    [[nodiscard]] int64_t selectedIndex() const { return mSelectedIndex; }
    // Without animation and without notification.
    void setSelectedIndex(int64_t index) { setSelectedIndex(index, false, false); }
    // Indices are not checked: one outside the segments places the block outside them and
    // notifies nothing.
    void setSelectedIndex(int64_t index, bool animated, bool notify);

    [[nodiscard]] bool compactMode() const { return mCompactMode; }
    void setCompactMode(bool compact);

    [[nodiscard]] size_t segmentCount() const { return mTitles.size(); }
    [[nodiscard]] const std::shared_ptr<ui::View>& segmentedControlRoot() const { return mRoot; }
    [[nodiscard]] const std::shared_ptr<ui::View>& selectionIndicator() const { return mIndicator; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Label>>& segmentLabels() const { return mLabels; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::View>>& segmentSeparators() const { return mSeparators; }
    [[nodiscard]] const std::shared_ptr<Button>& compactButton() const { return mCompactButton; }
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& dragRecognizer() const { return mDragRec; }
    // The index a running animation moves to (kept after it ends, until a selection without
    // animation).
    [[nodiscard]] std::optional<int64_t> currentAnimationTargetIndex() const { return mAnimationTarget; }
    [[nodiscard]] bool isDraggingIndicator() const { return mDraggingIndicator; }

    // Opens the menu of segments from the nearest controller above; nothing without one.
    void showCompactPopover();

    void layoutSubviews() override;

    // The segment under x (control points) of a control w wide with n segments: floor(x / (w /
    // n)) clamped to the segments; a zero width gives 0 for x = 0 and the clamped end otherwise.
    [[nodiscard]] static int64_t segmentIndexAt(double x, double width, size_t count);

protected:
    SegmentedControlBase();
    // Once shared: the recogniser's and the button's closures hold the control weakly.
    void connectHandlers();
    void setTitles(std::vector<std::string> titles);
    // The segment's title in the compact button (an index outside the segments leaves it).
    void showCompactTitle();
    virtual void notifyValue(size_t index) = 0;

private:
    void updateIndicator();
    void stopAnimator();
    void handleDrag(LongPressGestureRecognizer& rec);

    int64_t mSelectedIndex = 0;
    std::vector<std::string> mTitles;
    bool mCompactMode = false;
    std::shared_ptr<ui::View> mRoot;
    std::vector<std::shared_ptr<ui::Label>> mLabels;
    std::vector<std::shared_ptr<ui::View>> mSeparators;
    std::shared_ptr<ui::View> mIndicator;
    std::shared_ptr<Button> mCompactButton;
    std::shared_ptr<ui::ImageView> mDisclosureArrow;
    std::shared_ptr<LongPressGestureRecognizer> mDragRec;
    std::shared_ptr<ui::Animator> mAnimator;
    std::optional<int64_t> mAnimationTarget;
    bool mDraggingIndicator = false;
    std::optional<double> mPreviousBoundsWidth;
};

template <class T>
class SegmentedControl final : public SegmentedControlBase {
public:
    struct Segment {
        std::string title;
        T value;
    };

    // A control laid out by constraints, with the segments.
    static std::shared_ptr<SegmentedControl> create(std::vector<Segment> segments) {
        auto control = std::make_shared<SegmentedControl>();
        control->connectHandlers();
        control->setTranslatesAutoresizingMaskIntoConstraints(false);
        control->set(std::move(segments));
        return control;
    }

    std::function<void(const T&)> onValueChanged;
    std::function<std::optional<T>()> getValue;

    [[nodiscard]] const std::vector<Segment>& segments() const { return mSegments; }
    // Replaces the segments; the selected index stays.
    void set(std::vector<Segment> segments) {
        std::vector<std::string> titles;
        titles.reserve(segments.size());
        for (const Segment& s : segments) titles.push_back(s.title);
        mSegments = std::move(segments);
        setTitles(std::move(titles));
    }
    SegmentedControl& setCallbacks(std::function<std::optional<T>()> get, std::function<void(const T&)> changed) {
        getValue = std::move(get);
        onValueChanged = std::move(changed);
        return *this;
    }
    // Selects the first segment of the value, animated and silently; nothing without one.
    void select(const T& value) {
        if (const auto i = indexOf(value)) {
            setSelectedIndex(*i, true, false);
            setNeedsLayout();
        }
    }
    // The model's value selected without animation or notification, then the compact title.
    void refresh() override {
        if (getValue) {
            if (const std::optional<T> value = getValue())
                if (const auto i = indexOf(*value); i && *i != selectedIndex()) setSelectedIndex(*i, false, false);
        }
        showCompactTitle();
    }

private:
    [[nodiscard]] std::optional<int64_t> indexOf(const T& value) const {
        for (size_t i = 0; i < mSegments.size(); ++i)
            if (mSegments[i].value == value) return int64_t(i);
        return std::nullopt;
    }
    void notifyValue(size_t index) override {
        if (onValueChanged && index < mSegments.size()) onValueChanged(mSegments[index].value);
    }

    std::vector<Segment> mSegments;
};

}  // namespace pemlark
