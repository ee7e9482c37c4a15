#pragma once
// The fill tool: a tap fills the region under the finger, recolouring or adding vector shapes on
// vector content and flood-filling the selected pixel layer with the primary colour otherwise
// (sampling the layer itself, a fill-reference layer or all layers, closing gaps in the line art
// and keeping to the selection), each fill one undo step "action.layer_fill". A long press and a
// sideways drag change the threshold with a live preview of the fill at the pressed point.
//
//   FillTool.cpp            life, recognisers, reference choice
//   FillTool+Pixel.cpp      the pixel fill and its preview
//   FillTool+Vector.cpp     the vector region fill
//   FillTool+Threshold.cpp  the threshold drag and the toolbar controls
//
// Owned by the editor's tool table; main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

namespace ui {
class GestureRecognizer;
}
class ExpandingSliderToolbarItem;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
class UniversalGestureRecognizerDelegate;

// A layer and, in a vector layer, one of its shapes: where an item of a vector fill came from.
struct LayerIdAndShapeIndex {
    GUID id;
    int64_t shapeIndex = 0;
    bool operator==(const LayerIdAndShapeIndex&) const = default;
};

// The state of one threshold drag, kept in the drag recogniser for its duration.
struct FillThresholdDragData {
    double threshold = 0;   // continuous, 0 … 255
    double lastDragX = 0;   // points of the recogniser's view
    double lastDragTime = 0;  // dispatch-clock seconds
    Float2 fillPoint;       // where the press began, in the view's points
    double lastFillTime = 0;
    uint8_t lastFillThreshold = 0;
};

// The title of the settings screen's fill-tool section, which its "more" button opens: the
// localised "settings.group.fill", computed on first use and kept.
[[nodiscard]] const std::string& fillToolSectionTitle();

class FillTool final : public BaseTool, public std::enable_shared_from_this<FillTool> {
public:
    using TempData = FillThresholdDragData;

    FillTool(std::weak_ptr<Editor> editor, FillToolState state);
    ~FillTool() override;

    [[nodiscard]] ToolType type() const override { return ToolType::fill; }
    [[nodiscard]] const FillToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(FillToolState state);
    void saveState(EditorState& state) const override { state.fillToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.fillToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }

    void startEditing(Canvas& canvas) override;
    // Removes both recognisers and ends a preview.
    void endEditing(Canvas& canvas) override;
    // Puts the state's threshold into the slider.
    void refresh(RefreshFlags flags) override;
    // A selected pixel layer shows its own pixels again.
    void selectedLayerWillChange() override;
    // The threshold slider and the "more" button (FillTool+Threshold.cpp).
    [[nodiscard]] std::vector<ToolControls> createControls() override;

    // The fill at a point of the canvas view (points), in one edit group "action.layer_fill":
    // the vector fill when the tap's targets take one (it has no preview), else the pixel fill,
    // previewed only when commit is false.
    void fill(Float2 locationInView, bool commit);
    // The pixel fill at a world point (FillTool+Pixel.cpp). Without commit the result only shows
    // as the layer's temporary texture, starting from pixels kept for the whole drag.
    void pixelFill(Float2 locationInWorld, bool commit);
    // A committed pixel fill; a measuring entry no screen calls.
    void benchmark_pixelFill(Float2 locationInWorld) { pixelFill(locationInWorld, true); }
    // Ends a preview: the layer shows its own pixels, the kept pixels and the preview texture go.
    void resetDynamicFill();
    // The first layer marked as fill reference, in the clip's flattened order, else in the
    // current drawing's; none when no layer is marked.
    [[nodiscard]] std::optional<GUID> fillReferenceLayerId() const;

    // The threshold drag's handler, called on every state change of its recogniser
    // (FillTool+Threshold.cpp).
    void handleThresholdDrag(LongPressGestureRecognizer& recognizer);
    // The continuous threshold after a drag of dx points in dt seconds over a view viewWidth
    // points wide: the change grows with the square of the speed, limited to 0 … 255; no change
    // for a dt that is not positive.
    [[nodiscard]] static double thresholdAfterDrag(double threshold, double dx, double dt, double viewWidth);
    // The preview interval after a preview that took fillSeconds: twice that, within 0.1 … 1,
    // when it took longer than the interval; else the interval.
    [[nodiscard]] static double nextRefreshInterval(double interval, double fillSeconds);

    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& tapRec() const { return mTapRec; }
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& thresholdDragRec() const {
        return mThresholdDragRec;
    }
    [[nodiscard]] const std::shared_ptr<ExpandingSliderToolbarItem>& thresholdSlider() const { return mThresholdSlider; }
    [[nodiscard]] bool isPreviewing() const { return mSourcePixelsBeforeFill.has_value() || mTempFillTextureForDynamicThreshold.has_value(); }
    // Seconds between preview fills during a threshold drag, 0.1 … 1.
    double dynamicFillRefreshInterval = 0.1;

private:
    struct VectorTargets;

    void makeRecognizers();
    // The vector targets of the tap and whether the vector fill applies (FillTool+Vector.cpp).
    [[nodiscard]] VectorTargets resolveVectorTargets() const;
    void vectorFill(const VectorTargets& targets, Float2 locationInWorld);
    // Cancels a recogniser as the platform does when it is disabled and enabled again.
    static void cancel(ui::GestureRecognizer& recognizer);

    FillToolState mState;
    std::shared_ptr<TapGestureRecognizer> mTapRec;
    std::shared_ptr<LongPressGestureRecognizer> mThresholdDragRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mTapDelegate, mDragDelegate;
    std::shared_ptr<ExpandingSliderToolbarItem> mThresholdSlider;
    // The pixels the previews of one drag start from: the layer's, or the separate reference
    // image's.
    std::optional<PixelPointer<BGRAPixel>> mSourcePixelsBeforeFill;
    std::optional<TextureHandle> mTempFillTextureForDynamicThreshold;
};

}  // namespace pemlark
