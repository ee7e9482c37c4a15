#pragma once
// The horizontal value slider of panels and toolbars: the value it shows (0 to 1 unless its
// bounds say otherwise), the facts of the drag that changes it and the handler each drag event
// reaches with its phase. The drag recogniser carries the edit group of a drag, so one drag is
// one undo step once a history is connected. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>

namespace pemlark {

class LongPressGestureRecognizer;

class Slider : public ui::View {
public:
    using OnValueChanged = std::function<void(const ContinuousValue<float>&)>;

    // A slider with its drag recogniser added.
    static std::shared_ptr<Slider> make(graphics::Rect frame = {});
    explicit Slider(graphics::Rect frame = {});
    ~Slider() override;

    OnValueChanged onValueChanged;
    float minimumValue = 0;
    float maximumValue = 1;
    // Set when a drag begins: the value then, and whether the touch lay on the thumb.
    float valueBeforeDragBegin = 0;
    bool dragBeganOnThumb = false;

    [[nodiscard]] float value() const { return mValue; }
    // Stores the value as given (no clamping, no handler call) and marks the layout.
    void setValue(float value);
    [[nodiscard]] bool needsLayout() const { return mNeedsLayout; }
    // Places the thumb for the value when marked; the number of layouts made, for the owner.
    void layoutIfNeeded();
    [[nodiscard]] int64_t layoutCount() const { return mLayoutCount; }

    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& dragRec() const { return mDragRec; }

private:
    float mValue = 1;
    bool mNeedsLayout = true;
    int64_t mLayoutCount = 0;
    std::shared_ptr<LongPressGestureRecognizer> mDragRec;
};

}  // namespace pemlark
