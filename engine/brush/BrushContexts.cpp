/*
 * Builds and maintains the contexts a brush strokes with: a primary one, a secondary one when the
 * document has dual-brush settings, and a pair of copies per symmetry. Each context holds its own
 * capture of its shape and grain textures, so every path that creates a context captures and every
 * path that drops one releases. A flat list of all contexts is derived from these and must be
 * rebuilt whenever the set changes. Settings can be reapplied at any time, but a change of
 * textures or of dual-brush presence is only reported, through needsReload, and not handled in
 * place.
 */
#include "engine/brush/BrushContexts.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushTextureLibrary.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

namespace {

// The handle a context keeps of a texture it was given: type 1, not mipmapped.
TextureHandle contextHandleOf(const Texture& texture) {
    return TextureHandle(texture.id(), texture.size(), texture.descriptor().pixelFormat, false);
}

}  // namespace

// Runs once the brush is owned by a shared pointer, since each context keeps a weak reference to
// it. The other methods that dereference the primary context rely on this having run.
void BrushContexts::make() {
    BrushSettingsContainer& container = *mBrush.settingsContainer();
    BrushSettings settings = container.settingsValue();
    // Comes before the settings are moved into the context, because a fallback rewrites the
    // texture ids in this local copy.
    auto [shape, grain] = obtainTextures(settings, true);
    mPrimaryBrush = std::make_shared<SingleBrushContext>(SingleBrushContext::Mode::primary, std::move(settings),
                                                         std::move(shape), std::move(grain), mBrush.weak_from_this());
    if (std::optional<BrushSettings> dual = container.dualBrushSettingsValue()) {
        auto [dualShape, dualGrain] = obtainTextures(*dual, false);
        mSecondaryBrush = std::make_shared<SingleBrushContext>(SingleBrushContext::Mode::secondary, std::move(*dual),
                                                               std::move(dualShape), std::move(dualGrain),
                                                               mBrush.weak_from_this());
    }
    rebuildBrushes();
    // A smudging stroke starts with no load of its own; otherwise the load comes from the primary
    // settings.
    const float load = mBrush.setup().smudge ? 0.0f : mPrimaryBrush->settings.load;
    mPrimaryBrush->lastPathData.load = load;
    for (const BrushSymmetryPair& pair : mSymmetryBrushes) pair.primary->lastPathData.load = load;
}

// Meant to run once, at the end of the brush's life: the contexts stay in place with their shape
// and grain handles, so a second call would release those captures again.
void BrushContexts::releaseAll() {
    for (const auto& context : {mPrimaryBrush, mSecondaryBrush})
        if (context) releaseTextures(*context);
    for (const BrushSymmetryPair& pair : mSymmetryBrushes) {
        releaseTextures(*pair.primary);
        if (pair.secondary) releaseTextures(*pair.secondary);
    }
}

// Looks up both textures, captures them and returns the handles for one context. The settings are
// an in-out parameter: when either lookup falls back, the ids actually used are written into them
// and into the document, so the next lookup finds them directly.
std::pair<TextureHandle, TextureHandle> BrushContexts::obtainTextures(BrushSettings& settings, bool primary) {
    const BrushTextureLibrary& library = *mBrush.services().textures;
    bool fellBack = false;
    // Tries the requested id, then the built-in one, and sets the flag as soon as the first lookup
    // misses.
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
    const BrushTexture shape = lookUp(settings.shapeTexture, Brush::FALLBACK_SHAPE_TEXTURE);
    const BrushTexture grain = lookUp(settings.grainTexture, Brush::FALLBACK_GRAIN_TEXTURE);

    ResourceManager& manager = *mBrush.services().resourceManager;
    auto capture = [&](const BrushTexture& texture) {
        // This capture belongs to the context that receives the handle and is given back in
        // releaseTextures.
        const std::shared_ptr<Texture> captured =
            manager.getAndCapture(std::make_shared<TextureHandle>(texture.textureHandle()), false);
        if (!captured) fatalError("Brush: the resource manager gave no texture for a brush texture");
        return contextHandleOf(*captured);
    };
    std::pair<TextureHandle, TextureHandle> handles{capture(shape), capture(grain)};

    if (fellBack) {
        BrushSettingsContainer& container = *mBrush.settingsContainer();
        settings.shapeTexture = shape.id;
        settings.grainTexture = grain.id;
        container.setLastModifiedDate(Date::now());
        // Selects which half of the document is repaired; the wrong one would overwrite the other
        // brush's settings.
        if (primary)
            container.settings()->set(settings);
        else
            container.dualBrushSettings()->set(settings);
    }
    return handles;
}

