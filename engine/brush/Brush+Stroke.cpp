// The stroke cycle of a Brush: setting a stroke up, adding the inputs of each event with their
// predictions, ending it, shape assist and the hover mark.
#include "engine/brush/Brush.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushStrokeCommit.hpp"
#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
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

// Counts the copies beside the original stroke, so a mirror draws two strokes in total, a quadrant
// four and an octagon eight. Disabled guides or another guide type give none.
int64_t symmetryCopyCount(const std::optional<GuidesAndRulerState>& state) {
    if (!state || !state->guidesEnabled || state->guideType != DrawingGuideType::symmetry) return 0;
    switch (state->guideSettings[static_cast<size_t>(DrawingGuideType::symmetry)].symmetryMode) {
    case SymmetryDrawingGuideMode::mirror: return 1;
    case SymmetryDrawingGuideMode::quadrant: return 3;
    case SymmetryDrawingGuideMode::octagon: return 7;
    }
    fatalError("Brush: symmetry mode without a case");
}

}  // namespace

// The order matters: the settings are applied before setUpStroke reads them, and setUpStroke gives
// each context its fresh stroke before textures are prepared for it. Without a surface the stroke
// still gathers marks, but endStroke commits nothing.
void Brush::beginStroke(const std::optional<TextureHandle>& surface, BrushStrokeSetup setup) {
    ResourceManager& manager = *mServices.resourceManager;
    // A stroke begun over an unfinished one gives the old surface back first.
    if (mSurfaceTexture) manager.release(*mSurfaceTexture);
    mSurfaceTexture.reset();

    mSetup = std::move(setup);
    mContexts->applySettings(mSetup.settingsOverride, mSetup.dualSettingsOverride);
    setUpStroke(std::nullopt, mSetup.generateRealTimeRenderData);
    if (surface) {
        // This capture is held until endStroke, or a further beginStroke, releases it.
        manager.capture(*surface);
        mSurfaceTexture = *surface;
        const bool wetOrVector = isWetOrVectorStroke();
        auto prepare = [&](SingleBrushContext& primary, SingleBrushContext* secondary) {
            if (wetOrVector) {
                // Wet and vector strokes return before a stroke texture is made. A wet one asks
                // for a first colour transfer when it has no colour textures yet, or when the
                // brush is cleaned after each stroke.
                if (primary.stroke->wetMixed)
                    primary.needsFirstColorTransfer = primary.colorTextures ? primary.settings.cleanAfterStroke : true;
                return;
            }
            mStrokeRenderer->makeStrokeTexture(primary, *surface);
            if (secondary) mStrokeRenderer->makeStrokeTexture(*secondary, *surface);
        };
        prepare(*mContexts->primaryBrush(), mContexts->secondaryBrush().get());
        for (const SymmetryBrushPair& pair : mContexts->symmetryBrushes()) prepare(*pair.primary, pair.secondary.get());
    }
    // One path for the original and one for each copy, so a mirror guide asks for two.
    if (brushMode() == BrushMode::vectorStroke) mMarkGenerator->beginVectorStroke(mContexts->symmetryBrushes().size() + 1);
    // Opens the stroke to addInputs, addInputsAndRender and endStroke, which return an empty area
    // without it, and shuts out the hover mark.
    mDuringStroke = true;
    mDuringShapeAssist = false;
}

// The primary is reset first, since resetContextForStroke takes the paint load of the other
// contexts from it. A missing realTime falls back to the choice in the setup.
void Brush::setUpStroke(std::optional<float> smoothingOverride, std::optional<bool> realTime) {
    mMarkGenerator->resetForStroke();
    const bool realTimeChoice = realTime.value_or(mSetup.generateRealTimeRenderData);

    SingleBrushContext& primary = *mContexts->primaryBrush();
    // Erasing rules wet mixing out and smudging forces it; otherwise it takes a wetness above zero
    // in pixel mode. Secondary brushes are set up as dry below.
    const bool wetMixed = !mSetup.erase && (mSetup.smudge || (primary.settings.wetness > 0 &&
                                                              brushMode() == BrushMode::pixel));
    resetContextForStroke(primary, wetMixed, smoothingOverride, realTimeChoice);
    if (const auto& secondary = mContexts->secondaryBrush())
        resetContextForStroke(*secondary, false, smoothingOverride, realTimeChoice);

    // Matched before the loop, so that the pairs walked there already have their final number.
    mContexts->matchSymmetryCopies(static_cast<size_t>(symmetryCopyCount(mSetup.guideState)));
    const std::vector<SymmetryBrushPair>& pairs = mContexts->symmetryBrushes();
    for (size_t k = 0; k < pairs.size(); ++k) {
        const auto index = static_cast<int64_t>(k);
        const AffineTransform transform =
            mSetup.guideState ? determineSymmetryTransform(*mSetup.guideState, index, mSetup.worldToSurface)
                              : AffineTransform::identity;
        // The index and transform come after the reset, because the reset replaces the stroke
        // object and a transform set earlier would go with the old one.
        auto reset = [&](SingleBrushContext& context, bool wet) {
            resetContextForStroke(context, wet, smoothingOverride, realTimeChoice);
            context.symmetryBrushIndex = index;
            context.stroke->symmetryTransform = transform;
        };
        reset(*pairs[k].primary, wetMixed);
        if (pairs[k].secondary) reset(*pairs[k].secondary, false);
    }
    // Cleared after the contexts have read it, so one request reloads the brush for one set-up.
    mSetup.forceReload = false;
}

