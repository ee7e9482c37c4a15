#pragma once
// The three-finger page flip: fingers slid up or down on the canvas move the current frame
// backwards or forwards within a range around the frame the gesture started on, or step through
// the selected layer's drawings; a small wheel of frame numbers shows where they are. The editor
// screen makes the recogniser with makeThreeFingerTouchRecognizer and supplies the functions that
// read and set the current frame and place the indicator. Main thread only.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/PageFlipOptions.hpp"
#include "platform/ui/controls/PickerView.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

// The state of one running gesture.
struct PageFlipContext {
    PageFlipOptions options;  // read when the gesture began, frameRange within its bounds
    int64_t initialFrame = 0;
    double startY = 0;  // the fingers' centroid at the start, view points
    // The frames of the selected layer's drawings, ascending; none when frames are flipped.
    std::optional<std::vector<int64_t>> drawingFlipFrames;
    int64_t initialDrawingFrameIndex = 0;  // in drawingFlipFrames, the drawing shown at the start
};

// The wheel of frame numbers beside the toolbar; it only shows (takes no touches).
class PageFlipIndicatorView final : public ui::View, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
    struct Passkey {};

public:
    // The frames lower to upper, or the drawings at indices lower to upper of frames (the rows
    // keep the list's own indices).
    struct FrameRange {
        enum class Kind : uint8_t { frames, drawings };
        Kind kind = Kind::frames;
        int64_t lower = 0, upper = 0;
        std::vector<int64_t> drawingFrames;

        static FrameRange framesFrom(int64_t lower, int64_t upper) { return {Kind::frames, lower, upper, {}}; }
        static FrameRange drawings(std::vector<int64_t> frames, int64_t lower, int64_t upper) {
            return {Kind::drawings, lower, upper, std::move(frames)};
        }
        [[nodiscard]] int64_t rowCount() const;
        // The number a row shows.
        [[nodiscard]] int64_t numberAt(int64_t row) const;
        // The row that shows the frame: for frames its distance from lower (0 below it), for
        // drawings its position within the shown part (0 when it is not in it).
        [[nodiscard]] int64_t rowOf(int64_t frame) const;
    };

    static constexpr double MAX_FONT_SIZE = 20;  // points

    static std::shared_ptr<PageFlipIndicatorView> make(graphics::Rect frame);
    PageFlipIndicatorView(Passkey, graphics::Rect frame);
    ~PageFlipIndicatorView() override;

    [[nodiscard]] const FrameRange& frameRange() const { return mFrameRange; }
    void setFrameRange(FrameRange range) { mFrameRange = std::move(range); }
    [[nodiscard]] const std::shared_ptr<ui::PickerView>& pickerView() const { return mPickerView; }
    // The font size of a row showing number: 80 % of the width shared by its decimal digits, at
    // most MAX_FONT_SIZE.
    [[nodiscard]] double fontSizeFor(int64_t number) const;

    // PickerViewDataSource and PickerViewDelegate: one component of the range's rows, each a grey
    // centred label.
    [[nodiscard]] int64_t numberOfComponentsIn(ui::PickerView&) override { return 1; }
    [[nodiscard]] int64_t pickerViewNumberOfRowsInComponent(ui::PickerView&, int64_t) override;
    [[nodiscard]] std::shared_ptr<ui::View> pickerViewViewForRow(ui::PickerView& picker, int64_t row, int64_t component,
                                                                 const std::shared_ptr<ui::View>& reusing) override;

protected:
    void geometryDidChange() override;

private:
    FrameRange mFrameRange = FrameRange::framesFrom(0, 0);
    std::shared_ptr<ui::PickerView> mPickerView;
};

// What the page flip reads and sets of its owner.
struct PageFlipFunctions {
    std::function<bool()> shouldBegin;  // whether page flipping is switched on
    std::function<PageFlipOptions()> options;
    std::function<int64_t()> currentFrame;
    // The frames of the selected layer's drawings, ascending; empty without any.
    std::function<std::vector<int64_t>()> drawingFrames;
    std::function<void(int64_t)> setFrame;
    // Optional: places the indicator on screen, or (with none) learns that the gesture ended.
    std::function<void(const std::shared_ptr<PageFlipIndicatorView>&)> showIndicator;
};

class PageFlipGestureRecognizer final : public LongPressGestureRecognizer {
public:
    using LongPressGestureRecognizer::LongPressGestureRecognizer;

    // From a began action with flipping on to the end of that gesture.
    std::optional<PageFlipContext> context;
    // Made at the first use and kept.
    std::shared_ptr<PageFlipIndicatorView> indicator;
};

// The swipe distance, in points, of the whole range at a sensitivity: (1 − sensitivity) × 200,
// at least 4.
[[nodiscard]] double pageFlipSwipeLength(float swipeSensitivity);
// The frames (or drawings) moved for a vertical move of dy points; a move of the swipe length
// covers the range, further changes nothing.
[[nodiscard]] int64_t pageFlipOffset(double dy, const PageFlipOptions& options);

// A recogniser of three touches pressed for no time whose actions run the page-flip step with
// the functions.
[[nodiscard]] std::shared_ptr<PageFlipGestureRecognizer> makeThreeFingerTouchRecognizer(PageFlipFunctions functions);
// One action of the page flip: starts, follows or ends the gesture by the recogniser's state.
void pageFlipStep(PageFlipGestureRecognizer& rec, const PageFlipFunctions& functions);

}  // namespace pemlark
