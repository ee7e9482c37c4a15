/*
 * Sets up and tears down a brush and answers questions about how its current stroke is drawn. The
 * factory first constructs the object, then lets the contexts build themselves, and the destructor
 * gives back what was captured along the way. The answers combine two sources: the setup of the
 * stroke, which can override, and the settings held by the primary context.
 */
#include "engine/brush/Brush.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushStrokeCommit.hpp"
#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/brush/BrushTextureLibrary.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

std::shared_ptr<Brush> Brush::make(std::shared_ptr<BrushSettingsContainer> settings, BrushServices services) {
    auto brush = std::make_shared<Brush>(Passkey{}, std::move(settings), std::move(services));
    // Has to wait until the shared pointer exists: the contexts store weak_from_this() of the
    // brush, which would still be empty inside the constructor.
    brush->mContexts->make();
    return brush;
}

Brush::Brush(Passkey, std::shared_ptr<BrushSettingsContainer> settings, BrushServices services)
    : mSettingsContainer(std::move(settings)),
      mServices(std::move(services)),
      mDummyHoverStroke(std::make_shared<BrushStroke>(false, true)),
      mContexts(std::make_unique<BrushContexts>(*this)),
      mMarkGenerator(std::make_unique<BrushMarkGenerator>(*this)),
      mStrokeRenderer(std::make_unique<BrushStrokeRenderer>(*this)),
      mStrokeCommit(std::make_unique<BrushStrokeCommit>(*this)),
      mStrokeDisplay(std::make_unique<BrushStrokeDisplay>(*this)) {
    precondition(mSettingsContainer && mServices.resourceManager && mServices.textures,
                 "Brush: made without its document, resource manager or texture library");
    // Paired with the release of the document in the destructor.
    mServices.resourceManager->capture(*mSettingsContainer);
}

Brush::~Brush() {
    ResourceManager& manager = *mServices.resourceManager;
    mContexts->releaseAll();
    if (mSurfaceTexture) manager.release(*mSurfaceTexture);
    manager.release(*mSettingsContainer);
}

const std::shared_ptr<SingleBrushContext>& Brush::primaryBrush() const { return mContexts->primaryBrush(); }

// Two empty overrides make every context take the document's own settings.
void Brush::applySettingsToContexts() { mContexts->applySettings(std::nullopt, std::nullopt); }

bool Brush::needsReload() const { return mContexts->needsReload(); }

BrushMode Brush::brushMode() const {
    return mSetup.modeOverride ? *mSetup.modeOverride : primaryBrush()->settings.brushMode;
}

// A vector shape counts only while it is not auto-filled and no symmetry copies exist; a wet-mixed
// stroke counts in any mode.
bool Brush::isWetOrVectorStroke() const {
    const BrushMode mode = brushMode();
    const SingleBrushContext& primary = *primaryBrush();
    return primary.stroke->wetMixed || mode == BrushMode::vectorStroke ||
           (mode == BrushMode::vectorShape && !primary.settings.autoFill && mContexts->symmetryBrushes().empty());
}

bool Brush::drawsBehind() const {
    return primaryBrush()->settings.drawBehind && !mSetup.erase;
}

bool Brush::linearBlend() const {
    return primaryBrush()->settings.linearBlend;
}

// Interpolates between the two opacity limits by the setup's strength. With limits 0.2 and 0.8,
// strength 0.5 gives 0.5 * 0.8 + 0.5 * 0.2 = 0.5. A negative minimum becomes 0 and one above the
// maximum is lowered to it, so the range never inverts.
float Brush::strokeOpacity() const {
    const BrushSettings& s = primaryBrush()->settings;
    const float maximum = std::clamp(s.maxRelativeOpacity, 0.0f, 1.0f);
    const float minimum = s.minRelativeOpacity <= 0 ? 0.0f : std::min(maximum, s.minRelativeOpacity);
    return mSetup.strength * maximum + (1 - mSetup.strength) * minimum;
}

// The order of the tests matters: outside pixel mode the result is normal even for an erasing
// setup, and erasing beats the blend mode of the settings.
BlendMode Brush::effectiveBlendMode() const {
    if (brushMode() != BrushMode::pixel) return BlendMode::normal;
    if (mSetup.erase) return BlendMode::erase;
    return primaryBrush()->settings.blendMode;
}

}  // namespace pemlark
