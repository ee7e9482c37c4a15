// Named and symbol images: the bundle's icon table "Icons.json" gives each name a freedesktop
// icon name ("icon"), found in the current icon theme, and or an SVG of the bundle's "icons"
// folder ("file"), used when the theme has no such icon; "size" is a named image's natural size
// in points (16 when absent) and "padding" the empty margin in points around the picture within
// that size (0 when absent; SVGs only); "template": true makes a named image a template (shown in its
// tint), as symbol images always are. A theme's SVG is preferred while a rasteriser is installed; bitmaps
// are decoded at the size they have; SVGs are drawn at the image's scale and again for others.
#include "platform/ui/core/IconTheme.hpp"
#include "platform/ui/core/Image.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/json/Json.hpp"
#include "platform/system/Bundle.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

namespace pemlark::ui {
namespace {

struct IconRow {
    std::string icon;  // a freedesktop icon name
    std::string file;  // an SVG under the bundle's icons folder
    double size = 16;
    double padding = 0;
    bool isTemplate = false;
};

using IconTable = std::map<std::string, IconRow, std::less<>>;

std::optional<std::vector<std::byte>> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::vector<std::byte> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = std::byte(uint8_t(s[i]));
    return out;
}

IconTable readIconTable() {
    IconTable table;
    const auto path = Bundle::main().path("Icons", "json");
    if (!path) return table;
    const auto bytes = readFile(*path);
    auto parsed = json::parse(bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string());
    if (!parsed.ok() || !parsed->isObject()) {
        logWrite({"ui", "look"}, LogType::error, "Icons.json is not a JSON object; no named images");
        return table;
    }
    for (const auto& [name, value] : parsed->members()) {
        IconRow row;
        if (const json::Value* icon = value.find("icon"); icon && icon->isString()) row.icon = *icon->toString();
        if (const json::Value* file = value.find("file"); file && file->isString()) row.file = *file->toString();
        if (const json::Value* size = value.find("size"); size && size->isNumber()) {
            const auto points = size->toDouble();
            if (points.ok() && *points > 0 && std::isfinite(*points)) row.size = *points;
        }
        if (const json::Value* pad = value.find("padding"); pad && pad->isNumber()) {
            const auto points = pad->toDouble();
            if (points.ok() && *points >= 0 && std::isfinite(*points) && *points * 2 < row.size) row.padding = *points;
        }
        if (const json::Value* t = value.find("template"); t && t->isBool()) row.isTemplate = *t->toBool();
        if (row.icon.empty() && row.file.empty()) {
            logWrite({"ui", "look"}, LogType::error, "Icons.json: \"" + name + "\" names neither an icon nor a file");
            continue;
        }
        table.emplace(name, std::move(row));
    }
    return table;
}

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}
IconTable& iconTable() {
    static IconTable t = readIconTable();
    return t;
}

using CacheKey = std::tuple<std::string, double, double, bool, bool>;  // name, points, scale, symbol, vectors
std::map<CacheKey, std::shared_ptr<const Image>>& imageCache() {
    static std::map<CacheKey, std::shared_ptr<const Image>> c;
    return c;
}

bool isSvg(const std::filesystem::path& path) { return path.extension() == ".svg"; }

}  // namespace

class ImageCache {
public:
    static std::shared_ptr<const Image> symbol(const std::shared_ptr<const Image>& image) {
        if (!image) return nullptr;
        auto out = image->copy();
        out->mSymbol = true;
        return out;
    }

    // The pixels of a rasterised picture placed pad pixels in from every side of a clear image.
    static image::Image padded(image::Image picture, int64_t pad) {
        if (pad <= 0) return picture;
        image::Image out;
        out.width = picture.width + 2 * pad;
        out.height = picture.height + 2 * pad;
        out.pixels.assign(size_t(out.width * out.height * 4), std::byte{0});
        for (int64_t y = 0; y < picture.height; ++y)
            std::copy_n(picture.pixels.begin() + y * picture.width * 4, picture.width * 4,
                        out.pixels.begin() + ((y + pad) * out.width + pad) * 4);
        return out;
    }

