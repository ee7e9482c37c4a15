#pragma once
// A view that scrolls its content: its bounds' origin is the content offset, moved by its own pan
// recogniser within the content size. Collection and table views derive from it. Main thread
// only.
#include "platform/ui/View.hpp"

#include <memory>

namespace pemlark::ui {

class PanGestureRecognizer;

class ScrollView : public View {
public:
    explicit ScrollView(graphics::Rect frame = {});
    ~ScrollView() override;

    // Adds the pan recogniser to the view; call once the view is shared.
    void setUp();

    [[nodiscard]] graphics::Point contentOffset() const { return bounds().origin; }
    void setContentOffset(graphics::Point offset);
    [[nodiscard]] graphics::Size contentSize() const { return mContentSize; }
    void setContentSize(graphics::Size size) { mContentSize = size; }
    [[nodiscard]] bool isScrollEnabled() const;
    void setScrollEnabled(bool enabled);
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return mPan; }

    // A new scroll view, set up.
    static std::shared_ptr<ScrollView> make(graphics::Rect frame);

private:
    void pan();
    graphics::Size mContentSize;
    graphics::Point mPanStartOffset;
    std::shared_ptr<PanGestureRecognizer> mPan;
};

}  // namespace pemlark::ui
