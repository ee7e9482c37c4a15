#pragma once
// What a quick guide supplies: its pages (an enumeration with OnboardingScreenTraits) and its
// demonstration, a view that writes the page texts into the guide's screen and plays a cartoon of
// plain views and shape layers (it never touches the document). Main thread only.
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class OnboardingViewController;

// The five guides; a screen knows which one it shows.
enum class OnboardingGuide : uint8_t { editor, effects, pixelLayerTransform, ikFeedbackLoop, parallax };

class OnboardingView : public ui::View {
public:
    // Starts the running cartoon over from phase 0; nothing for a view without one.
    virtual void restartAnimation() = 0;
    // Writes the page texts of the screen's page, places its arrow where used and switches the
    // cartoon to that page; nothing when the screen shows another guide.
    virtual void configure(OnboardingViewController& controller) = 0;
    // Points: the natural size the screen centres and scales.
    [[nodiscard]] virtual graphics::Size preferredSize() const = 0;
};

// Specialised beside each page enumeration: its guide, its pages in order (raw values 0, 1, …)
// and its demonstration.
template <class Screen>
struct OnboardingScreenTraits;

template <class Screen>
concept IOnboardingScreen = requires {
    { OnboardingScreenTraits<Screen>::GUIDE } -> std::convertible_to<OnboardingGuide>;
    { OnboardingScreenTraits<Screen>::allCases() } -> std::convertible_to<std::vector<Screen>>;
    { OnboardingScreenTraits<Screen>::makeOnboardingView() } -> std::convertible_to<std::shared_ptr<OnboardingView>>;
};

// A theme colour fixed as the theme in force resolves it: a cartoon is drawn in the colours of
// the theme it was built under.
[[nodiscard]] ui::Color onboardingColor(const ui::Color& color);

// The cubic ease in and out in single precision: 4x³ below one half, else 1 + (2x − 2)³ / 2.
[[nodiscard]] inline float onboardingEase(float x) {
    if (x < 0.5f) return 4 * x * x * x;
    const float y = 2 * x - 2;
    return 1 + y * y * y / 2;
}

}  // namespace pemlark
