#pragma once
// A developer screen for how the app's gesture recognisers work together: multi-finger taps,
// pinches, the three-finger page flip, a press-and-drag and nested taps, with the failure
// requirements and simultaneity the editor uses. Each recognised gesture appends a line to the
// on-screen log and to the standard output. Main thread.
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

class LongPressGestureRecognizer;
class PageFlipGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;

namespace ui {
class TextView;
}

class UIGesturesPlayground final : public ui::ViewController {
public:
    // Points.
    struct Metrics {
        static constexpr double CLEAR_WIDTH = 80, CLEAR_HEIGHT = 50;
        static constexpr double LOG_LEFT = 100, LOG_WIDTH = 200;
        static constexpr double SCROLL_WIDTH = 200;
        static constexpr double SCROLL_CONTENT_WIDTH = 200, SCROLL_CONTENT_HEIGHT = 10000;
        static constexpr double CHILD_X = 400, CHILD_Y = 100, CHILD_SIDE = 300;
    };
    struct Recognizers {
        std::shared_ptr<PinchGestureRecognizer> scrollViewPinch;
        std::shared_ptr<TapGestureRecognizer> tap, doubleTap, tripleTap;
        std::shared_ptr<PinchGestureRecognizer> pinch;
        std::shared_ptr<PageFlipGestureRecognizer> pageFlip;
        std::shared_ptr<LongPressGestureRecognizer> touchAndDrag;
        std::shared_ptr<TapGestureRecognizer> parentTap, childTap;
    };

    [[nodiscard]] const std::vector<std::string>& logs() const { return mLogs; }
    [[nodiscard]] std::shared_ptr<ui::TextView> textView() const { return mTextView.lock(); }
    [[nodiscard]] const Recognizers& recognizers() const { return mRecognizers; }
    [[nodiscard]] int64_t pageFlipFrame() const { return mPageFlipFrame; }
    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

    void log(const std::string& line);
    void clearLogs();

protected:
    void viewDidLoad() override;

private:
    void addViews();
    void addRecognizers();

    std::weak_ptr<ui::TextView> mTextView;
    std::vector<std::string> mLogs;
    std::shared_ptr<ui::View> mScrollArea, mChild;
    Recognizers mRecognizers;
    int64_t mPageFlipFrame = 0;
};

}  // namespace pemlark
