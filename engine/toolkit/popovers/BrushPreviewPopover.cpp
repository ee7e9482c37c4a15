/*
 * Shows one dab of a brush in a small popover, with its size or strength in a text field below.
 * viewDidLoad builds a canvas with this object as its delegate, and a texture of the canvas's
 * pixel size. On each pass renderPreDisplay draws the dab afresh into that texture and
 * renderTemporaryOverlays puts it on screen. The brush is shared with its owner, so both leave it
 * alone during a stroke. Text typed into the field goes back through onValueChanged.
 */
#include "engine/toolkit/popovers/BrushPreviewPopover.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/StringInitializable.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "platform/ui/controls/Control.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

constexpr double PREVIEW_CORNER_RADIUS = 8;
constexpr double PREVIEW_LABEL_BOTTOM_INSET = 8;
constexpr double PREVIEW_LABEL_HEIGHT = 19;
constexpr double PREVIEW_LABEL_FONT_SIZE = 16;
// The dab's share of the canvas width when strength is shown and size doesn't matter.
constexpr double PREVIEW_STRENGTH_MODE_SIZE_FACTOR = 0.7;
// The dab's grey on the light style.
constexpr float PREVIEW_LIGHT_STYLE_GREY = 20.0f / 255.0f;

// A double as an integer: truncated, saturated to the 64-bit range; NaN gives 1.
int64_t saturatingInt(double v) {
    // NaN and values out of range are dealt with first, because converting them to an integer is
    // undefined.
    if (std::isnan(v)) return 1;
    // The largest int64_t has no exact double, so the test is against 2^63 itself, with >= because
    // 2^63 is already one too many.
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    if (v >= LIMIT) return std::numeric_limits<int64_t>::max();
    if (v <= -LIMIT) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

}  // namespace

// Set before the view loads, so the popover's size is known without loading it.
BrushPreviewPopover::BrushPreviewPopover() { setPreferredContentSize({SIDE, SIDE}); }

// Does nothing if viewDidDisappear has already given the surface back.
BrushPreviewPopover::~BrushPreviewPopover() { releaseSurface(); }

// At least 1, so a tiny brush still leaves a mark: size 3 at scale 0.5 gives 1.5 and so 1, and at
// scale 0.2 it gives 0.6, which would be 0 but is raised to 1.
int64_t BrushPreviewPopover::scaledSize(double scale, double size) { return std::max<int64_t>(1, saturatingInt(scale * size)); }

int64_t BrushPreviewPopover::strengthModeSize(int64_t canvasPixelWidth) {
    // Truncated: a canvas 401 pixels wide gives 280.7 and so 280.
    return saturatingInt(PREVIEW_STRENGTH_MODE_SIZE_FACTOR * double(canvasPixelWidth));
}

BrushSettings BrushPreviewPopover::previewSettings(BrushSettings s, bool primary) {
    // The dual brush keeps its own blend mode, which belongs to how it combines with the primary
    // one. The settings come by value, so the changes below don't touch the brush's own.
    if (primary) s.blendMode = BlendMode::normal;
    // One stamp without scatter, jitter or the pen controls below. The dab is redrawn on each
    // pass, and random values would make it flicker.
    s.stampCount = 1;
    s.scatter = 0;
    s.sizeJitter = 0;
    s.sizePressureControl = 0;
    s.sizeTiltControl = 0;
    s.sizeSpeedControl = 0;
    s.opacityJitter = 0;
    s.opacityPressureControl = 0;
    s.flowTiltControl = 0;
    s.flowSpeedControl = 0;
    s.grainDepthJitter = 0;
    s.grainDepthPressureControl = 0;
    s.grainDepthTiltControl = 0;
    s.grainDepthSpeedControl = 0;
    s.rotationJitter = 0;
    s.wetness = 0;
    s.primarySecondaryJitter = 0;
    s.primarySecondaryPressureControl = 0;
    s.hueJitter = 0;
    s.saturationJitter = 0;
    s.brightnessJitter = 0;
    s.randomBaseRotation = false;
    s.cleanAfterStroke = true;
    s.loadAfterStroke = true;
    return s;
}

void BrushPreviewPopover::updateTapRecognizer() {
    // Called at the end of viewDidLoad, and may be called again after onValueChanged is set; the
    // flag keeps a second recogniser from being added.
    if (onValueChanged && !mAddedTapRec && isViewLoaded()) {
        // Weak, because this object holds the recogniser and a strong capture in its closure would
        // keep both alive.
        const std::weak_ptr<BrushPreviewPopover> weak = std::static_pointer_cast<BrushPreviewPopover>(shared_from_this());
        mTapRec = std::make_shared<TapGestureRecognizer>([weak] {
            const auto self = weak.lock();
            const auto field = self ? self->mLabel.lock() : nullptr;
            if (field && !field->isFirstResponder()) field->becomeFirstResponder();
        });
        view()->addGestureRecognizer(mTapRec);
        mAddedTapRec = true;
    }
    if (const auto field = mLabel.lock()) field->setUserInteractionEnabled(static_cast<bool>(onValueChanged));
}

