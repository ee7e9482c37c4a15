/*
 * Hosts a quick guide: page texts, navigation, progress dots, a scaled demonstration and a pointer
 * arrow. Loading the view builds the shared furniture and asks the supplied factory for the
 * demonstration, which then writes its own texts through configure. Page changes go through
 * setCurrentPage, which stores the page and restarts the cartoon, followed by
 * updateForCurrentScreen, which brings the controls and the demonstration into line. The same
 * update also runs after loading and when the view's size changes, so it must be repeatable. The
 * last free functions present a guide and suppress guides through the environment.
 */
#include "engine/ui/onboarding/OnboardingViewController.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/onboarding/IndicatorArrow.hpp"
#include "platform/system/Environment.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {

// The traits come from the current theme and not from a view, so this works while a view is still
// being constructed and belongs to no window.
ui::Color onboardingColor(const ui::Color& color) {
    return color.resolved(ui::TraitCollection{.userInterfaceStyle = uiStyle(currentTheme())});
}

// A page count of zero or less is raised to 1, so there is a last page to finish on. The factory
// is merely stored; it runs when the view loads.
OnboardingViewController::OnboardingViewController(OnboardingGuide guide, int64_t pageCount,
                                                   std::function<std::shared_ptr<OnboardingView>()> makeView)
    : progressDotsStack(std::make_shared<ui::StackView>()), mGuide(guide), mPageCount(std::max<int64_t>(1, pageCount)),
      mMakeView(std::move(makeView)) {}

// Setting the page already shown returns early, so tapping the current dot does not restart the
// cartoon. Controls are not refreshed here: callers follow with updateForCurrentScreen. The page
// is not range-checked either; showNextScreen tests it first and the dots pass their own index.
void OnboardingViewController::setCurrentPage(int64_t page) {
    if (page == mCurrentPage) return;
    mCurrentPage = page;
    if (onboardingView) onboardingView->restartAnimation();
}

void OnboardingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const std::shared_ptr<ui::View>& root = view();
    setPreferredContentSize(PREFERRED_SIZE);
    root->setBackgroundColor(theme::colors().background_1);
    root->setAccessibilityIdentifier("onboarding");
    // The controller must already be owned by a shared pointer, which is why this cannot be done
    // in its constructor. The handlers below capture it weakly, as the controller owns the
    // controls that store them and a strong capture would keep it alive for good.
    const std::weak_ptr<OnboardingViewController> weak =
        std::static_pointer_cast<OnboardingViewController>(shared_from_this());

    overviewLabel = std::make_shared<ui::Label>(OVERVIEW_FRAME);
    overviewLabel->setTextAlignment(ui::TextAlignment::left);
    overviewLabel->setTextColor(theme::colors().foreground);
    overviewLabel->setFont(theme::sized(theme::fontPrimarySemibold(), OVERVIEW_FONT_SIZE));
    overviewLabel->setAccessibilityIdentifier("onboarding.overview");
    root->addSubview(overviewLabel);

    titleLabel = std::make_shared<ui::Label>(TITLE_FRAME);
    titleLabel->setTextAlignment(ui::TextAlignment::left);
    titleLabel->setTextColor(theme::colors().foreground);
    titleLabel->setFont(theme::sized(theme::fontPrimarySemibold(), TITLE_FONT_SIZE));
    titleLabel->setAccessibilityIdentifier("onboarding.title");
    root->addSubview(titleLabel);

    descriptionLabel = ui::TextView::make({});
    styleOnboardingDescriptionLabel(*descriptionLabel);
    // Turned off so that the constraints below, and not a fixed frame, decide the place. Offsets
    // from the right and bottom edges are negative because positive ones point right and down, out
    // of the root view.
    descriptionLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    descriptionLabel->setAccessibilityIdentifier("onboarding.description");
    root->addSubview(descriptionLabel);
    ui::LayoutConstraint::activate({descriptionLabel->leftAnchor().constraint(root->leftAnchor(), MARGIN),
                                    descriptionLabel->rightAnchor().constraint(root->rightAnchor(), -MARGIN),
                                    descriptionLabel->topAnchor().constraint(root->topAnchor(), DESCRIPTION_TOP),
                                    descriptionLabel->heightAnchor().constraintEqualToConstant(DESCRIPTION_HEIGHT)});

    const ui::Color buttonTitle = theme::colors().foreground.withAlphaComponent(0.9);
    skipButton = Button::make();
    skipButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    skipButton->setTitle(localized("onboarding.skip"));
    skipButton->setTitleColor(buttonTitle);
    skipButton->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::left);
    skipButton->setAccessibilityIdentifier("onboarding.skip");
    skipButton->setOnPress([weak] {
        if (const auto self = weak.lock()) self->close();
    });
    root->addSubview(skipButton);
    ui::LayoutConstraint::activate({skipButton->leftAnchor().constraint(root->leftAnchor(), MARGIN),
                                    skipButton->bottomAnchor().constraint(root->bottomAnchor(), -BUTTON_BOTTOM_INSET),
                                    skipButton->widthAnchor().constraintEqualToConstant(BUTTON_SIZE.width),
                                    skipButton->heightAnchor().constraintEqualToConstant(BUTTON_SIZE.height)});

    nextButton = Button::make();
    nextButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    nextButton->setTitleColor(buttonTitle);
    nextButton->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::right);
    nextButton->setAccessibilityIdentifier("onboarding.next");
    nextButton->setOnPress([weak] {
        if (const auto self = weak.lock()) self->showNextScreen();
    });
    root->addSubview(nextButton);
    ui::LayoutConstraint::activate({nextButton->rightAnchor().constraint(root->rightAnchor(), -MARGIN),
                                    nextButton->bottomAnchor().constraint(root->bottomAnchor(), -BUTTON_BOTTOM_INSET),
                                    nextButton->widthAnchor().constraintEqualToConstant(BUTTON_SIZE.width),
                                    nextButton->heightAnchor().constraintEqualToConstant(BUTTON_SIZE.height)});

    progressDotsStack->setTranslatesAutoresizingMaskIntoConstraints(false);
    progressDotsStack->setAlignment(ui::StackViewAlignment::center);
    progressDotsStack->setDistribution(ui::StackViewDistribution::equalSpacing);
    progressDotsStack->setAccessibilityIdentifier("onboarding.dots");
    root->addSubview(progressDotsStack);
    // With equal spacing, n dots fill n × DOT_PITCH from edge to edge, so their centres lie (n ×
    // DOT_PITCH - DOT_SIZE) / (n - 1) apart. The dots are centred on the skip button's height, so
    // that button must exist and be in the root view first.
    ui::LayoutConstraint::activate(
        {progressDotsStack->centerXAnchor().constraint(root->centerXAnchor()),
         progressDotsStack->centerYAnchor().constraint(skipButton->centerYAnchor()),
         progressDotsStack->heightAnchor().constraintEqualToConstant(DOT_SIZE),
         progressDotsStack->widthAnchor().constraintEqualToConstant(double(mPageCount) * DOT_PITCH)});
    // A single page has nothing to skip or choose. The skip button is hidden, not left out,
    // because the dot row's constraint refers to it.
    if (mPageCount < 2) {
        progressDotsStack->setHidden(true);
        skipButton->setHidden(true);
    } else {
        for (int64_t page = 0; page < mPageCount; ++page) {
            auto dot = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {DOT_SIZE, DOT_SIZE}});
            dot->setTranslatesAutoresizingMaskIntoConstraints(false);
            dot->layer().setCornerRadius(DOT_SIZE / 2);
            dot->setBackgroundColor(theme::colors().foreground.withAlphaComponent(0.9));
            dot->setAccessibilityIdentifier("onboarding.dot." + std::to_string(page));
            ui::LayoutConstraint::activate({dot->widthAnchor().constraintEqualToConstant(DOT_SIZE),
                                            dot->heightAnchor().constraintEqualToConstant(DOT_SIZE)});
            // The page is captured by value, so each dot keeps its own number after the loop has
            // moved on. Dots are appended in page order, and updateForCurrentScreen relies on that
            // to index them by page.
            dot->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(std::function<void()>([weak, page] {
                if (const auto self = weak.lock()) self->selectScreen(page);
            })));
            progressDots.push_back(dot);
            progressDotsStack->addArrangedSubview(dot);
        }
    }

    // Without a factory, or if it returns null, the guide still works with its buttons and dots.
    // The constraints hold the demonstration at its natural size, so its fixed coordinates stay
    // valid; fitting a narrow screen is left to the transform.
    if (mMakeView) onboardingView = mMakeView();
    if (onboardingView) {
        const graphics::Size size = onboardingView->preferredSize();
        onboardingView->setTranslatesAutoresizingMaskIntoConstraints(false);
        onboardingView->setAccessibilityIdentifier("onboarding.demonstration");
        root->addSubview(onboardingView);
        ui::LayoutConstraint::activate({onboardingView->centerXAnchor().constraint(root->centerXAnchor()),
                                        onboardingView->centerYAnchor().constraint(root->centerYAnchor()),
                                        onboardingView->widthAnchor().constraintEqualToConstant(size.width),
                                        onboardingView->heightAnchor().constraintEqualToConstant(size.height)});
    }

    // Added last so that it lies above the demonstration, and hidden until something shows it. It
    // has to exist before the first update, because configure receives this controller and may
    // place the arrow.
    arrow = IndicatorArrow::make({{0, 0}, IndicatorArrow::SIZE});
    arrow->setAccessibilityIdentifier("onboarding.arrow");
    arrow->setHidden(true);
    root->addSubview(arrow);

    updateForCurrentScreen();
}

void OnboardingViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const graphics::Size size = view()->bounds().size;
    // An update changes texts and a transform, which may itself lead to another layout pass;
    // stopping at an unchanged size keeps that from repeating the work.
    if (mDidPerformInitialLayout && mOldViewSize && *mOldViewSize == size) return;
    mDidPerformInitialLayout = true;
    mOldViewSize = size;
    updateForCurrentScreen();
}

void OnboardingViewController::updateForCurrentScreen() {
    // With three pages, pages 0 and 1 offer Next, and page 2 offers Done since 2 + 1 >= 3. A
    // one-page guide is on its last page from the start.
    const bool last = mCurrentPage + 1 >= mPageCount;
    if (nextButton) nextButton->setTitle(localized(last ? "onboarding.done" : "onboarding.next"));
    // Swiping the sheet away is blocked until the last page, so leaving earlier takes the skip
    // button.
    isModalInPresentation = !last;
    for (const auto& dot : progressDots) dot->setAlpha(DOT_ALPHA);
    // The bounds test also covers the one-page guide, which has no dots at all.
    if (mCurrentPage >= 0 && mCurrentPage < int64_t(progressDots.size()))
        progressDots[size_t(mCurrentPage)]->setAlpha(CURRENT_DOT_ALPHA);
    if (!onboardingView) return;
    // The scale first: the demonstration places the arrow by its frame, scale included. A view
    // not laid out yet (no width) keeps its natural size rather than a scale of zero.
    const double w = DEMONSTRATION_SHARE * (isViewLoaded() ? view()->bounds().size.width : 0);
    const double preferred = onboardingView->preferredSize().width;
    // The demonstration is shrunk but not enlarged: for a natural width of 560, a share of 420
    // points gives 0.75, while 600 points leaves it at 1.
    const double scale = w > 0 && w < preferred ? w / preferred : 1;
    onboardingView->setTransform(scale == 1 ? graphics::AffineTransform::identity
                                            : graphics::AffineTransform{scale, 0, 0, scale, 0, 0});
    onboardingView->configure(*this);
}

// Next and Done are the same button; past the last page there is nowhere to go, so the guide
// closes.
void OnboardingViewController::showNextScreen() {
    if (mCurrentPage + 1 < mPageCount) {
        setCurrentPage(mCurrentPage + 1);
        updateForCurrentScreen();
        return;
    }
    close();
}

void OnboardingViewController::close() {
    // A guide placed directly inside a popover has to close that popover; anything else is
    // dismissed as a presented controller. Just the immediate superview is examined, so a wrapper
    // view in between would lead to the second route.
    if (isViewLoaded()) {
        if (const auto parent = view()->superview()) {
            if (auto* popover = dynamic_cast<Popover*>(parent.get())) {
                popover->dismiss(true);
                return;
            }
        }
    }
    dismiss(true);
}

void OnboardingViewController::selectScreen(int64_t page) {
    setCurrentPage(page);
    updateForCurrentScreen();
}

void presentQuickGuide(ui::ViewController& from, const std::shared_ptr<OnboardingViewController>& guide) {
    // The style is set first because the sheet controller depends on it; the pointer is still
    // tested, as there may be none.
    guide->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
    if (ui::SheetPresentationController* sheet = guide->sheetPresentationController())
        sheet->preferredCornerRadius = OnboardingViewController::SHEET_CORNER_RADIUS;
    // Holds until updateForCurrentScreen next runs and sets the flag according to the page.
    guide->isModalInPresentation = true;
    from.present(guide, true);
}

void applySkipOnboardingEnvironment(Preferences& preferences) {
    // It is enough for the variable to be set, as its text is not compared with anything. The
    // stored list is replaced, not added to.
    if (system::environmentValue("FMH_SKIP_ONBOARDING")) preferences.setAlreadyShownQuickGuides({-1});
}

}  // namespace pemlark
