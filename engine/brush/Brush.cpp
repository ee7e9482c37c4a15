#include "engine/brush/Brush.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushTextureLibrary.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// The handle a context keeps of a texture it was given: type 1, not mipmapped.
TextureHandle contextHandleOf(const Texture& texture) {
    return TextureHandle(texture.id(), texture.size(), texture.descriptor().pixelFormat, false);
}

}  // namespace

std::shared_ptr<Brush> Brush::make(std::shared_ptr<BrushSettingsContainer> settings, BrushServices services) {
    auto brush = std::make_shared<Brush>(Passkey{}, std::move(settings), std::move(services));
    brush->makeContexts();
    return brush;
}

Brush::Brush(Passkey, std::shared_ptr<BrushSettingsContainer> settings, BrushServices services)
    : mSettingsContainer(std::move(settings)),
      mServices(std::move(services)),
      mDummyHoverStroke(std::make_shared<BrushStroke>(false, true)) {
    precondition(mSettingsContainer && mServices.resourceManager && mServices.textures,
                 "Brush: made without its document, resource manager or texture library");
    mServices.resourceManager->capture(*mSettingsContainer);
}

void Brush::makeContexts() {
    BrushSettings settings = mSettingsContainer->settingsValue();
    auto [shape, grain] = obtainTextures(settings, true);
    mPrimaryBrush = std::make_shared<SingleBrushContext>(SingleBrushContext::Mode::primary, std::move(settings),
                                                         std::move(shape), std::move(grain), weak_from_this());
    if (std::optional<BrushSettings> dual = mSettingsContainer->dualBrushSettingsValue()) {
        auto [dualShape, dualGrain] = obtainTextures(*dual, false);
        mSecondaryBrush = std::make_shared<SingleBrushContext>(SingleBrushContext::Mode::secondary, std::move(*dual),
                                                               std::move(dualShape), std::move(dualGrain),
                                                               weak_from_this());
    }
    rebuildBrushes();
    const float load = mSetup.smudge ? 0.0f : mPrimaryBrush->settings.load;
    mPrimaryBrush->lastPathData.load = load;
    for (const SymmetryBrushPair& pair : mSymmetryBrushes) pair.primary->lastPathData.load = load;
}

Brush::~Brush() {
    ResourceManager& manager = *mServices.resourceManager;
    for (const auto& context : {mPrimaryBrush, mSecondaryBrush})
        if (context) releaseTextures(*context);
    for (const SymmetryBrushPair& pair : mSymmetryBrushes) {
        releaseTextures(*pair.primary);
        if (pair.secondary) releaseTextures(*pair.secondary);
    }
    if (mSurfaceTexture) manager.release(*mSurfaceTexture);
    manager.release(*mSettingsContainer);
}

std::pair<TextureHandle, TextureHandle> Brush::obtainTextures(BrushSettings& settings, bool primary) {
    const BrushTextureLibrary& library = *mServices.textures;
    bool fellBack = false;
    auto lookUp = [&](const GUID& id, const char* fallback) {
        if (std::optional<BrushTexture> found = library.getBrushTexture(id, std::nullopt)) return *found;
        fellBack = true;
        if (std::optional<BrushTexture> found = library.getBrushTexture(GUID(fallback), std::nullopt)) return *found;
        // The library always holds its built-in textures; without them the resource manager's
        // placeholder stands in under the fallback's id.
        BrushTexture missing;
        missing.id = GUID(fallback);
        missing.resolution = Resolution{1, 1};
        return missing;
    };
    const BrushTexture shape = lookUp(settings.shapeTexture, FALLBACK_SHAPE_TEXTURE);
    const BrushTexture grain = lookUp(settings.grainTexture, FALLBACK_GRAIN_TEXTURE);

    ResourceManager& manager = *mServices.resourceManager;
    auto capture = [&](const BrushTexture& texture) {
        const std::shared_ptr<Texture> captured =
            manager.getAndCapture(std::make_shared<TextureHandle>(texture.textureHandle()), false);
        if (!captured) fatalError("Brush: the resource manager gave no texture for a brush texture");
        return contextHandleOf(*captured);
    };
    std::pair<TextureHandle, TextureHandle> handles{capture(shape), capture(grain)};

    if (fellBack) {
        settings.shapeTexture = shape.id;
        settings.grainTexture = grain.id;
        mSettingsContainer->setLastModifiedDate(Date::now());
        if (primary)
            mSettingsContainer->settings()->set(settings);
        else
            mSettingsContainer->dualBrushSettings()->set(settings);
    }
    return handles;
}

void Brush::rebuildBrushes() {
    mBrushes.clear();
    mBrushes.push_back(mPrimaryBrush);
    if (mSecondaryBrush) mBrushes.push_back(mSecondaryBrush);
    for (const SymmetryBrushPair& pair : mSymmetryBrushes) {
        mBrushes.push_back(pair.primary);
        if (pair.secondary) mBrushes.push_back(pair.secondary);
    }
}

void Brush::applySettingsToContexts() { applySettingsToContexts(std::nullopt, std::nullopt); }

