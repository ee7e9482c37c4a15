#pragma once
// The merge tests' fixture: an animation editor on a real project with one frame-by-frame layer
// whose drawing receives the layers to merge, and helpers that add them and read the results.
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/editor/UndoRedoCheck.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/VisualLayerHierarchyResolver.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace pemlark::mergedowntest {

using MergeDown = MergeDownLayerAction;
using MergeAll = MergeAllVisibleLayersAction;

class MergeDownTest : public test::AnimationEditorFixture {
public:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        film = addTimelineLayer(clip(), "film", {{1, 4}});
        drawing = clip().getDrawing(film->drawings[0]);
        selectLayer(editor(), film->id(), true);
        editor().setCurrentFrame(1);
    }
    ~MergeDownTest() override { countAlerts(); }

    // What the clip stores: its data, every layer and drawing.
    [[nodiscard]] std::map<std::string, std::string> record() const { return test::storedClipRecords(clip()); }
    [[nodiscard]] Editor& ed() const { return *editor().editor(); }
    // Undo and redo replace the clip's objects: the frame-by-frame layer and the drawing are
    // looked up again.
    void lookUpAgain() {
        film = layer<StandardAnimationLayer>(GUID("film"));
        drawing = clip().getDrawing(drawing->id());
    }
    // A new drawing a few frames on, shown.
    void freshDrawing() {
        lookUpAgain();
        const int64_t frame = 10 * ++drawings;
        drawing = addDrawing(clip(), *film, "film." + std::to_string(frame), frame, frame + 1);
        editor().setCurrentFrame(frame);
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    void expectUndoRedo(const std::map<std::string, std::string>& before) {
        test::expectUndoRedo(ed(), before, [this] { return record(); });
        lookUpAgain();
    }

    // A content layer on top of the drawing, or at the top of the group.
    template <class T>
    std::shared_ptr<T> add(const std::string& id, GroupLayer* group = nullptr) {
        auto layer = std::make_shared<T>(GUID(id));
        layer->name = id;
        if (group) {
            layer->parentGroupId = group->id();
            layer->drawingId = drawing->id();
            group->children.push_back(layer->id());
        } else {
            drawing->add(*layer);
        }
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        clip().markDrawingAsUpdated(drawing->id());
        return layer;
    }
    std::shared_ptr<VectorLayer> vector(const std::string& id, Rect square, GroupLayer* group = nullptr) {
        auto layer = add<VectorLayer>(id, group);
        layer->shapes.push_back(squareShape(square));
        return layer;
    }
    std::shared_ptr<PathLayer> path(const std::string& id, Rect square, RGBAColor fill = {0, 0, 1, 1},
                                    GroupLayer* group = nullptr) {
        auto layer = add<PathLayer>(id, group);
        layer->path = squareShape(square).path;
        layer->fill = Fill::color(fill);
        return layer;
    }
    std::shared_ptr<GroupLayer> group(const std::string& id) { return add<GroupLayer>(id); }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> layer(const GUID& id) const {
        return std::dynamic_pointer_cast<T>(clip().layers[id]);
    }
    // The texture the layer owns in the project: its content area and its pixels as the GPU holds
    // them (one BGRA word each); none when it owns none.
    struct OwnedPixels {
        IntRect area;
        std::vector<uint32_t> pixels;
        bool operator==(const OwnedPixels&) const = default;
    };
    std::optional<OwnedPixels> ownedPixels(const GUID& id) {
        // The running brush tool may hold the layer in its surfaces: they reach the layer's texture
        // when the editor flushes.
        flush(ed());
        const auto& textures = ed().projectResources()->sharedTextures;
        const auto shared = textures.read([&](const auto& map) -> std::optional<SharedTexture> {
            const auto it = map.find(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, id});
            return it == map.end() ? std::nullopt : std::optional(it->second);
        });
        if (!shared) return std::nullopt;
        canvas->flush();
        ResourceManager& manager = *engine->resourceManager();
        const auto texture = manager.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
        if (!texture) return OwnedPixels{shared->contentArea, {}};
        std::vector<uint32_t> pixels(size_t(texture->size().x * texture->size().y));
        Texture::getPixelData(*texture, std::nullopt, 0, std::as_writable_bytes(std::span(pixels)));
        manager.release(*texture);
        return OwnedPixels{shared->contentArea, std::move(pixels)};
    }
    // Each channel of the pixel at p within a few levels of the expected BGRA word.
    static void expectPixel(const OwnedPixels& image, Int2 p, uint32_t expected) {
        SCOPED_TRACE(::testing::Message() << "pixel " << p.x << "," << p.y);
        const Int2 at = p - image.area.origin;
        ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < image.area.size.x && at.y < image.area.size.y);
        const uint32_t actual = image.pixels[size_t(at.y * image.area.size.x + at.x)];
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), 3)
                << std::hex << "0x" << actual << " against 0x" << expected;
    }
    // Merges the layer down and gives the one pixel layer the drawing then holds (none, with a
    // failure, otherwise).
    std::shared_ptr<PixelLayer> mergeDownIntoPixels(const GUID& upper) {
        mergeDown(editor(), MergeDown{upper});
        EXPECT_EQ(drawing->layers.size(), 1u);
        auto merged = drawing->layers.size() == 1 ? layer<PixelLayer>(drawing->layers[0]) : nullptr;
        EXPECT_TRUE(merged) << "one pixel layer replaces both";
        return merged;
    }
    // After a raster merge: undo takes the new layer's texture from the project along with the
    // layer, redo gives both back.
    void expectRasterUndoRedo(const std::map<std::string, std::string>& before, const GUID& made) {
        const auto pixels = ownedPixels(made);
        expectUndoRedo(before);
        pemlark::undo(ed());
        EXPECT_FALSE(ownedPixels(made)) << "undo drops the merged texture's owner";
        pemlark::redo(ed());
        EXPECT_EQ(ownedPixels(made), pixels) << "redo gives the merged pixels back";
        lookUpAgain();
    }

    // The clip at the current frame, as it draws itself.
    [[nodiscard]] std::vector<uint32_t> frame() const {
        return test::renderClipFrame(*engine, editor(), editor().currentFrame());
    }
    // The current frame against an earlier one, by ImageMagick (1 % fuzz): no pixel differs.
    void expectFrame(const std::vector<uint32_t>& expected, const char* when) const {
        SCOPED_TRACE(when);
        const Int2 size{clip().resolution.width, clip().resolution.height};
        if (const auto differing = test::imageMagickDifferingPixels(expected, frame(), size)) {
            EXPECT_EQ(*differing, 0);
        }
    }
    static int64_t paintedPixels(const std::vector<uint32_t>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; });
    }
    // A placement by whole pixels, scaled by a power of two: shapes carried between such layer
    // spaces cover the same pixels exactly.
    static Transform placedAt(Float2 position, float scale = 1) {
        Transform t;
        t.position = position;
        t.scale = {scale, scale};
        return t;
    }

    // The first point of each shape of a vector layer.
    static std::vector<Float2> firstPoints(const VectorLayer& layer) {
        std::vector<Float2> out;
        for (const VectorLayerShape& s : layer.shapes) out.push_back(s.path.subpaths.at(0).controlPoints.at(0).position);
        return out;
    }

    std::shared_ptr<StandardAnimationLayer> film;
    std::shared_ptr<AnimationDrawing> drawing;
    int64_t drawings = 0;
    int alerts = 0;
    NotificationManager::Remover countAlerts =
        Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this] { ++alerts; });
};

}  // namespace pemlark::mergedowntest
