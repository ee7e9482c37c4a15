// Brush texture thumbnails: a brush texture's red channel as the alpha of a picture fitted into
// 512 × 512, read from its stored PNG when there is one (whatever its age), else drawn from the
// texture image. A picture once had is never redrawn.
#include "engine/core/FileIO.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/support/Swizzle.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager+Publish.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"
#include "platform/graphics/BitmapContext.hpp"

#include <cmath>

namespace pemlark {

ThumbnailImage ThumbnailManager::renderBrushTextureThumbnailImage(const std::filesystem::path& textureFile) {
    const ThumbnailImage texture = thumbnailrender::loadImage(textureFile);
    if (!texture) return nullptr;
    const Float2 fitted = MathUtils::sizeThatFits(Float2(float(texture->width()), float(texture->height())),
                                                  Float2(float(BrushTextureThumbnail::maxSize.x),
                                                         float(BrushTextureThumbnail::maxSize.y)));
    const int64_t w = int64_t(std::trunc(fitted.x)), h = int64_t(std::trunc(fitted.y));
    if (w < 1 || h < 1) return nullptr;
    Result<std::unique_ptr<graphics::BitmapContext>> bitmap = graphics::BitmapContext::make(w, h);
    if (!bitmap) return nullptr;
    graphics::BitmapContext& context = *bitmap.value();
    // The decoded picture is upright already.
    context.drawImage(texture->pixels(), graphics::Rect{{0, 0}, {double(w), double(h)}});
    image::Image out;
    out.width = w;
    out.height = h;
    const std::byte* drawn = context.pixels();
    const int64_t rowBytes = context.bytesPerRow();
    out.pixels.resize(size_t(w * h * 4));
    for (int64_t y = 0; y < h; ++y)
        std::copy_n(drawn + y * rowBytes, size_t(w * 4), out.pixels.data() + y * w * 4);
    // The bitmap's byte order is BGRA: red is the third byte; in RGBA order it leads, which is
    // what greyToAlpha copies into alpha.
    auto* px = reinterpret_cast<uint8_t*>(out.pixels.data());
    for (int64_t i = 0; i < w * h; ++i) std::swap(px[i * 4], px[i * 4 + 2]);
    greyToAlpha(px, int32_t(w * h));
    for (int64_t i = 0; i < w * h; ++i) std::swap(px[i * 4], px[i * 4 + 2]);
    return image::SharedImage::make(std::move(out));
}

namespace {

struct DrawBrushTexture {
    std::filesystem::path file;
    ThumbnailImage operator()() const { return ThumbnailManager::renderBrushTextureThumbnailImage(file); }
};

// The file of a brush texture's id in dir; none for an id that is not one plain name.
std::optional<std::filesystem::path> brushFile(const std::filesystem::path& dir, const GUID& id) {
    Result<std::string> name = FileIO::fileNameForId(id.text());
    if (!name) return std::nullopt;
    return dir / (name.value() + ".png");
}

dispatch::MainTask refreshBrushTexture(std::shared_ptr<ThumbnailManager> self, BrushTextureThumbnailHandle key) {
    const auto refresh = thumbnailpublish::startRefresh(self, &ThumbnailManager::brushTextureThumbnails, key);
    if (!refresh) co_return;
    const std::shared_ptr<ThumbnailEngine>& e = refresh->engine;
    const dispatch::MainTask acquiring = thumbnailpublish::acquireThumbnailForRefresh(refresh, key);
    co_await acquiring;
    const std::shared_ptr<BrushTextureThumbnail> thumbnail = refresh->thumbnail;
    if (!thumbnail) co_return;
    OnUpdateState& state = refresh->state;
    if (thumbnail->image()) {
        refresh->finish();
        co_return;
    }
    state = OnUpdateState::refreshThumbnailRendered;
    if (const auto stored = brushFile(e->brushTextureThumbnailsDir(), key.brushTextureId)) {
        auto loading = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority, thumbnailrender::LoadImage{*stored});
        if (ThumbnailImage picture = co_await loading) {
            thumbnailpublish::storeReadPicture(*thumbnail, std::move(picture));
            refresh->finish();
            co_return;
        }
    }
    if (const auto texture = brushFile(e->brushTexturesDir(), key.brushTextureId)) {
        auto drawing = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority, DrawBrushTexture{*texture});
        if (ThumbnailImage picture = co_await drawing) thumbnailpublish::storeDrawnPicture(*thumbnail, std::move(picture));
    }
    refresh->finish();
}

}  // namespace

dispatch::MainTask ThumbnailManager::updateBrushTextureThumbnail(BrushTextureThumbnailHandle key) {
    return refreshBrushTexture(shared_from_this(), std::move(key));
}

}  // namespace pemlark
