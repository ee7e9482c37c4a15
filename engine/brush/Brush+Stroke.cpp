// The stroke cycle of a Brush: setting a stroke up, adding the inputs of each event with their
// guide and ruler limits and predictions, ending it, shape assist and the hover preview.
#include "engine/brush/Brush.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Screen travel of held-back inputs after which a guide direction is fixed, in points.
constexpr float GUIDE_DECISION_DISTANCE = 100;

float screenPathLength(std::span<const PencilInput> inputs) {
    float total = 0;
    for (size_t i = 1; i < inputs.size(); ++i) total += distance(inputs[i - 1].screenPosition, inputs[i].screenPosition);
    return total;
}

int64_t symmetryCopyCount(const std::optional<GuidesAndRulerState>& state) {
    if (!state || !state->guidesEnabled || state->guideType != DrawingGuideType::symmetry) return 0;
    switch (state->guideSettings[static_cast<size_t>(DrawingGuideType::symmetry)].symmetryMode) {
    case SymmetryDrawingGuideMode::mirror: return 1;
    case SymmetryDrawingGuideMode::quadrant: return 3;
    case SymmetryDrawingGuideMode::octagon: return 7;
    }
    fatalError("Brush: symmetry mode without a case");
}

Path emptyVectorStroke(size_t subpathCount) {
    Path path;
    path.subpaths.resize(subpathCount);
    return path;
}

}  // namespace

void Brush::beginStroke(const std::optional<TextureHandle>& surface, BrushStrokeSetup setup) {
    ResourceManager& manager = *mServices.resourceManager;
    // A stroke begun over an unfinished one gives the old surface back first.
    if (mSurfaceTexture) manager.release(*mSurfaceTexture);
    mSurfaceTexture.reset();

    mSetup = std::move(setup);
    applySettingsToContexts(mSetup.settingsOverride, mSetup.dualSettingsOverride);
    setUpStroke(std::nullopt, mSetup.generateRealTimeRenderData);
    if (surface) {
        manager.capture(*surface);
        mSurfaceTexture = *surface;
        const bool wetOrVector = isWetOrVectorStroke();
        auto prepare = [&](SingleBrushContext& primary, SingleBrushContext* secondary) {
            if (wetOrVector) {
                if (primary.stroke->wetMixed)
                    primary.needsFirstColorTransfer = primary.colorTextures ? primary.settings.cleanAfterStroke : true;
                return;
            }
            makeStrokeTexture(primary, *surface);
            if (secondary) makeStrokeTexture(*secondary, *surface);
        };
        prepare(*mPrimaryBrush, mSecondaryBrush.get());
        for (const SymmetryBrushPair& pair : mSymmetryBrushes) prepare(*pair.primary, pair.secondary.get());
    }
    if (brushMode() == BrushMode::vectorStroke) mVectorStroke = emptyVectorStroke(mSymmetryBrushes.size() + 1);
    mDuringStroke = true;
    mDuringShapeAssist = false;
}

