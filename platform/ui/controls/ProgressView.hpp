#pragma once
// A bar that fills with progress from its leading end: a rounded track in the track tint with a
// bar in the progress tint (the view's tint unless set), its width the progress share. Main
// thread only.
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>

namespace pemlark::ui {

class ProgressView : public View {
public:
    // Points: the bar's height when laid out by its intrinsic size.
    static constexpr double BAR_HEIGHT = 4;

    explicit ProgressView(graphics::Rect frame = {});

    // 0 to 1.
    [[nodiscard]] double progress() const { return mProgress; }
    // Animated: the bar grows to the new width over a quarter of a second.
    void setProgress(double progress, bool animated = false);
    [[nodiscard]] const std::optional<Color>& progressTintColor() const { return mProgressTint; }
    void setProgressTintColor(std::optional<Color> color);
    [[nodiscard]] const std::optional<Color>& trackTintColor() const { return mTrackTint; }
    void setTrackTintColor(std::optional<Color> color);
    // The filled bar, a subview.
    [[nodiscard]] const std::shared_ptr<View>& bar() const { return mBar; }

    [[nodiscard]] graphics::Size intrinsicContentSize() const override;
    void layoutSubviews() override;

protected:
    void tintColorDidChange() override;

protected:
    void didMoveToSuperview() override;

private:
    void restyle();
    [[nodiscard]] graphics::Rect barFrame() const;

    std::shared_ptr<View> mBar;
    double mProgress = 0;
    std::optional<Color> mProgressTint, mTrackTint;
};

}  // namespace pemlark::ui