void Brush::resetContextForStroke(SingleBrushContext& context, bool wetMixed, std::optional<float> smoothingOverride,
                                  bool realTime) {
    // Room for as many marks as the last stroke made, so a stroke rarely moves its marks.
    const size_t lastMarkCount = context.stroke ? context.stroke->marks.size() : 0;
    context.stroke = std::make_shared<BrushStroke>(wetMixed, realTime);
    context.stroke->marks.reserve(std::max<size_t>(lastMarkCount, 256));

    const SingleBrushContext& primary = *mContexts->primaryBrush();
    const BrushSettings& primarySettings = primary.settings;
    // A reload starts a smudge at 0 and other strokes at the brush's own load. Without one, the
    // stroke goes on with what the primary had left, for secondaries and symmetry copies too.
    const float load = mSetup.forceReload || primarySettings.loadAfterStroke
                           ? (mSetup.smudge ? 0.0f : primarySettings.load)
                           : primary.lastPathData.load;
    context.lastPathData = LastPathData::withLoad(load);

    const Preferences* preferences = mServices.preferences.get();
    float smoothing = context.settings.smoothing;
    BrushSmoothingSettings options = context.settings.smoothingOptions;
    // An explicit override beats the preferences, which is how shape assist gets exactly 0.
    // Otherwise the preferred minimum lifts low values: with a minimum of 0.2, a brush at 0.1 gets
    // 0.2 and one at 0.5 keeps 0.5.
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
    // With smoothing on, prediction is dropped when the stroke does not catch up at its end or
    // when the gap is to be shown.
    const bool smoothingHidesGap = smoothing > 0 && (!options.catchUpWhenStrokeEnds || options.showGap);
    const bool wetOrVector = isWetOrVectorStroke();
    // Wet and vector strokes predict just when drawing is assisted; the others also do so for
    // real-time data.
    const bool predicts = !smoothingHidesGap && ((!wetOrVector && (assisted || realTime)) || (wetOrVector && assisted));
    // A null predicted stroke is what switches prediction off in addInputs.
    context.predictedStroke = predicts ? std::make_shared<BrushStroke>(wetMixed, true) : nullptr;

    context.stashedInputs.clear();
    context.guideDirectionLimit.reset();
    context.checkForRulerLimit = true;
    mStrokeRenderer->updateShapeAtlas(context);
}