void BrushPreviewPopover::onInputValueChanged(std::string_view text) const {
    if (!onValueChanged) return;
    // The number is passed on in the units shown: "45%" reports 45, not 0.45.
    const std::string_view suffix = previewMode == PreviewMode::strength ? "%" : "px";
    std::string number(text);
    // Searches from the start after each removal, so repeated suffixes go too.
    for (size_t at = number.find(suffix); at != std::string::npos; at = number.find(suffix))
        number.erase(at, suffix.size());
    const std::optional<float> value = StringConversion<float>::parseFromString(number);
    // Text that isn't a finite number is dropped without a call. The next pass then writes the
    // current value over it, once editing has ended.
    if (value && std::isfinite(*value)) onValueChanged(*value);
}

void BrushPreviewPopover::viewDidLoad() {
    const auto eng = engine.lock();
    if (!eng) return;
    const auto self = std::static_pointer_cast<BrushPreviewPopover>(shared_from_this());
    const std::shared_ptr<ui::View>& root = view();
    setPreferredContentSize({SIDE, SIDE});
    auto metal = std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, {SIDE, SIDE}},
                                                 GraphicsDevice::shared().device().value());
    // Together with the canvas's transparent clear colour, this lets the popover's background show
    // around the dab.
    metal->setOpaque(false);
    metal->layer().setCornerRadius(PREVIEW_CORNER_RADIUS);
    metal->setClipsToBounds(true);
    metal->setAccessibilityIdentifier("brushPreview.canvas");
    root->addSubview(metal);

    mCanvas = Canvas::make(metal, eng, {});
    mCanvas->setDelegate(self);
    mCanvas->setFps(30);
    mCanvas->setClearColor({0, 0, 0, 0});
    mCanvas->setNeedsRender(std::nullopt, true, true);
    // Needs the canvas, whose render size it takes. If that is still zero no surface is made, and
    // renderPreDisplay tries again.
    makeSurface();

    auto field = TextField::make();
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    field->setUserInteractionEnabled(static_cast<bool>(onValueChanged));
    field->setFont(theme::sized(theme::fontPrimarySemibold(), PREVIEW_LABEL_FONT_SIZE));
    field->setTextAlignment(ui::TextAlignment::center);
    field->setTextColor(ui::Color::white(0.5, 1));
    field->setAccessibilityIdentifier("brushPreview.value");
    const std::weak_ptr<BrushPreviewPopover> weak = self;
    // The field stores this closure and belongs to this object's view, so a strong capture would
    // be a cycle.
    field->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [weak](ui::Control& control) {
        const auto popover = weak.lock();
        if (auto* text = dynamic_cast<ui::TextField*>(&control); popover && text) popover->onInputValueChanged(text->text());
    });
    root->addSubview(field);
    ui::LayoutConstraint::activate({
        field->bottomAnchor().constraint(root->bottomAnchor(), -PREVIEW_LABEL_BOTTOM_INSET),
        field->widthAnchor().constraint(root->widthAnchor()),
        field->heightAnchor().constraintEqualToConstant(PREVIEW_LABEL_HEIGHT),
        field->centerXAnchor().constraint(root->centerXAnchor()),
    });
    mLabel = field;
    // Comes last because it needs the loaded view and mLabel.
    updateTapRecognizer();
}

void BrushPreviewPopover::viewDidDisappear(bool) {
    releaseSurface();
    // With no canvas, both render methods return at once.
    mCanvas.reset();
}

void BrushPreviewPopover::makeSurface() {
    const auto eng = engine.lock();
    if (!eng || !mCanvas) return;
    const Int2 size = mCanvas->renderSize().size;
    // No texture can be made for an empty canvas, for instance before it has been laid out.
    if (size.x <= 0 || size.y <= 0) return;
    const std::shared_ptr<Texture> texture =
        getAndCaptureTexture(*eng->resourceManager(), TextureDescriptor::create(size, TexturePixelFormat::bgra8));
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    // Overwrites the handle without releasing an old one, so callers with a surface must call
    // releaseSurface first. Each capture here is matched by one release there.
    mSurface = texture->handle();
}

void BrushPreviewPopover::releaseSurface() {
    if (!mSurface) return;
    // If the engine is gone, so is the way to its resource manager, and only the handle is
    // dropped.
    if (const auto eng = engine.lock()) eng->resourceManager()->release(*mSurface);
    mSurface.reset();
}

// The preview has no document content; the dab is drawn as an overlay.
CanvasDelegateRenderResultInfo BrushPreviewPopover::render(RenderQueue&) { return {}; }