void Brush::setUpStroke(std::optional<float> smoothingOverride, std::optional<bool> realTime) {
    mStashedMark.reset();
    mVectorStroke.reset();
    mPredictedControlPointsCountInVectorStrokePath = 0;
    const bool realTimeChoice = realTime.value_or(mSetup.generateRealTimeRenderData);

    const bool wetMixed = !mSetup.erase && (mSetup.smudge || (mPrimaryBrush->settings.wetness > 0 &&
                                                              brushMode() == BrushMode::pixel));
    resetContextForStroke(*mPrimaryBrush, wetMixed, smoothingOverride, realTimeChoice);
    if (mSecondaryBrush) resetContextForStroke(*mSecondaryBrush, false, smoothingOverride, realTimeChoice);

    ResourceManager& manager = *mServices.resourceManager;
    const auto wanted = static_cast<size_t>(symmetryCopyCount(mSetup.guideState));
    while (mSymmetryBrushes.size() > wanted) {
        SymmetryBrushPair& pair = mSymmetryBrushes.back();
        releaseTextures(*pair.primary);
        if (pair.secondary) releaseTextures(*pair.secondary);
        mSymmetryBrushes.pop_back();
    }
    auto copyContext = [&](const SingleBrushContext& of) {
        manager.capture(of.shapeTexture);
        manager.capture(of.grainTexture);
        return std::make_shared<SingleBrushContext>(of.mode, of.settings, of.shapeTexture, of.grainTexture,
                                                    weak_from_this());
    };
    while (mSymmetryBrushes.size() < wanted) {
        SymmetryBrushPair pair;
        pair.primary = copyContext(*mPrimaryBrush);
        if (mSecondaryBrush) pair.secondary = copyContext(*mSecondaryBrush);
        mSymmetryBrushes.push_back(std::move(pair));
    }
    for (size_t k = 0; k < mSymmetryBrushes.size(); ++k) {
        const auto index = static_cast<int64_t>(k);
        const AffineTransform transform =
            mSetup.guideState ? determineSymmetryTransform(*mSetup.guideState, index, mSetup.worldToSurface)
                              : AffineTransform::identity;
        auto reset = [&](SingleBrushContext& context, bool wet) {
            resetContextForStroke(context, wet, smoothingOverride, realTimeChoice);
            context.symmetryBrushIndex = index;
            context.stroke->symmetryTransform = transform;
        };
        reset(*mSymmetryBrushes[k].primary, wetMixed);
        if (mSymmetryBrushes[k].secondary) reset(*mSymmetryBrushes[k].secondary, false);
    }
    rebuildBrushes();
    mSetup.forceReload = false;
}

void Brush::resetContextForStroke(SingleBrushContext& context, bool wetMixed, std::optional<float> smoothingOverride,
                                  bool realTime) {
    // Room for as many marks as the last stroke made, so a stroke rarely moves its marks.
    const size_t lastMarkCount = context.stroke ? context.stroke->marks.size() : 0;
    context.stroke = std::make_shared<BrushStroke>(wetMixed, realTime);
    context.stroke->marks.reserve(std::max<size_t>(lastMarkCount, 256));

    const BrushSettings& primarySettings = mPrimaryBrush->settings;
    const float load = mSetup.forceReload || primarySettings.loadAfterStroke
                           ? (mSetup.smudge ? 0.0f : primarySettings.load)
                           : mPrimaryBrush->lastPathData.load;
    context.lastPathData = LastPathData::withLoad(load);

    const Preferences* preferences = mServices.preferences.get();
    float smoothing = context.settings.smoothing;
    BrushSmoothingSettings options = context.settings.smoothingOptions;
    if (smoothingOverride) {
        smoothing = *smoothingOverride;
    } else if (!mSetup.renderingBrushPreview && preferences) {
        smoothing = std::max(preferences->minimumBrushSmoothing(), smoothing);
    }
    if (!mSetup.renderingBrushPreview && preferences)
        if (std::optional<BrushSmoothingSettings> overrides = preferences->brushSmoothingOverrides()) options = *overrides;
    context.inputFilter.reset(options.catchUpWhenStrokeEnds, options.adjustWithSpeed, smoothing);

    const std::optional<GuidesAndRulerState>& guides = mSetup.guideState;
    const bool assisted =
        brushMode() != BrushMode::pixel && !mSetup.smudge && guides && guides->guidesEnabled && guides->assistedDrawing;
    const bool smoothingHidesGap = smoothing > 0 && (!options.catchUpWhenStrokeEnds || options.showGap);
    const bool wetOrVector = isWetOrVectorStroke();
    const bool predicts = !smoothingHidesGap && ((!wetOrVector && (assisted || realTime)) || (wetOrVector && assisted));
    context.predictedStroke = predicts ? std::make_shared<BrushStroke>(wetMixed, true) : nullptr;

    context.stashedInputs.clear();
    context.guideDirectionLimit.reset();
    context.checkForRulerLimit = true;
    updateShapeAtlas(context);
}