// Returns the area to redraw: the new marks, the prediction shown until now and the one replacing
// it. Outside a stroke it does nothing.
Rect Brush::addInputs(const PencilInputSet& set) {
    const std::vector<std::shared_ptr<SingleBrushContext>>& brushes = mContexts->brushes();
    if (!mDuringStroke || brushes.empty()) return Rect::zero;
    BrushMarkGenerator& marks = *mMarkGenerator;
    Rect dirty;
    const bool primaryWet = primaryBrush()->stroke->wetMixed;
    for (const std::shared_ptr<SingleBrushContext>& held : brushes) {
        SingleBrushContext& context = *held;
        if (context.mode == SingleBrushContext::Mode::secondary && primaryWet) continue;

        PencilInputSmoothingFilter::Output filtered = context.inputFilter.add(set.inputs, set.predictedInputs);
        // Limits act on the smoothed inputs, real and predicted, before marks are made from them.
        marks.limitInputs(context, filtered.inputs, &filtered.predictedInputs, false);

        // A copy takes over its source's marks instead of generating its own. Its modified area
        // stays in the source's coordinates, so it goes through the symmetry transform wherever a
        // surface area is needed.
        if (SingleBrushContext* source = mContexts->symmetrySource(context)) {
            marks.copyFromSymmetrySource(context, *source);
            dirty = dirty.unionWith(context.stroke->modifiedArea.aabbAfterTransform(context.stroke->symmetryTransform));
        } else {
            for (const PencilInput& input : filtered.inputs)
                dirty = dirty.unionWith(marks.generateMarks(input, context, *context.stroke, context.lastPathData));
            context.stroke->modifiedArea = context.stroke->modifiedArea.unionWith(dirty);
        }

        // The predicted marks are redrawn from the real state at every event. A symmetry copy
        // shows its source's prediction through the copied vector path and draws none itself.
        Rect predictedArea;
        if (context.predictedStroke) {
            context.predictedStroke->reset();
            if (!context.isSymmetryCopy()) {
                marks.removePredictedControlPointsFromVectorStroke();
                if (filtered.predictedInputs) {
                    // Predictions advance a copy of the path state; with the real one, the next
                    // true input would continue from a guessed position.
                    LastPathData scratch = context.lastPathData;
                    for (const PencilInput& input : *filtered.predictedInputs)
                        predictedArea =
                            predictedArea.unionWith(marks.generateMarks(input, context, *context.predictedStroke, scratch));
                    // A prediction of a single mark is discarded together with its area, unless a
                    // vector stroke is being drawn.
                    if (context.predictedStroke->marks.size() == 1 && !marks.vectorStroke()) {
                        context.predictedStroke->reset();
                        predictedArea = Rect::zero;
                    }
                }
            }
        }
        // The last prediction's area is included because its marks disappear now; leaving it out
        // would keep them on screen. The new area is stored for the next event.
        dirty = dirty.unionWith(context.lastPredictedStrokeArea).unionWith(predictedArea);
        context.lastPredictedStrokeArea = predictedArea;
    }
    return dirty;
}

