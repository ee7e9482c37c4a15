// Brush thumbnails: a brush drawn along the library's thumbnail stroke into 500 × 160 pixels with
// the seed 0, kept while not older than the brush, else the stored PNG when not older than it,
// else drawn anew. A brush not to be had publishes nothing and drops the key.
#include "engine/core/BrushHandles.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager+Publish.hpp"
#include "platform/image/SharedImage.hpp"

namespace pemlark {

namespace {

// The brush of a key, captured, or none (nothing captured). Takes both map locks.
std::shared_ptr<Resource> holdBrush(ResourceManager& resources, const GUID& brushId) {
    return resources.tryGetAndCapture(ResourceHandlePtr(std::make_shared<BrushSettingsHandle>(brushId)), false);
}

// Reads and decodes the stored picture when it is not older than the brush; none otherwise.
struct LoadStoredBrushPicture {
    std::optional<std::filesystem::path> file;
    Date brushModified;
    ThumbnailImage operator()() const {
        if (!file) return nullptr;
        const std::optional<Date> stored = FileIO::lastModifiedDate(*file);
        if (!stored || *stored < brushModified) return nullptr;
        return thumbnailrender::loadImage(*file);
    }
};

struct DrawBrush {
    std::shared_ptr<ThumbnailEngine> engine;
    std::shared_ptr<Resource> brush;
    ThumbnailImage operator()() const {
        const std::shared_ptr<image::Image> drawn =
            engine->drawBrushThumbnail(brush, BrushThumbnail::size, ThumbnailManager::BRUSH_THUMBNAIL_SEED);
        return drawn ? image::SharedImage::make(*drawn) : nullptr;
    }
};

dispatch::MainTask refreshBrush(std::shared_ptr<ThumbnailManager> self, BrushThumbnailHandle key) {
    const auto refresh = thumbnailpublish::startRefresh(self, &ThumbnailManager::brushThumbnails, key);
    if (!refresh) co_return;
    const std::shared_ptr<ThumbnailEngine>& e = refresh->engine;
    const std::shared_ptr<ResourceManager>& resources = refresh->resources;
    const dispatch::MainTask acquiring = thumbnailpublish::acquireThumbnailForRefresh(refresh, key);
    co_await acquiring;
    const std::shared_ptr<BrushThumbnail> thumbnail = refresh->thumbnail;
    if (!thumbnail) co_return;
    OnUpdateState& state = refresh->state;

    const std::shared_ptr<Resource> brush = holdBrush(*resources, key.brushId);
    if (!brush) {
        // The brush went (deleted while still shown): nothing to show, the key is dropped.
        resources->release(*thumbnail);
        self->thumbnailIdBeingRefreshed.reset();
        co_return;
    }
    const Date brushModified = brush->lastModifiedDate();
    const auto finish = [&] {
        resources->release(*brush);
        refresh->finish();
    };
    if (thumbnail->image() && !(thumbnail->lastModifiedDate() < brushModified)) {
        finish();
        co_return;
    }
    state = OnUpdateState::refreshThumbnailRendered;
    if (!thumbnail->image()) {
        auto loading = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority,
                                              LoadStoredBrushPicture{e->brushThumbnailFile(key), brushModified});
        if (ThumbnailImage picture = co_await loading) {
            thumbnailpublish::storeReadPicture(*thumbnail, std::move(picture));
            finish();
            co_return;
        }
    }
    auto drawing = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority, DrawBrush{e, brush});
    if (ThumbnailImage picture = co_await drawing) thumbnailpublish::storeDrawnPicture(*thumbnail, std::move(picture));
    finish();
}

}  // namespace

dispatch::MainTask ThumbnailManager::updateBrushThumbnail(BrushThumbnailHandle key) {
    return refreshBrush(shared_from_this(), std::move(key));
}

}  // namespace pemlark
