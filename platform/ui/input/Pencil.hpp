#pragma once
// The pencil's own gestures: a tap on the barrel (the stylus's lower button) and a squeeze (its
// upper button: pressed, held, released), with the actions the user prefers for them
// (switching to the eraser here). Haptic feedback does nothing. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/input/Interaction.hpp"

#include <memory>
#include <optional>

namespace pemlark::ui {

enum class PencilPreferredAction : uint8_t {
    ignore,
    switchEraser,
    switchPrevious,
    showColorPalette,
    showInkAttributes,
    showContextualPalette,
    runSystemShortcut,
};

enum class PencilInteractionPhase : uint8_t { began, changed, ended, cancelled };

struct PencilHoverPose {
    graphics::Point location;
    double zOffset = 0;
    double azimuthAngle = 0;
    double altitudeAngle = 0;
};

struct PencilTap {
    double timestamp = 0;
    std::optional<PencilHoverPose> hoverPose;
};

struct PencilSqueeze {
    double timestamp = 0;
    PencilInteractionPhase phase = PencilInteractionPhase::began;
    std::optional<PencilHoverPose> hoverPose;
};

class PencilInteraction;

class PencilInteractionDelegate {
public:
    virtual ~PencilInteractionDelegate() = default;
    virtual void didReceiveTap(PencilInteraction& interaction, const PencilTap& tap) { (void)interaction, (void)tap; }
    virtual void didReceiveSqueeze(PencilInteraction& interaction, const PencilSqueeze& squeeze) {
        (void)interaction, (void)squeeze;
    }
};

class PencilInteraction final : public Interaction {
public:
    explicit PencilInteraction(std::weak_ptr<PencilInteractionDelegate> delegate) : mDelegate(std::move(delegate)) {}
    [[nodiscard]] std::shared_ptr<PencilInteractionDelegate> delegate() const { return mDelegate.lock(); }
    bool isEnabled = true;

    [[nodiscard]] static PencilPreferredAction preferredTapAction() { return PencilPreferredAction::switchEraser; }
    [[nodiscard]] static PencilPreferredAction preferredSqueezeAction() { return PencilPreferredAction::switchEraser; }
    [[nodiscard]] static bool prefersPencilOnlyDrawing() { return false; }
    [[nodiscard]] static bool prefersHoverToolPreview() { return false; }

private:
    std::weak_ptr<PencilInteractionDelegate> mDelegate;
};

}  // namespace pemlark::ui