// Finishes the marks, queues their drawing, measures them, commits the stroke texture and then
// gives the textures back. The area is returned even when nothing was committed.
Rect Brush::endStroke(RenderQueue& queue) {
    if (!mDuringStroke) return Rect::zero;
    BrushMarkGenerator& marks = *mMarkGenerator;
    // Predicted points go first, so that finishing the contexts works on real input.
    marks.removePredictedControlPointsFromVectorStroke();
    auto finishPair = [&](SingleBrushContext& primary, SingleBrushContext* secondary) {
        marks.finishContextStroke(primary);
        if (secondary) marks.finishContextStroke(*secondary);
    };
    finishPair(*mContexts->primaryBrush(), mContexts->secondaryBrush().get());
    for (const SymmetryBrushPair& pair : mContexts->symmetryBrushes()) finishPair(*pair.primary, pair.secondary.get());
    // Queued ahead of the commit below, which needs the finished stroke texture.
    mStrokeRenderer->renderBrushStroke(queue);

    Rect area;
    for (const std::shared_ptr<SingleBrushContext>& context : mContexts->brushes()) {
        const BrushStroke& stroke = *context->stroke;
        for (const BrushMark& mark : stroke.marks) {
            Rect square = marks.markArea(*context, mark);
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
    if (primaryBrush()->strokeTexture && mSurfaceTexture && covered) {
        const TextureHandle surface = *mSurfaceTexture;
        // Clipped to the surface: a stroke spanning x from -20 to 50 on a surface 40 wide is
        // committed from 0 to 40.
        const IntRect region = covered->intersect(IntRect(0, 0, surface.size().x, surface.size().y));
        const std::shared_ptr<Texture> texture = manager.getAndCapture(std::make_shared<TextureHandle>(surface), false);
        // Drawing behind takes precedence over the brush's blend mode.
        const BlendMode blendMode = drawsBehind() ? BlendMode::invertedNormal : effectiveBlendMode();
        // The commit may switch render targets; restoring the former one lets the caller go on
        // pushing nodes for it.
        queue.pushAndRestoreRenderTarget([&] { mStrokeCommit->commitStroke(queue, texture, region, surface, blendMode); });
    }
    if (mSurfaceTexture) manager.release(*mSurfaceTexture);
    // Accepts null, since a brush may have no secondary. Resetting the handle after the release
    // keeps the same texture from being released twice.
    auto forgetStrokeTexture = [&](SingleBrushContext* context) {
        if (!context || !context->strokeTexture) return;
        manager.release(*context->strokeTexture);
        context->strokeTexture.reset();
    };
    forgetStrokeTexture(mContexts->primaryBrush().get());
    forgetStrokeTexture(mContexts->secondaryBrush().get());
    for (const SymmetryBrushPair& pair : mContexts->symmetryBrushes()) {
        forgetStrokeTexture(pair.primary.get());
        forgetStrokeTexture(pair.secondary.get());
    }
    mSurfaceTexture.reset();
    mDuringStroke = false;
    mDuringShapeAssist = false;
    return area;
}

// Replaces the marks of the running stroke with those of a shape and leaves the stroke open. It
// queues no drawing itself; the returned area covers both the old marks and the new ones.
Rect Brush::addInputsAndRender(const PencilInputSet& shapeInputs, const std::optional<Path::Subpath>& fitShape,
                               BrushStrokeSetup setup) {
    if (!mDuringStroke) return Rect::zero;
    // Measured before setUpStroke discards the old strokes; later their areas would be gone and
    // the freehand marks would not be redrawn.
    std::optional<Rect> oldArea;
    if (!mContexts->brushes().empty()) {
        Rect area;
        for (const std::shared_ptr<SingleBrushContext>& context : mContexts->brushes()) {
            Rect modified = context->stroke->modifiedArea;
            if (context->isSymmetryCopy()) modified = modified.aabbAfterTransform(context->stroke->symmetryTransform);
            area = area.unionWith(context->lastPredictedStrokeArea).unionWith(modified);
        }
        oldArea = area;
    }

    // The shape keeps the surface transform the stroke began with.
    setup.surfaceTransform = mSetup.surfaceTransform;
    mSetup = std::move(setup);
    mContexts->applySettings(mSetup.settingsOverride, mSetup.dualSettingsOverride);
    // No smoothing and no real-time data, whatever the brush, preferences or setup say, so the
    // shape's points are followed as given.
    setUpStroke(0.0f, false);
    const bool wetOrVector = isWetOrVectorStroke();
    for (const std::shared_ptr<SingleBrushContext>& context : mContexts->brushes()) {
        // The stroke textures from beginStroke stay in use here, so they are marked for clearing;
        // otherwise the freehand marks would remain beside the shape.
        context->needsFirstColorTransfer = true;
        if (!wetOrVector) context->strokeTextureNeedsClear = true;
    }
    if (brushMode() == BrushMode::vectorStroke) mMarkGenerator->beginVectorStroke(mContexts->symmetryBrushes().size() + 1);

    // The shape is limited by nothing but the symmetry guide.
    std::optional<GuidesAndRulerState> setAside;
    // A reference to the setup's own guides, so emptying it hides them from the addInputs call
    // below. They are put back afterwards for the rest of the stroke.
    std::optional<GuidesAndRulerState>& guides = mSetup.guideState;
    if (guides && !(guides->guidesEnabled && guides->guideType == DrawingGuideType::symmetry))
        setAside = std::exchange(guides, std::nullopt);
    Rect dirty = addInputs(shapeInputs);
    if (setAside) guides = std::move(setAside);
    if (oldArea) dirty = dirty.unionWith(*oldArea);

    // Comes after addInputs, so that the exact subpath takes the place of the path built from the
    // inputs. Other brush modes ignore the fitted shape.
    if (brushMode() == BrushMode::vectorStroke && fitShape) mMarkGenerator->replaceVectorStroke(*fitShape);
    mDuringShapeAssist = true;
    return dirty;
}

// Refused during a stroke, because it overwrites the setup that the running stroke still reads.
Rect Brush::setHoverStrokeInput(const PencilInput& hoverInput, BrushStrokeSetup setup) {
    if (mDuringStroke) return Rect::zero;
    mDummyHoverStroke->reset();
    mSetup = std::move(setup);
    SingleBrushContext& primary = *mContexts->primaryBrush();
    mStrokeRenderer->updateShapeAtlas(primary);
    mMarkGenerator->removePredictedControlPointsFromVectorStroke();
    // Each hover mark starts from a fresh path state and goes into a dummy stroke, so hovering
    // leaves the primary's path state, and the paint load in it, unchanged.
    LastPathData fresh;
    return mMarkGenerator->generateMarks(hoverInput, primary, *mDummyHoverStroke, fresh);
}

}  // namespace pemlark