void Brush::limitInputs(SingleBrushContext& context, std::vector<PencilInput>& inputs,
                        std::optional<std::vector<PencilInput>>* predicted, bool strokeEnds) {
    if (mSetup.guideState) {
        const GuidesAndRulerState& state = *mSetup.guideState;
        const AffineTransform& worldToSurface = mSetup.worldToSurface;
        if (state.rulerEnabled && !context.guideDirectionLimit && context.checkForRulerLimit) {
            if (std::optional<GuideLimit> answer =
                    determineRulerDirectionLimit(state, inputs, worldToSurface, surfaceToScreen())) {
                context.checkForRulerLimit = false;
                if (!answer->isNone()) context.guideDirectionLimit = std::move(*answer);
            }
        }
        if (state.guidesEnabled && state.assistedDrawing && state.guideType != DrawingGuideType::symmetry &&
            !context.guideDirectionLimit) {
            std::vector<PencilInput>& stash = context.stashedInputs;
            stash.insert(stash.end(), inputs.begin(), inputs.end());
            inputs.clear();
            // At the end of the stroke the held-back inputs decide whatever their length.
            if (strokeEnds || screenPathLength(stash) >= GUIDE_DECISION_DISTANCE) {
                context.guideDirectionLimit = determineGuideDirectionLimit(state, stash, worldToSurface);
                inputs.swap(stash);
                stash.clear();
            } else if (predicted) {
                std::vector<PencilInput> shown = stash;
                if (shown.size() >= 2) remapInputsToGuide(shown, determineGuideDirectionLimit(state, shown, worldToSurface));
                *predicted = std::move(shown);
            }
        }
    }
    if (context.guideDirectionLimit) {
        remapInputsToGuide(inputs, *context.guideDirectionLimit);
        if (predicted && *predicted) remapInputsToGuide(**predicted, *context.guideDirectionLimit);
    }
}

SingleBrushContext* Brush::symmetrySource(const SingleBrushContext& copy) const {
    if (!copy.isSymmetryCopy()) return nullptr;
    return copy.mode == SingleBrushContext::Mode::primary ? mPrimaryBrush.get() : mSecondaryBrush.get();
}

void Brush::copyFromSymmetrySource(SingleBrushContext& copy, const SingleBrushContext& source) {
    source.stroke->copyInto(*copy.stroke);
    copy.lastPathData = source.lastPathData;
    if (!mVectorStroke || mVectorStroke->subpaths.empty()) return;
    const auto index = static_cast<size_t>(*copy.symmetryBrushIndex + 1);
    if (index >= mVectorStroke->subpaths.size()) fatalError("Brush: vector stroke without the subpath of a symmetry copy");
    Path::Subpath& subpath = mVectorStroke->subpaths[index];
    subpath = mVectorStroke->subpaths.front();
    subpath.transformInPlace(copy.stroke->symmetryTransform);
}

