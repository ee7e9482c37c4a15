#pragma once
// The one screen of every quick guide: an overview line, a large title and a description above a
// live demonstration, progress dots with skip and next below. It starts on the first page; the
// page changes only by next or a dot, each change restarting the demonstration. Until the last
// page the sheet cannot be swiped away. The guide's pages and demonstration come from its page
// enumeration (OnboardingScreenTraits). Main thread only.
#include "engine/ui/onboarding/OnboardingView.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class Label;
class StackView;
class TextView;
}  // namespace ui
class Button;
class IndicatorArrow;
class Preferences;

class OnboardingViewController final : public ui::ViewController {
public:
    //   29 ┌ overview (y 22, 18 high) ───────────────┐
    //      │ title (y 40, 48 high)                   │
    //      │ description (y 100, 75 high)            │
    //      │          demonstration, centred         │
    //      │ skip        • • •               next    │ 17 above the bottom
    static constexpr graphics::Size PREFERRED_SIZE{618, 494};
    static constexpr double MARGIN = 29;
    static constexpr graphics::Rect OVERVIEW_FRAME{{MARGIN, 22}, {500, 18}};
    static constexpr graphics::Rect TITLE_FRAME{{MARGIN, 40}, {500, 48}};
    static constexpr double OVERVIEW_FONT_SIZE = 15;
    static constexpr double TITLE_FONT_SIZE = 40;
    static constexpr double DESCRIPTION_TOP = 100;
    static constexpr double DESCRIPTION_HEIGHT = 75;
    static constexpr graphics::Size BUTTON_SIZE{100, 30};
    static constexpr double BUTTON_BOTTOM_INSET = 17;
    static constexpr double DOT_SIZE = 11;
    static constexpr double DOT_PITCH = 18;  // the stack's width per page
    static constexpr double DOT_ALPHA = 0.5, CURRENT_DOT_ALPHA = 1;
    static constexpr double DEMONSTRATION_SHARE = 0.9;  // of the view's width, before it scales down
    static constexpr double SHEET_CORNER_RADIUS = 10;

    // The pages of the enumeration, the first one shown.
    template <IOnboardingScreen Screen>
    static std::shared_ptr<OnboardingViewController> make() {
        std::vector<Screen> cases = OnboardingScreenTraits<Screen>::allCases();
        return std::make_shared<OnboardingViewController>(OnboardingScreenTraits<Screen>::GUIDE,
                                                          int64_t(cases.size()),
                                                          &OnboardingScreenTraits<Screen>::makeOnboardingView);
    }
    OnboardingViewController(OnboardingGuide guide, int64_t pageCount,
                             std::function<std::shared_ptr<OnboardingView>()> makeView);

    [[nodiscard]] OnboardingGuide guide() const { return mGuide; }
    [[nodiscard]] int64_t pageCount() const { return mPageCount; }
    // The page shown (its raw value); a different page restarts the demonstration.
    [[nodiscard]] int64_t currentPage() const { return mCurrentPage; }
    void setCurrentPage(int64_t page);
    // The page as the enumeration's case; none when the screen shows another guide.
    template <IOnboardingScreen Screen>
    [[nodiscard]] std::optional<Screen> currentScreen() const {
        if (mGuide != OnboardingScreenTraits<Screen>::GUIDE) return std::nullopt;
        return Screen(mCurrentPage);
    }

    // Brings the buttons, dots, sheet, texts and the demonstration's scale in line with the page.
    void updateForCurrentScreen();
    // Next page, or close on the last.
    void showNextScreen();
    // Closes the popover around the screen, else dismisses the screen, animated.
    void close();
    // A dot's tap: that page, then the update.
    void selectScreen(int64_t page);

    // Set up by viewDidLoad; the demonstration writes the texts and places the arrow.
    std::shared_ptr<Button> skipButton, nextButton;
    std::shared_ptr<ui::Label> overviewLabel, titleLabel;
    std::shared_ptr<ui::TextView> descriptionLabel;
    std::shared_ptr<IndicatorArrow> arrow;
    std::shared_ptr<OnboardingView> onboardingView;
    std::shared_ptr<ui::StackView> progressDotsStack;
    std::vector<std::shared_ptr<ui::View>> progressDots;

    // After the base's: updates on the first layout and on a layout of another size.
    void viewDidLayoutSubviews() override;

protected:
    void viewDidLoad() override;

private:
    OnboardingGuide mGuide;
    int64_t mPageCount;
    std::function<std::shared_ptr<OnboardingView>()> mMakeView;
    int64_t mCurrentPage = 0;
    bool mDidPerformInitialLayout = false;
    std::optional<graphics::Size> mOldViewSize;
};

// Presents the guide as a form sheet with rounded corners, held until its last page, animated.
void presentQuickGuide(ui::ViewController& from, const std::shared_ptr<OnboardingViewController>& guide);

// FMH_SKIP_ONBOARDING present, whatever its value (even empty), marks every guide shown: all
// ones, until the settings reset them.
void applySkipOnboardingEnvironment(Preferences& preferences);

}  // namespace pemlark