void BrushPreviewPopover::renderPreDisplay(RenderQueue& queue) {
    if (!mCanvas) return;
    // Asks for another pass from within this one, so changes to the brush, its size or its
    // strength show up without a notification.
    mCanvas->setNeedsRender(std::nullopt, false, true);
    const Int2 pixels = mCanvas->renderSize().size;
    // The canvas may have changed its size since the last pass, and the dab is placed and sized by
    // its current pixels.
    if (!mSurface || mSurface->size() != pixels) {
        releaseSurface();
        makeSurface();
    }
    const auto b = brush.lock();
    // A dab begun now would break into the owner's unfinished stroke.
    if (!mSurface || !b || b->duringStroke()) return;

    // One dab of the brush as the preview draws it: its shape and grain, in the preview's
    // colour, without what the owner adds to its strokes (erasing, smudging, a mask, guides).
    BrushStrokeSetup setup;
    const auto& container = *b->settingsContainer();
    setup.settingsOverride = previewSettings(container.settingsValue(), true);
    if (const std::optional<BrushSettings> dual = container.dualBrushSettingsValue())
        setup.dualSettingsOverride = previewSettings(*dual, false);
    const bool dark = traitCollection().userInterfaceStyle == ui::UserInterfaceStyle::dark;
    setup.primaryColor =
        dark ? RGBColor::white : RGBColor(PREVIEW_LIGHT_STYLE_GREY, PREVIEW_LIGHT_STYLE_GREY, PREVIEW_LIGHT_STYLE_GREY);
    setup.modeOverride = BrushMode::pixel;
    setup.strength = brushStrength;

    const auto field = mLabel.lock();
    const bool editing = field && field->isEditing();
    if (previewMode == PreviewMode::strength) {
        setup.size = strengthModeSize(pixels.x);
        if (field && !editing) field->setText(std::to_string(saturatingInt(double(brushStrength * 100.0f))) + "%");
    } else {
        // The label gives the brush's own size and the dab its size on the canvas: a brushSize of
        // 40 at scale 0.5 reads "40px" but is drawn 20 pixels wide.
        if (field && !editing) field->setText(std::to_string(brushSize) + "px");
        setup.size = scaledSize(worldToCanvasScale, double(brushSize));
        // Full strength and flow, so that a faint brush still shows its size clearly.
        setup.strength = 1;
        BrushSettings& s = *setup.settingsOverride;
        s.flow = 1;
        // The limits are scaled like the size itself, so that they keep their proportion to it.
        s.minSize = scaledSize(worldToCanvasScale, double(s.minSize));
        s.maxSize = scaledSize(worldToCanvasScale, double(s.maxSize));
        // Runs after s.maxSize has been scaled, so the scale isn't applied again: a relative size
        // of 0.5 with a scaled maximum of 100 gives 50.
        if (setup.dualSettingsOverride)
            setup.dualSettingsOverride->maxSize =
                saturatingInt(double(setup.dualSettingsOverride->relativeDualBrushSize) * double(s.maxSize));
    }

    const TextureHandle surface = *mSurface;
    // The texture still holds the previous pass's dab, and without clearing it translucent dabs
    // would build up. The queue's earlier render target is put back afterwards.
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(surface, gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode{});
    });
    b->beginStroke(surface, std::move(setup));
    PencilInput input;
    // A single input at full force in the middle of the surface, so the stroke is one dab; on a
    // canvas 401 pixels wide its x is 200.5.
    input.force = 1;
    input.altitude = 1;
    input.position = {float(pixels.x) / 2, float(pixels.y) / 2};
    input.screenPosition = input.position;
    input.type = ui::TouchType::direct;
    b->addInputs(PencilInputSet{{input}, std::nullopt});
    b->endStroke(queue);
    b->strokeRenderer().renderBrushStroke(queue);

    // The brush's contexts hold the document's settings again, as its owner left them.
    b->applySettingsToContexts();
}

void BrushPreviewPopover::renderTemporaryOverlays(RenderQueue& queue) {
    const auto b = brush.lock();
    // The same conditions as for drawing, so an old dab isn't shown while the brush is in use.
    if (!mCanvas || !mSurface || !b || b->duringStroke()) return;
    const Int2 pixels = mCanvas->renderSize().size;
    // Stretches a unit square over the whole canvas: at 400 by 400 pixels, (1, 1) lands on (400,
    // 400). The surface was made at that same size, so nearest filtering is enough.
    const AffineTransform geometry(float(pixels.x), 0, 0, float(pixels.y), 0, 0);
    b->strokeDisplay().renderBrushSurfaceForDisplay(queue, *mSurface, geometry, mCanvas->worldToCanvas(), mCanvas->projectionMat(), 1,
                                    BlendMode::normal, TextureFilteringMode::nearest);
}

}  // namespace pemlark