Rect Brush::addInputs(const PencilInputSet& set) {
    if (!mDuringStroke || mBrushes.empty()) return Rect::zero;
    Rect dirty;
    const bool primaryWet = mPrimaryBrush->stroke->wetMixed;
    for (const std::shared_ptr<SingleBrushContext>& held : mBrushes) {
        SingleBrushContext& context = *held;
        if (context.mode == SingleBrushContext::Mode::secondary && primaryWet) continue;

        PencilInputSmoothingFilter::Output filtered = context.inputFilter.add(set.inputs, set.predictedInputs);
        limitInputs(context, filtered.inputs, &filtered.predictedInputs, false);

        if (SingleBrushContext* source = symmetrySource(context)) {
            copyFromSymmetrySource(context, *source);
            dirty = dirty.unionWith(context.stroke->modifiedArea.aabbAfterTransform(context.stroke->symmetryTransform));
        } else {
            for (const PencilInput& input : filtered.inputs)
                dirty = dirty.unionWith(generateMarks(input, context, *context.stroke, context.lastPathData));
            context.stroke->modifiedArea = context.stroke->modifiedArea.unionWith(dirty);
        }

        // The predicted marks are redrawn from the real state at every event. A symmetry copy
        // shows its source's prediction through the copied vector path and draws none itself.
        Rect predictedArea;
        if (context.predictedStroke) {
            context.predictedStroke->reset();
            if (!context.isSymmetryCopy()) {
                removePredictedControlPointsFromVectorStroke();
                if (filtered.predictedInputs) {
                    LastPathData scratch = context.lastPathData;
                    for (const PencilInput& input : *filtered.predictedInputs)
                        predictedArea =
                            predictedArea.unionWith(generateMarks(input, context, *context.predictedStroke, scratch));
                    if (context.predictedStroke->marks.size() == 1 && !mVectorStroke) {
                        context.predictedStroke->reset();
                        predictedArea = Rect::zero;
                    }
                }
            }
        }
        dirty = dirty.unionWith(context.lastPredictedStrokeArea).unionWith(predictedArea);
        context.lastPredictedStrokeArea = predictedArea;
    }
    return dirty;
}

Rect Brush::markArea(const SingleBrushContext& context, const BrushMark& mark) const {
    const Float2 geometry = markGeometrySize(context, mark);
    const float side = 1.4142135f * std::max(geometry.x, geometry.y);
    return Rect::fromCenter(mark.position, {side, side});
}

Rect Brush::endStroke(RenderQueue& queue) {
    if (!mDuringStroke) return Rect::zero;
    removePredictedControlPointsFromVectorStroke();
    auto finishPair = [&](SingleBrushContext& primary, SingleBrushContext* secondary) {
        finishContextStroke(primary);
        if (secondary) finishContextStroke(*secondary);
    };
    finishPair(*mPrimaryBrush, mSecondaryBrush.get());
    for (const SymmetryBrushPair& pair : mSymmetryBrushes) finishPair(*pair.primary, pair.secondary.get());
    renderBrushStroke(queue);

    Rect area;
    for (const std::shared_ptr<SingleBrushContext>& context : mBrushes) {
        const BrushStroke& stroke = *context->stroke;
        for (const BrushMark& mark : stroke.marks) {
            Rect square = markArea(*context, mark);
            if (context->isSymmetryCopy()) square = square.aabbAfterTransform(stroke.symmetryTransform);
            area = area.unionWith(square);
        }
    }

    ResourceManager& manager = *mServices.resourceManager;
    // Marks placed by a damaged transform may cover no representable pixel rectangle: nothing is
    // committed then.
    const std::optional<IntRect> covered = IntRect::tryContaining(area);
    if (!covered && mSurfaceTexture)
        Logger::shared().error("Brush: the stroke's area " + area.description() + " covers no pixel rectangle; not committed");
    if (mPrimaryBrush->strokeTexture && mSurfaceTexture && covered) {
        const TextureHandle surface = *mSurfaceTexture;
        const IntRect region = covered->intersect(IntRect(0, 0, surface.size().x, surface.size().y));
        const std::shared_ptr<Texture> texture = manager.getAndCapture(std::make_shared<TextureHandle>(surface), false);
        const BlendMode blendMode = drawsBehind() ? BlendMode::invertedNormal : effectiveBlendMode();
        queue.pushAndRestoreRenderTarget([&] { commitStroke(queue, texture, region, surface, blendMode); });
    }
    if (mSurfaceTexture) manager.release(*mSurfaceTexture);
    auto forgetStrokeTexture = [&](SingleBrushContext* context) {
        if (!context || !context->strokeTexture) return;
        manager.release(*context->strokeTexture);
        context->strokeTexture.reset();
    };
    forgetStrokeTexture(mPrimaryBrush.get());
    forgetStrokeTexture(mSecondaryBrush.get());
    for (const SymmetryBrushPair& pair : mSymmetryBrushes) {
        forgetStrokeTexture(pair.primary.get());
        forgetStrokeTexture(pair.secondary.get());
    }
    mSurfaceTexture.reset();
    mDuringStroke = false;
    mDuringShapeAssist = false;
    return area;
}