// The order is primary, secondary, then each symmetry pair in turn. A dual brush with two copies
// gives 2 + 2 * 2 = 6 entries. The list shares ownership, so a dropped copy would live on in it
// until it is rebuilt.
void BrushContexts::rebuildBrushes() {
    mBrushes.clear();
    mBrushes.push_back(mPrimaryBrush);
    if (mSecondaryBrush) mBrushes.push_back(mSecondaryBrush);
    for (const BrushSymmetryPair& pair : mSymmetryBrushes) {
        mBrushes.push_back(pair.primary);
        if (pair.secondary) mBrushes.push_back(pair.secondary);
    }
}

// Grows or shrinks at the back only, so the remaining copies keep their index and their state.
// Going from three copies to one drops the third, then the second, and leaves the first untouched.
// Textures are released before the pair is popped, while its handles can still be reached.
void BrushContexts::matchSymmetryCopies(size_t wanted) {
    ResourceManager& manager = *mBrush.services().resourceManager;
    while (mSymmetryBrushes.size() > wanted) {
        BrushSymmetryPair& pair = mSymmetryBrushes.back();
        releaseTextures(*pair.primary);
        if (pair.secondary) releaseTextures(*pair.secondary);
        mSymmetryBrushes.pop_back();
    }
    auto copyContext = [&](const SingleBrushContext& of) {
        // The copy uses the same textures as its source but needs captures of its own, because
        // releaseTextures will release them once for every context.
        manager.capture(of.shapeTexture);
        manager.capture(of.grainTexture);
        return std::make_shared<SingleBrushContext>(of.mode, of.settings, of.shapeTexture, of.grainTexture,
                                                    mBrush.weak_from_this());
    };
    while (mSymmetryBrushes.size() < wanted) {
        BrushSymmetryPair pair;
        pair.primary = copyContext(*mPrimaryBrush);
        if (mSecondaryBrush) pair.secondary = copyContext(*mSecondaryBrush);
        mSymmetryBrushes.push_back(std::move(pair));
    }
    rebuildBrushes();
}

// An override replaces the document's settings for the originals and all symmetry copies alike.
// Only settings change here; the captured textures stay, which is why needsReload compares the
// two. Without dual settings an existing secondary context keeps what it had.
void BrushContexts::applySettings(const std::optional<BrushSettings>& settingsOverride,
                                  const std::optional<BrushSettings>& dualSettingsOverride) {
    const BrushSettingsContainer& container = *mBrush.settingsContainer();
    auto apply = [&](SingleBrushContext& primary, SingleBrushContext* secondary) {
        primary.settings = settingsOverride ? *settingsOverride : container.settingsValue();
        const std::optional<BrushSettings> dual =
            dualSettingsOverride ? dualSettingsOverride : container.dualBrushSettingsValue();
        if (dual && secondary) secondary->settings = *dual;
    };
    apply(*mPrimaryBrush, mSecondaryBrush.get());
    for (const BrushSymmetryPair& pair : mSymmetryBrushes) apply(*pair.primary, pair.secondary.get());
}

bool BrushContexts::needsReload() const {
    const BrushSettingsContainer& container = *mBrush.settingsContainer();
    const BrushSettings settings = container.settingsValue();
    const std::optional<BrushSettings> dual = container.dualBrushSettingsValue();
    // Must come first: the later tests dereference the secondary context whenever dual settings
    // exist, which is only valid once both are known to be present or absent together.
    if (dual.has_value() != (mSecondaryBrush != nullptr)) return true;
    if (settings.shapeTexture != mPrimaryBrush->settings.shapeTexture) return true;
    if (dual && dual->shapeTexture != mSecondaryBrush->settings.shapeTexture) return true;
    for (const auto& context : mBrushes) {
        // Compares the textures a context really holds with those its own settings name, which can
        // drift apart when applySettings brings in new ids. The tests after it compare the held
        // textures with the document.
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

// Index 0 is the original and 1 upwards are the symmetry copies. With two copies, index 2 gives
// the second one, while 3 or -1 gives null.
std::shared_ptr<BrushStroke> BrushContexts::getPrimaryBrushStroke(int64_t index) const {
    if (index == 0) return mPrimaryBrush->stroke;
    if (index >= 1 && index <= static_cast<int64_t>(mSymmetryBrushes.size()))
        return mSymmetryBrushes[static_cast<size_t>(index - 1)].primary->stroke;
    return nullptr;
}

// Copies carry the mode of their source, so the mode picks the original to return. The pointer is
// not owning, and it is null for a context that is not a copy.
SingleBrushContext* BrushContexts::symmetrySource(const SingleBrushContext& copy) const {
    if (!copy.isSymmetryCopy()) return nullptr;
    return copy.mode == SingleBrushContext::Mode::primary ? mPrimaryBrush.get() : mSecondaryBrush.get();
}

// Gives back everything the context holds. The optional handles are reset after release, so they
// cannot be released twice; the shape and grain handles have no empty state and remain set, so the
// context should not be drawn with afterwards.
void BrushContexts::releaseTextures(SingleBrushContext& context) {
    ResourceManager& manager = *mBrush.services().resourceManager;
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

}  // namespace pemlark