void Brush::applySettingsToContexts(const std::optional<BrushSettings>& settingsOverride,
                                    const std::optional<BrushSettings>& dualSettingsOverride) {
    auto apply = [&](SingleBrushContext& primary, SingleBrushContext* secondary) {
        primary.settings = settingsOverride ? *settingsOverride : mSettingsContainer->settingsValue();
        const std::optional<BrushSettings> dual =
            dualSettingsOverride ? dualSettingsOverride : mSettingsContainer->dualBrushSettingsValue();
        if (dual && secondary) secondary->settings = *dual;
    };
    apply(*mPrimaryBrush, mSecondaryBrush.get());
    for (const SymmetryBrushPair& pair : mSymmetryBrushes) apply(*pair.primary, pair.secondary.get());
}

bool Brush::needsReload() const {
    const BrushSettings settings = mSettingsContainer->settingsValue();
    const std::optional<BrushSettings> dual = mSettingsContainer->dualBrushSettingsValue();
    if (dual.has_value() != (mSecondaryBrush != nullptr)) return true;
    if (settings.shapeTexture != mPrimaryBrush->settings.shapeTexture) return true;
    if (dual && dual->shapeTexture != mSecondaryBrush->settings.shapeTexture) return true;
    for (const auto& context : mBrushes) {
        if (context->shapeTexture.id() != context->settings.shapeTexture ||
            context->grainTexture.id() != context->settings.grainTexture)
            return true;
        if (context->mode == SingleBrushContext::Mode::secondary) {
            if (!dual || dual->shapeTexture != context->shapeTexture.id() ||
                dual->grainTexture != context->grainTexture.id())
                return true;
        } else if (settings.shapeTexture != context->shapeTexture.id() ||
                   settings.grainTexture != context->grainTexture.id()) {
            return true;
        }
    }
    return false;
}

BrushMode Brush::brushMode() const {
    return mSetup.modeOverride ? *mSetup.modeOverride : mPrimaryBrush->settings.brushMode;
}

bool Brush::isWetOrVectorStroke() const {
    const BrushMode mode = brushMode();
    return mPrimaryBrush->stroke->wetMixed || mode == BrushMode::vectorStroke ||
           (mode == BrushMode::vectorShape && !mPrimaryBrush->settings.autoFill && mSymmetryBrushes.empty());
}

bool Brush::drawsBehind() const {
    return mPrimaryBrush->settings.drawBehind && !mSetup.erase;
}

bool Brush::linearBlend() const {
    return mPrimaryBrush->settings.linearBlend;
}

float Brush::strokeOpacity() const {
    const BrushSettings& s = mPrimaryBrush->settings;
    const float maximum = std::clamp(s.maxRelativeOpacity, 0.0f, 1.0f);
    const float minimum = s.minRelativeOpacity <= 0 ? 0.0f : std::min(maximum, s.minRelativeOpacity);
    return mSetup.strength * maximum + (1 - mSetup.strength) * minimum;
}

BlendMode Brush::effectiveBlendMode() const {
    if (brushMode() != BrushMode::pixel) return BlendMode::normal;
    if (mSetup.erase) return BlendMode::erase;
    return mPrimaryBrush->settings.blendMode;
}

std::shared_ptr<BrushStroke> Brush::getPrimaryBrushStroke(int64_t index) const {
    if (index == 0) return mPrimaryBrush->stroke;
    if (index >= 1 && index <= static_cast<int64_t>(mSymmetryBrushes.size()))
        return mSymmetryBrushes[static_cast<size_t>(index - 1)].primary->stroke;
    return nullptr;
}

AffineTransform Brush::surfaceToScreen() const {
    return mSetup.canvasToScreen * mSetup.surfaceTransform.screenToSurfaceTransform.inverted();
}

void Brush::releaseTextures(SingleBrushContext& context) {
    ResourceManager& manager = *mServices.resourceManager;
    if (context.strokeTexture) manager.release(*context.strokeTexture);
    context.strokeTexture.reset();
    manager.release(context.shapeTexture);
    manager.release(context.grainTexture);
    if (context.shapeAtlasHandle) manager.release(*context.shapeAtlasHandle);
    context.shapeAtlasHandle.reset();
    if (context.colorTextures)
        for (const TextureHandle& texture : *context.colorTextures) manager.release(texture);
    context.colorTextures.reset();
}

void Brush::makeStrokeTexture(SingleBrushContext& context, const TextureHandle& surface) {
    ResourceManager& manager = *mServices.resourceManager;
    TextureDescriptor descriptor = TextureDescriptor::create(surface.size(), surface.pixelFormat());
    descriptor.storageMode = TextureStorageMode::shared;
    descriptor.isDrawable = false;
    descriptor.mipmapLevels = 1;
    descriptor.samples = 1;
    const std::shared_ptr<Texture> texture = getAndCaptureTexture(manager, descriptor);
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    if (context.strokeTexture) manager.release(*context.strokeTexture);
    context.strokeTexture = contextHandleOf(*texture);
    context.strokeTextureNeedsClear = true;
}

void Brush::removePredictedControlPointsFromVectorStroke() {
    if (mVectorStroke && !mVectorStroke->subpaths.empty() && mPredictedControlPointsCountInVectorStrokePath > 0) {
        auto& points = mVectorStroke->subpaths.front().controlPoints;
        const auto n = std::min(points.size(), static_cast<size_t>(mPredictedControlPointsCountInVectorStrokePath));
        points.erase(points.end() - static_cast<std::ptrdiff_t>(n), points.end());
    }
    mPredictedControlPointsCountInVectorStrokePath = 0;
}

}  // namespace pemlark