Rect Brush::addInputsAndRender(const PencilInputSet& shapeInputs, const std::optional<Path::Subpath>& fitShape,
                               BrushStrokeSetup setup) {
    if (!mDuringStroke) return Rect::zero;
    std::optional<Rect> oldArea;
    if (!mBrushes.empty()) {
        Rect area;
        for (const std::shared_ptr<SingleBrushContext>& context : mBrushes) {
            Rect modified = context->stroke->modifiedArea;
            if (context->isSymmetryCopy()) modified = modified.aabbAfterTransform(context->stroke->symmetryTransform);
            area = area.unionWith(context->lastPredictedStrokeArea).unionWith(modified);
        }
        oldArea = area;
    }

    // The shape keeps the surface transform the stroke began with.
    setup.surfaceTransform = mSetup.surfaceTransform;
    mSetup = std::move(setup);
    applySettingsToContexts(mSetup.settingsOverride, mSetup.dualSettingsOverride);
    setUpStroke(0.0f, false);
    const bool wetOrVector = isWetOrVectorStroke();
    for (const std::shared_ptr<SingleBrushContext>& context : mBrushes) {
        context->needsFirstColorTransfer = true;
        if (!wetOrVector) context->strokeTextureNeedsClear = true;
    }
    if (brushMode() == BrushMode::vectorStroke) mVectorStroke = emptyVectorStroke(mSymmetryBrushes.size() + 1);

    // The shape is limited by nothing but the symmetry guide.
    std::optional<GuidesAndRulerState> setAside;
    std::optional<GuidesAndRulerState>& guides = mSetup.guideState;
    if (guides && !(guides->guidesEnabled && guides->guideType == DrawingGuideType::symmetry))
        setAside = std::exchange(guides, std::nullopt);
    Rect dirty = addInputs(shapeInputs);
    if (setAside) guides = std::move(setAside);
    if (oldArea) dirty = dirty.unionWith(*oldArea);

    if (brushMode() == BrushMode::vectorStroke && fitShape && mVectorStroke) {
        mVectorStroke->subpaths.front() = *fitShape;
        for (size_t k = 0; k < mSymmetryBrushes.size() && k + 1 < mVectorStroke->subpaths.size(); ++k) {
            Path::Subpath copy = *fitShape;
            copy.transformInPlace(mSymmetryBrushes[k].primary->stroke->symmetryTransform);
            mVectorStroke->subpaths[k + 1] = std::move(copy);
        }
    }
    mDuringShapeAssist = true;
    return dirty;
}

Rect Brush::setHoverStrokeInput(const PencilInput& hoverInput, BrushStrokeSetup setup) {
    if (mDuringStroke) return Rect::zero;
    mDummyHoverStroke->reset();
    mSetup = std::move(setup);
    updateShapeAtlas(*mPrimaryBrush);
    removePredictedControlPointsFromVectorStroke();
    LastPathData fresh;
    return generateMarks(hoverInput, *mPrimaryBrush, *mDummyHoverStroke, fresh);
}

void Brush::drawHoverPreview(RenderQueue& queue, float opacity, const AffineTransform& surfaceToScreen,
                             const AffineTransform& projection) {
    if (mDuringStroke || mDummyHoverStroke->marks.empty()) return;
    pushSurfaceDisplayNodes(mDummyHoverStroke->marks.back(), queue, projection * surfaceToScreen, opacity);
}

}  // namespace pemlark
