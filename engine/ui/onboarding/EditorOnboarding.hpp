#pragma once
// The editor's quick guide, shown the first time the editor comes on screen: three pages pointing
// at the tool column, the timeline and the actions menu of a drawing of the editor made of plain
// rectangles and icons. On the timeline page the mock timeline slides open and closed every four
// seconds to show its eject button. Main thread only.
#include "engine/ui/onboarding/OnboardingView.hpp"

#include <memory>
#include <vector>

namespace pemlark {

namespace ui {
class Animator;
class ImageView;
class Label;
class StackView;
}  // namespace ui

enum class EditorOnboardingScreen : int64_t { tools = 0, timeline = 1, actions = 2 };

class OnboardingDummyEditor final : public OnboardingView {
public:
    static constexpr graphics::Size SIZE{400, 300};
    static constexpr double BAR = 35;                 // the bars' and the icons' thickness
    static constexpr double TIMELINE_HEIGHT = 162;
    static constexpr double TIMELINE_REST_Y = 265;    // only its bar shows
    static constexpr double TIMELINE_OPEN_Y = 138;    // all of it shows
    static constexpr double TIMELINE_PERIOD = 4;      // seconds of one open and close
    static constexpr double ARROW_SIDE_OFFSET = 20;   // points beside the demonstration
    static constexpr double ARROW_BAR_OFFSET = 17.5;  // above the bottom: the bar's middle
    static constexpr double ARROW_OPEN_OFFSET = 155.5;
    static constexpr double ARROW_ACTIONS_X = 158;
    static constexpr double ACTIONS_CENTER_X = 157;

    OnboardingDummyEditor();

    void restartAnimation() override {}
    void configure(OnboardingViewController& controller) override;
    [[nodiscard]] graphics::Size preferredSize() const override { return SIZE; }

    // Starts the looping timeline demonstration, the arrow following its bar; nothing while it
    // runs.
    void playTimelineAnimation(const std::shared_ptr<ui::View>& arrow);
    // Stops it where it stands without its completion and drops the timeline back; the icons
    // keep their alpha.
    void stopTimelineAnimation();

    std::shared_ptr<ui::View> toolButtons;  // the column of six tool icons
    std::shared_ptr<ui::Label> actionsButton;
    std::shared_ptr<ui::View> actionsPopover;
    std::vector<std::shared_ptr<ui::View>> timelineButtons;  // play, eject
    std::shared_ptr<ui::ImageView> ejectButton, unEjectButton;
    std::shared_ptr<ui::View> timeline;
    [[nodiscard]] bool isPlayingTimelineAnimation() const { return mIsPlayingTimelineAnimation; }
    [[nodiscard]] const std::shared_ptr<ui::Animator>& timelineAnimator() const { return mTimelineAnimator; }

private:
    bool mIsPlayingTimelineAnimation = false;
    std::shared_ptr<ui::Animator> mTimelineAnimator;
};

template <>
struct OnboardingScreenTraits<EditorOnboardingScreen> {
    static constexpr OnboardingGuide GUIDE = OnboardingGuide::editor;
    static std::vector<EditorOnboardingScreen> allCases() {
        return {EditorOnboardingScreen::tools, EditorOnboardingScreen::timeline, EditorOnboardingScreen::actions};
    }
    static std::shared_ptr<OnboardingView> makeOnboardingView() { return std::make_shared<OnboardingDummyEditor>(); }
};

}  // namespace pemlark
