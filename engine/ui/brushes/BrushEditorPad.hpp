#pragma once
// The brush editor's preview pad: a miniature document of one pixel layer (the sketch layer) and
// path layers for vector strokes, drawn on a canvas of its own by a tool host that offers only
// the brush, which draws with the very brush the editor edits. It records each finished stroke
// and, after a settings change, draws the recorded strokes again with the changed brush: pixel
// strokes into the sketch texture, vector strokes as refitted paths into their own path layers
// (the i-th stroke into the i-th path layer in drawing order). Owned by the brush editor's pad area; main thread, but for the replay's
// stamping, which runs on the export queue.
#include "engine/brush/BrushInputPath.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

namespace ui {
class MetalView;
}
class AnimationDrawing;
class Brush;
class BrushSettingsContainer;
class BrushToolForBrushEditor;
class Canvas;
class Editor;
class PathLayer;
class PixelLayer;
class ProjectResources;
class SeededRandom;
class RenderDataSet;
class ScreensEngine;

class BrushEditorPad final : public EditorDelegate, public std::enable_shared_from_this<BrushEditorPad> {
    struct Passkey {};

public:
    // One recorded stroke: its inputs, the colours, size and strength it had, and the seed of the
    // random source it was drawn with, so that a replay repeats its jitter.
    struct StrokeInputPath {
        BrushInputPath path;
        RGBColor primaryColor = RGBColor::black;
        RGBColor secondaryColor = RGBColor::white;
        int64_t size = 50;
        float strength = 1;
        uint64_t seed = 0;
        bool operator==(const StrokeInputPath&) const = default;
    };

    // The pad's canvas on a view of the frame, its tool host on the edited brush and the layers.
    // Draws a recorded stroke again with the size, strength, seed and colours it was drawn with;
    // the caller ends it.
    static void replayStroke(Brush& brush, const std::shared_ptr<SeededRandom>& random, const StrokeInputPath& stroke,
                             const std::optional<TextureHandle>& target);
    static std::shared_ptr<BrushEditorPad> make(std::shared_ptr<ScreensEngine> engine,
                                                std::shared_ptr<BrushSettingsContainer> brush,
                                                TexturePixelFormat pixelFormat, graphics::Rect frame, bool darkTheme);
    BrushEditorPad(Passkey, std::shared_ptr<ScreensEngine> engine, std::shared_ptr<BrushSettingsContainer> brush,
                   TexturePixelFormat pixelFormat);
    ~BrushEditorPad() override;

    [[nodiscard]] const std::shared_ptr<ui::MetalView>& view() const { return mView; }
    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const std::shared_ptr<Editor>& editor() const { return mEditor; }
    [[nodiscard]] const std::shared_ptr<PixelLayer>& sketchLayer() const { return mSketchLayer; }
    [[nodiscard]] const std::vector<std::shared_ptr<PathLayer>>& sketchPathLayers() const { return mSketchPathLayers; }
    [[nodiscard]] const std::vector<StrokeInputPath>& currentStrokeInputPaths() const { return mStrokes; }
    [[nodiscard]] std::optional<SharedTexture> sketchTexture() const;
    [[nodiscard]] std::shared_ptr<BaseLayer> layer(const GUID& id) const;
    [[nodiscard]] BrushToolForBrushEditor* brushTool() const;
    // How many replays drew into the sketch texture; how many were dropped because the texture
    // they were made for had been released meanwhile.
    [[nodiscard]] int64_t pixelReplayCount() const { return mPixelReplays; }
    [[nodiscard]] int64_t droppedReplayCount() const { return mDroppedReplays; }
    [[nodiscard]] int64_t vectorReplayCount() const { return mVectorReplays; }
    // Nodes a replay left behind in its flush queue (none between replays).
    [[nodiscard]] size_t pendingFlushNodeCount() const { return mQuickRenderFlushQueue.nodes.size(); }

    // Forgets the strokes; with a texture, clears it on the next render and leaves one fresh path
    // layer, selected.
    void clearSketch();
    // A new sketch texture when there is none or the canvas changed size (wiping the pad).
    void fitSketchTexture();
    void addSketchPathLayer();
    void reseedBrushRandom();
    void onDidAddBrushStroke();
    void reverseSketchPathLayers();
    // Draws the recorded strokes again with the brush as it is now: into the sketch texture while
    // the pixel sub-tool is in use, else as paths for a vectorStroke brush, else not at all
    // (vectorShape). Calls completion once.
    void replay(std::function<void()> completion);
    // Gives back the sketch texture; nothing is drawn into it afterwards.
    void releaseSketchTexture();

    // EditorDelegate
    [[nodiscard]] std::shared_ptr<AnimationDrawing> getDrawing(Editor& editor) override;
    CanvasDelegateRenderResultInfo editorRender(Canvas& canvas, RenderQueue& queue,
                                                const std::optional<AnimationRenderOverride>& layerRenderOverride) override;
    void tryEditorCreateDrawing(const std::shared_ptr<PlaceholderLayer>& placeholder) override;

private:
    class Layers;
    void setUp(graphics::Rect frame, bool darkTheme);
    void createSketchTexture();
    void selectLayerFor(LayerType type);
    void prepareQuickRenderBrush();
    void replayPixels(SharedTexture texture, std::function<void()> completion);
    void replayVectors(std::function<void()> completion);
    // Per recorded stroke in drawing order, its centre line (none: the stroke gave no vector
    // stroke, its layer is emptied) and the stroke it came from.
    void applyVectorReplay(const std::vector<std::optional<Path>>& paths, const std::vector<StrokeInputPath>& strokes);
    void forgetPathGeometry();

    std::shared_ptr<ScreensEngine> mEngine;
    std::shared_ptr<BrushSettingsContainer> mBrush;
    TexturePixelFormat mPixelFormat;
    std::shared_ptr<ui::MetalView> mView;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<Editor> mEditor;
    std::shared_ptr<Layers> mLayers;
    std::shared_ptr<AnimationDrawing> mDrawing;
    std::shared_ptr<PixelLayer> mSketchLayer;
    std::vector<std::shared_ptr<PathLayer>> mSketchPathLayers;
    std::shared_ptr<ProjectResources> mProjectResources;
    std::shared_ptr<RenderDataSet> mRenderData;
    std::vector<StrokeInputPath> mStrokes;
    AutoremovedObservers mObservations;
    std::shared_ptr<Brush> mQuickRenderBrush;
    // Seeded again for every stroke replayed.
    std::shared_ptr<SeededRandom> mQuickRenderRandom;
    RenderQueue mQuickRenderFlushQueue;
    // Changes with every texture made or released: a replay made for another one is dropped.
    uint64_t mTextureGeneration = 0;
    int64_t mPixelReplays = 0;
    int64_t mDroppedReplays = 0;
    int64_t mVectorReplays = 0;
};

}  // namespace pemlark