    // The image of the file at the height in points (SVGs keep their aspect), at the scale; an
    // SVG is drawn padding points smaller on every side of that.
    static std::shared_ptr<const Image> load(const std::filesystem::path& path, double points, double scale,
                                             double padding = 0) {
        auto bytes = readFile(path);
        if (!bytes) return nullptr;
        if (!isSvg(path)) {
            auto decoded = image::decode(*bytes);
            if (!decoded.ok() || decoded->height <= 0) return nullptr;
            const double pixelScale = double(decoded->height) / points;
            return Image::make(std::move(*decoded), pixelScale);
        }
        const auto rasterizer = svgRasterizer();
        if (!rasterizer) return nullptr;
        const auto document = rasterizer->documentSize(*bytes);
        if (!document || !(document->width > 0) || !(document->height > 0)) return nullptr;
        const double inner = points - 2 * padding;
        const graphics::Size picture{inner * document->width / document->height, inner};
        const graphics::Size size{picture.width + 2 * padding, points};
        auto svg = std::make_shared<const std::vector<std::byte>>(std::move(*bytes));
        return Image::drawn(size, scale, [svg, picture, padding, rasterizer](double s) -> std::optional<image::Image> {
            auto pixels = rasterizer->rasterize(*svg, picture, s);
            if (!pixels.ok()) return std::nullopt;
            return padded(std::move(*pixels), int64_t(std::lround(padding * s)));
        });
    }

    static std::shared_ptr<const Image> find(std::string_view name, double points, double scale, bool symbol) {
        if (!(points > 0) || !std::isfinite(points)) return nullptr;
        scale = scale > 0 && std::isfinite(scale) ? scale : 1;
        std::lock_guard lock(tableMutex());
        const auto& table = iconTable();
        const auto row = table.find(name);
        if (row == table.end()) return nullptr;
        if (!symbol) points = row->second.size;
        const bool vectors = svgRasterizer() != nullptr;
        const CacheKey key{std::string(name), points, scale, symbol, vectors};
        auto& cache = imageCache();
        if (const auto hit = cache.find(key); hit != cache.end()) return hit->second;
        std::shared_ptr<const Image> image;
        if (!row->second.icon.empty()) {
            const int pixels = std::max(1, int(std::lround(points)));
            const int themeScale = std::max(1, int(std::ceil(scale - 1e-9)));
            const auto theme = IconTheme::current();
            // A vector where the theme has one and it can be drawn, else the nearest file.
            if (vectors)
                if (const auto file = theme->lookup(row->second.icon, pixels, themeScale, IconFiles::svgOnly))
                    image = load(*file, points, scale, row->second.padding);
            if (!image)
                if (const auto file = theme->lookup(row->second.icon, pixels, themeScale,
                                                    vectors ? IconFiles::any : IconFiles::bitmapsOnly))
                    image = load(*file, points, scale, row->second.padding);
        }
        if (!image && !row->second.file.empty())
            if (const auto file = Bundle::main().path(row->second.file, "", "icons"))
                image = load(*file, points, scale, row->second.padding);
        if (!image) return nullptr;  // not kept: a rasteriser or theme may come later
        if (symbol) image = ImageCache::symbol(image);
        else if (row->second.isTemplate) image = image->withRenderingMode(ImageRenderingMode::alwaysTemplate);
        auto kept = image->copy();
        kept->mKeepsScales = true;
        image = kept;
        cache.emplace(key, image);
        return image;
    }

    static void reload() {
        std::lock_guard lock(tableMutex());
        iconTable() = readIconTable();
        imageCache().clear();
    }
};

std::shared_ptr<const Image> Image::named(std::string_view name, double scale) {
    return ImageCache::find(name, 16, scale, false);
}

std::shared_ptr<const Image> Image::systemNamed(std::string_view name, double pointSize, double scale) {
    return ImageCache::find(name, pointSize, scale, true);
}

std::vector<std::string> namedImageNames() {
    std::lock_guard lock(tableMutex());
    std::vector<std::string> names;
    for (const auto& [name, row] : iconTable()) names.push_back(name);
    return names;
}

void reloadNamedImages() { ImageCache::reload(); }

}  // namespace pemlark::ui
