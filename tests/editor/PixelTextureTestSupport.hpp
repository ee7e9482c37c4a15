#pragma once
// What the copy-on-write and pixel edit tests share: the animation editor on a real project
// (its history files textures in a temporary folder), pixel layers of its clip with textures of
// known pixels, a CPU image of a layer read back from the GPU, a stand-in for a painting tool
// that records its edit as the tools do, and a stand-in for the pixel brush sub-tool.
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/toolhost/CopyOnWriteAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/PixelLayerEditDelegate.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark::test {

// Half-open, unlike IntRect::contains.
inline bool holds(const IntRect& r, Int2 p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.x && p.y < r.origin.y + r.size.y;
}
inline bool hasPixels(const IntRect& r) { return r.size.x > 0 && r.size.y > 0; }

// A layer's pixels as the CPU sees them: its content area and one BGRA word per pixel of it;
// everything outside the area is clear (0).
struct LayerImage {
    IntRect area;
    std::vector<uint32_t> pixels;

    [[nodiscard]] uint32_t at(Int2 p) const {
        if (!holds(area, p)) return 0;
        return pixels[size_t((p.y - area.origin.y) * area.size.x + (p.x - area.origin.x))];
    }
    // The pixels of the rectangle taken from this image (clear outside its area).
    [[nodiscard]] std::vector<uint32_t> crop(const IntRect& r) const {
        std::vector<uint32_t> out;
        out.reserve(size_t(std::max<int64_t>(r.size.x * r.size.y, 0)));
        for (int64_t y = 0; y < r.size.y; ++y)
            for (int64_t x = 0; x < r.size.x; ++x) out.push_back(at(r.origin + Int2{x, y}));
        return out;
    }
    bool operator==(const LayerImage&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const LayerImage& image) {
    return os << "LayerImage " << image.area.description() << " with " << image.pixels.size() << " pixels";
}

// The pixel brush sub-tool while it holds a layer: it answers for that layer. Its working copy is
// the layer itself, so its write goes back to the editor's with the layer released for the call;
// its copy of the region is read on the CPU.
class HoldingSubTool final : public PixelLayerEditDelegate {
public:
    HoldingSubTool(Editor& editor, std::function<LayerImage(const GUID&)> read)
        : editor(editor), read(std::move(read)) {}

    [[nodiscard]] bool isEditing(const GUID& layerId) const override { return holding && *holding == layerId; }
    void applyTextureEdit(const std::optional<TextureHandle>& content, PixelLayerTextureEditAction& action) override {
        ++applied;
        const std::optional<GUID> held = std::exchange(holding, std::nullopt);
        applyPixelLayerTextureEdit(editor, content, action);
        holding = held;
    }
    void copyModifiedRegion(const TextureHandle& into, const PixelLayerTextureEditAction& action) override {
        ++copied;
        const std::vector<uint32_t> pixels = read(action.layerId).crop(action.modifiedRegionInNewSpace);
        ResourceManager& manager = *editor.engine()->resourceManager();
        // The caller's capture keeps it: getCapturedResource ends the program otherwise.
        const auto texture = std::static_pointer_cast<Texture>(manager.getCapturedResource(into.id()));
        Texture::write(std::as_bytes(std::span(pixels)), *texture, std::nullopt, 0);
    }

    Editor& editor;
    std::function<LayerImage(const GUID&)> read;
    std::optional<GUID> holding;
    int applied = 0;
    int copied = 0;
};

// A tool that counts its starts and ends. It stands in for the text tool, whose state the
// editor's saved state does not read.
class CountingTool final : public Tool {
public:
    [[nodiscard]] ToolType type() const override { return ToolType::text; }
    void startEditing(Canvas&) override { ++starts; }
    void endEditing(Canvas&) override { ++ends; }
    int starts = 0;
    int ends = 0;
};

class PixelTextureFixture : public AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        auto timeline = addTimelineLayer(clip(), "paint", {{1, 4}});
        drawing = clip().drawings[GUID("paint.1")];
    }
    void TearDown() override {
        drawing.reset();
        AnimationEditorFixture::TearDown();
    }

    [[nodiscard]] Editor& ed() const { return *editor().editor(); }
    [[nodiscard]] ResourceManager& manager() const { return *engine->resourceManager(); }
    [[nodiscard]] ProjectResources& resources() const { return *ed().projectResources(); }

    // The "paint" layer's open drawing selected in the timeline, where tools draw.
    void selectPaintDrawing() {
        state().selectedAnimationLayer = GUID("paint");
        state().selectedDrawing = drawing->id();
    }
    // The tool chosen on the layer (or on none), the editor refreshed for both.
    void chooseTool(ToolType tool, const std::optional<GUID>& layer) {
        ed().setSelectedTool(tool);
        ed().setSelectedLayer(layer);
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
        ed().refresh();
    }
    // The open clip updated as the frame after the current one updates it.
    void updateClip() {
        AnimationEditor& ae = editor();
        LayerUpdateContext context(ae.currentFrame() + 1, std::nullopt, {}, 0, ae.currentRenderData(), {}, std::nullopt,
                                   false, ae.project()->id(), ae.currentClip());
        ae.currentClip()->update(context);
    }
    // One contact's sample at the media clock's time, in window points.
    void touch(uint64_t id, ui::TouchPhase phase, Float2 p) {
        ui::test::sendTouch(*window, id, phase, {p.x, p.y}, ui::mediaTime());
    }
    // One finger from a to b in window points, in a few steps a frame apart, then a refresh.
    void fingerDrag(Float2 a, Float2 b, int steps = 4) {
        touch(1, ui::TouchPhase::began, a);
        for (int i = 1; i <= steps; ++i) {
            wait(1.0 / 60);
            touch(1, ui::TouchPhase::moved, a + (b - a) * (float(i) / float(steps)));
        }
        wait(1.0 / 60);
        touch(1, ui::TouchPhase::ended, b);
        ed().refresh();
    }
    // The canvas drawn anew; to look at, the window's picture in $PEMLARK_SCREENS_DIR/<name> when it is set.
    void writeCanvasPicture(const std::string& name) {
        canvas->setNeedsRender(std::nullopt, false, true);
        wait(1.0 / 60);
        canvas->flush();
        if (const char* dir = std::getenv("PEMLARK_SCREENS_DIR")) {
            auto png = window->snapshotPNG();
            ASSERT_TRUE(png.ok());
            std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        }
    }

    // A pixel layer of the open clip's drawing, with the image's pixels (none for an empty area).
    std::shared_ptr<PixelLayer> pixelLayer(const std::string& id, const LayerImage& image = {}) {
        auto layer = std::make_shared<PixelLayer>(GUID(id));
        drawing->add(*layer);
        // A case that makes a layer of an id again puts it on top once.
        std::erase(drawing->layers, layer->id());
        drawing->layers.push_back(layer->id());
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        if (hasPixels(image.area)) resources().addSharedOwner(upload(image), std::nullopt, layer->owner());
        return layer;
    }
    // An empty layer of a content kind on top of the open clip's drawing.
    template <class L>
    std::shared_ptr<L> contentLayer(const std::string& id) {
        auto layer = std::make_shared<L>(GUID(id));
        drawing->add(*layer);
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        return layer;
    }
    // A group of the drawing with the given children moved into it from the drawing's list.
    std::shared_ptr<GroupLayer> group(const std::string& id, std::vector<GUID> children) {
        auto g = std::make_shared<GroupLayer>(GUID(id));
        for (const GUID& child : children) {
            std::erase(drawing->layers, child);
            clip().layers[child]->parentGroupId = g->id();
        }
        g->children = std::move(children);
        drawing->add(*g);
        clip().layers.add(g);
        return g;
    }
    // A project texture holding the image, captured by nobody.
    SharedTexture upload(const LayerImage& image) {
        const TextureHandle handle = texture(image.area.size, image.pixels, ResourceReleasePolicy::cache);
        manager().release(handle);
        return {handle, image.area};
    }
    // A new texture of the pixels, captured once.
    TextureHandle texture(Int2 size, const std::vector<uint32_t>& pixels,
                          ResourceReleasePolicy policy = ResourceReleasePolicy::unload) {
        const auto t = getAndCaptureTexture(manager(), TextureDescriptor::create(size, TexturePixelFormat::bgra8));
        t->setReleasePolicy(policy);
        Texture::write(std::as_bytes(std::span(pixels)), *t, std::nullopt, 0);
        made.insert(t->id());
        return t->handle();
    }

    // The pixels of a texture once the queued GPU work has run.
    std::vector<uint32_t> pixelsOf(const TextureHandle& handle) {
        canvas->flush();
        const auto t = manager().tryGetAndCapture(std::make_shared<TextureHandle>(handle), false);
        if (!t) {
            ADD_FAILURE() << "texture " << handle.id().text() << " cannot be loaded";
            return {};
        }
        std::vector<uint32_t> out(size_t(t->size().x * t->size().y));
        Texture::getPixelData(*t, std::nullopt, 0, std::as_writable_bytes(std::span(out)));
        manager().release(*t);
        return out;
    }
    // The owner's image as the GPU holds it.
    LayerImage imageOf(const SharedTexture::Owner& owner) {
        const auto texture = resources().sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
            const auto it = map.find(owner);
            return it == map.end() ? std::nullopt : std::optional(it->second);
        });
        if (!texture) return {};
        made.insert(texture->id());
        EXPECT_EQ(texture->texture.size(), texture->contentArea.size) << "the texture's size is its content area's";
        return {texture->contentArea, pixelsOf(texture->texture)};
    }
    LayerImage imageOf(const GUID& layer) { return imageOf(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, layer}); }
    std::optional<SharedTexture> textureOf(const PixelLayer& layer) const { return layer.getTexture(resources()); }

    // An image of the area whose pixel at p is colour(p).
    template <class F>
    static LayerImage filled(IntRect area, F colour) {
        LayerImage image{area, {}};
        for (int64_t y = 0; y < area.size.y; ++y)
            for (int64_t x = 0; x < area.size.x; ++x) image.pixels.push_back(colour(area.origin + Int2{x, y}));
        return image;
    }
    // Opaque pixels that differ from pixel to pixel and from seed to seed.
    static uint32_t paintColour(Int2 p, uint32_t seed) {
        const uint32_t h = uint32_t(p.x * 73856093) ^ uint32_t(p.y * 19349663) ^ (seed * 83492791u);
        return 0xFF000000u | (h & 0x00FFFFFFu) | 1u;
    }
    // A pixel layer on top of the drawing owning a texture of the area's pixels in the seed's
    // colours.
    std::shared_ptr<PixelLayer> painted(AnimationDrawing& d, const std::string& id, uint32_t seed, IntRect area) {
        auto layer = std::make_shared<PixelLayer>(GUID(id));
        d.add(*layer);
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        clip().markDrawingAsUpdated(d.id());
        resources().addSharedOwner(upload(filled(area, [seed](Int2 p) { return paintColour(p, seed); })),
                                   std::nullopt, layer->owner());
        return layer;
    }

    // What a painting tool does, in its own edit group: copy on write, save the old pixels of the
    // region it changes (the whole old area when told so), change the pixels, record the edit.
    // The region is painted with the seed's colours; the layer ends with newArea.
    struct Paint {
        IntRect region;
        IntRect newArea;
        uint32_t seed = 1;
        bool saveWholeOldLayer = false;
        bool zeroRegion = false;  // the record names the zero region (old content is the whole old area)
    };
    std::shared_ptr<PixelLayerTextureEditAction> paint(PixelLayer& layer, const Paint& p) {
        HistoryManager& h = history();
        h.beginEdits();
        h.setEditName("action.brush_stroke");
        copyOnWriteIfShared(ed(), std::make_shared<CopyOnWriteAction>(layer.id()), true);
        const LayerImage before = imageOf(layer.id());
        const IntRect saved = p.saveWholeOldLayer || p.zeroRegion ? before.area : p.region;
        std::optional<TextureHandle> old;
        if (hasPixels(saved)) old = texture(saved.size, before.crop(saved));
        LayerImage after = filled(p.newArea, [&](Int2 q) {
            return holds(p.region, q) ? paintColour(q, p.seed) : before.at(q);
        });
        install(layer, after);
        auto record = std::make_shared<PixelLayerTextureEditAction>("action.brush_stroke", layer, p.zeroRegion ? IntRect{} : p.region,
                                                                    before.area, p.newArea, old, saved);
        h.appendAction(record);
        h.endEdits();
        return record;
    }
    // The tool's write: into the layer's own texture when the area stays, else a new texture.
    void install(PixelLayer& layer, const LayerImage& image) {
        canvas->flush();
        const auto current = textureOf(layer);
        if (!hasPixels(image.area)) {
            resources().removeSharedOwner(layer.owner());
        } else if (current && current->contentArea == image.area) {
            const auto t = manager().tryGetAndCapture(std::make_shared<TextureHandle>(current->texture), false);
            Texture::write(std::as_bytes(std::span(image.pixels)), *t, std::nullopt, 0);
            t->setLastModifiedDate(Date::now());
            manager().release(*t);
        } else {
            resources().removeSharedOwner(layer.owner());
            resources().addSharedOwner(upload(image), std::nullopt, layer.owner());
        }
        layer.didModifySurface(Date::now(), &clip());
    }

    // Every texture the test saw or made is captured by nobody once the queue has run.
    void expectNoCaptureLeft() {
        canvas->flush();
        for (const GUID& id : made) {
            const std::optional<uint32_t> count = manager().captureCount(id);
            EXPECT_TRUE(!count || *count == 0) << "texture " << id.text() << " keeps " << *count << " captures";
        }
    }

    std::shared_ptr<AnimationDrawing> drawing;
    std::unordered_set<GUID> made;
};

}  // namespace pemlark::test
