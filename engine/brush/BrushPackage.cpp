#include "engine/brush/BrushPackage.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/json/Json.hpp"

#include <algorithm>

namespace pemlark::BrushPackage {
namespace {

Error packageError(std::string message) { return Error::general("brush package: " + std::move(message)); }

// The id as a file name; an id that would leave its folder is refused, never joined.
Result<std::string> entryName(const GUID& id, std::string_view what) {
    auto name = FileIO::fileNameForId(id.text());
    if (!name) return packageError(std::string(what) + " id \"" + id.text() + "\" is not a plain file name");
    return name;
}

Status writeJson(const json::Value& value, const std::filesystem::path& url) {
    auto bytes = Serialization::toBytes(value);
    if (!bytes) return bytes.error();
    return FileIO::safeWrite(*bytes, url);
}

}  // namespace

std::vector<GUID> texturesOf(const BrushSettingsContainer& brush) {
    const BrushSettings primary = brush.settingsValue();
    std::vector<GUID> textures{primary.shapeTexture, primary.grainTexture};
    if (const std::optional<BrushSettings> dual = brush.dualBrushSettingsValue()) {
        textures.push_back(dual->shapeTexture);
        textures.push_back(dual->grainTexture);
    }
    return textures;
}

Status write(const Source& source, const std::filesystem::path& stagingRoot, const std::filesystem::path& outputPath) {
    if (!source.collection) return packageError("no collection");
    auto folderName = entryName(source.collection->id(), "collection");
    if (!folderName) return folderName.error();

    json::Value data = source.collection->toJson();
    std::vector<BrushSettingsHandle> brushes = source.collection->brushes().value();
    if (source.onlyBrush) {
        std::erase_if(brushes, [&](const BrushSettingsHandle& h) { return h.id() != *source.onlyBrush; });
        json::Value kept = json::Value::array();
        for (const BrushSettingsHandle& h : brushes) kept.push(h.toJson());
        data.set("brushes", std::move(kept));
    }

    const std::filesystem::path staging = stagingRoot / *folderName;
    if (FileIO::fileExists(staging) && !FileIO::deleteDirectory(staging))
        return packageError("cannot clear " + staging.string());
    if (!FileIO::createDirectory(staging / "Brushes/") || !FileIO::createDirectory(staging / "Textures/"))
        return packageError("cannot create " + staging.string());
    PEMLARK_TRY(writeJson(data, staging / "data"));

    std::vector<GUID> packaged;
    json::Value entries = json::Value::array();
    for (const BrushSettingsHandle& handle : brushes) {
        auto brushName = entryName(handle.id(), "brush");
        if (!brushName) return brushName.error();
        const std::shared_ptr<const BrushSettingsContainer> brush = source.brush ? source.brush(handle) : nullptr;
        if (!brush) return packageError("brush " + handle.id().text() + " is unavailable");
        PEMLARK_TRY(writeJson(brush->toJson(), staging / "Brushes" / *brushName));
        for (const GUID& texture : texturesOf(*brush)) {
            if (std::find(packaged.begin(), packaged.end(), texture) != packaged.end()) continue;
            auto textureName = entryName(texture, "texture");
            if (!textureName) return textureName.error();
            const std::optional<BrushTexture> entry = source.texture ? source.texture(texture) : std::nullopt;
            if (!entry) return packageError("texture " + texture.text() + " is not in the library");
            if (!FileIO::copy(source.texturesDir / (*textureName + ".png"), staging / "Textures" / *textureName))
                return packageError("cannot copy the image of texture " + texture.text());
            packaged.push_back(texture);
            entries.push(entry->toJson());
        }
    }

    json::Value library = json::Value::object();
    library.set("v", json::Value(1));
    library.set("collections", json::Value::array());
    library.set("textures", std::move(entries));
    PEMLARK_TRY(writeJson(library, staging / "lib"));

    if (const std::optional<Zip::ZipError> failed = Zip::zip(staging, outputPath, true, nullptr))
        return packageError("cannot write " + outputPath.string() + " (" + std::string(Zip::toString(*failed)) + ")");
    return {};
}

}  // namespace pemlark::BrushPackage
