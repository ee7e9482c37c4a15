/*
 * Packs a collection with its brushes and textures into a ZIP archive, and takes such an archive
 * back into a library. write builds the folder tree in a staging folder and zips it once every
 * document and image is there. read copies, unpacks and checks the archive in a scratch folder,
 * then carries the result, a Checked, into the library's folders. Two scope guards clean up on
 * each way out: WrittenFiles takes back library files unless keep was called, and ScratchFolder
 * removes the working folder. The library value changes last, so it does not list the new
 * collection before its files are in place.
 */
#include "engine/brush/BrushPackage.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/image/Image.hpp"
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

// Serialises first and touches the disk second: a value that cannot be turned into bytes leaves
// url as it was. Both write and WrittenFiles go through here.
Status writeJson(const json::Value& value, const std::filesystem::path& url) {
    auto bytes = Serialization::toBytes(value);
    if (!bytes) return bytes.error();
    return FileIO::safeWrite(*bytes, url);
}

}  // namespace

// Gives two ids, or four with a dual brush, and keeps repeats: a brush whose four slots are A, B,
// A, C gives A, B, A, C. Dropping the repeats is left to the caller.
std::vector<GUID> texturesOf(const BrushSettingsContainer& brush) {
    const BrushSettings primary = brush.settingsValue();
    std::vector<GUID> textures{primary.shapeTexture, primary.grainTexture};
    if (const std::optional<BrushSettings> dual = brush.dualBrushSettingsValue()) {
        textures.push_back(dual->shapeTexture);
        textures.push_back(dual->grainTexture);
    }
    return textures;
}

// Each early return leaves the staging folder as far as it got, and the next call for the same
// collection clears it. The archive is made in the last step, so a failure before that never
// touches outputPath.
Status write(const Source& source, const std::filesystem::path& stagingRoot, const std::filesystem::path& outputPath) {
    if (!source.collection) return packageError("no collection");
    auto folderName = entryName(source.collection->id(), "collection");
    if (!folderName) return folderName.error();

    json::Value data = source.collection->toJson();
    std::vector<BrushSettingsHandle> brushes = source.collection->brushes().value();
    if (source.onlyBrush) {
        std::erase_if(brushes, [&](const BrushSettingsHandle& h) { return h.id() != *source.onlyBrush; });
        // The brush list in the document must shrink together with the brushes written below: read
        // looks up a document for each listed brush and refuses the whole package when one is
        // missing.
        json::Value kept = json::Value::array();
        for (const BrushSettingsHandle& h : brushes) kept.push(h.toJson());
        data.set("brushes", std::move(kept));
    }

    const std::filesystem::path staging = stagingRoot / *folderName;
    // The whole folder is zipped at the end, so a brush or texture left from an earlier run would
    // end up in the new package.
    if (FileIO::fileExists(staging) && !FileIO::deleteDirectory(staging))
        return packageError("cannot clear " + staging.string());
    if (!FileIO::createDirectory(staging / "Brushes/") || !FileIO::createDirectory(staging / "Textures/"))
        return packageError("cannot create " + staging.string());
    PEMLARK_TRY(writeJson(data, staging / "data"));

    // The textures already staged, across all brushes. With brush 1 using A and B and brush 2
    // using B and C, the result is A, B, C, and B is looked up and copied once.
    std::vector<GUID> packaged;
    json::Value entries = json::Value::array();
    for (const BrushSettingsHandle& handle : brushes) {
        auto brushName = entryName(handle.id(), "brush");
        if (!brushName) return brushName.error();
        // An empty std::function throws when called, so a Source without this callback is turned
        // into a null brush and ends in the error below. The texture callback is handled the same
        // way.
        const std::shared_ptr<const BrushSettingsContainer> brush = source.brush ? source.brush(handle) : nullptr;
        if (!brush) return packageError("brush " + handle.id().text() + " is unavailable");
        PEMLARK_TRY(writeJson(brush->toJson(), staging / "Brushes" / *brushName));
        for (const GUID& texture : texturesOf(*brush)) {
            if (std::find(packaged.begin(), packaged.end(), texture) != packaged.end()) continue;
            auto textureName = entryName(texture, "texture");
            if (!textureName) return textureName.error();
            const std::optional<BrushTexture> entry = source.texture ? source.texture(texture) : std::nullopt;
            if (!entry) return packageError("texture " + texture.text() + " is not in the library");
            // The library's image ends in .png but the packaged one is named by the bare id.
            // checkPackage looks for that bare name, and read puts the extension back when it
            // copies the image into the library.
            if (!FileIO::copy(source.texturesDir / (*textureName + ".png"), staging / "Textures" / *textureName))
                return packageError("cannot copy the image of texture " + texture.text());
            // Recorded after the copy has succeeded, so packaged and entries stay in step and each
            // listed texture has its image in the staging folder.
            packaged.push_back(texture);
            entries.push(entry->toJson());
        }
    }

    json::Value library = json::Value::object();
    library.set("v", json::Value(1));
    library.set("collections", json::Value::array());
    library.set("textures", std::move(entries));
    PEMLARK_TRY(writeJson(library, staging / "lib"));

    if (const Status packed = Zip::zip(staging, outputPath, true, nullptr); !packed)
        return packageError("cannot write " + outputPath.string() + " (" + packed.error().message + ")");
    return {};
}

}  // namespace pemlark::BrushPackage

// ---- reading -------------------------------------------------------------------------------

namespace pemlark::BrushPackage {
namespace {

// A package holds a collection's documents and its textures: far fewer entries and bytes than
// these.
constexpr uint64_t MAX_PACKAGE_ENTRIES = 100'000;
// 4 GiB, which is 2^32 and needs 33 bits: the shift has to be done in 64 bits, since a 32-bit int
// would overflow.
constexpr uint64_t MAX_PACKAGE_BYTES = uint64_t(4) << 30;

// symlink_status looks at the entry itself, so a symbolic link is refused even when it leads to a
// regular file. With the error code passed in, a missing or unreadable path gives false instead of
// an exception.
bool isRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}
// As with isRegularFile, a link to a folder does not count, so the checks do not go through a
// linked folder to files outside the unpacked package.
bool isFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::directory;
}

// The document in a regular file of the folder named by the id; none for an id that is no plain
// name, a missing file or bytes that are no JSON.
std::optional<json::Value> documentIn(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path file = folder / name;
    if (!isRegularFile(file)) return std::nullopt;
    const std::optional<std::vector<std::byte>> bytes = FileIO::readFile(file);
    if (!bytes) return std::nullopt;
    auto document = Serialization::parseJson(*bytes);
    if (!document) return std::nullopt;
    return std::move(*document);
}

// The texture image is an image of the listed size.
bool imageFits(const std::filesystem::path& file, const Resolution& resolution) {
    if (!isRegularFile(file)) return false;
    const std::optional<std::vector<std::byte>> bytes = FileIO::readFile(file);
    if (!bytes) return false;
    const auto info = image::readInfo(*bytes);
    // The reported size is compared before decoding, so an image that does not match its library
    // entry is refused without the cost of a decode.
    if (!info || info->width != resolution.width || info->height != resolution.height) return false;
    // The decode shows that the pixel data can be read too, not just the reported size, and the
    // decoded size has to agree as well.
    const auto decoded = image::decode(*bytes);
    return decoded && decoded->width == resolution.width && decoded->height == resolution.height;
}

// What checkPackage hands to read. The brushes stand in the collection's order. The textures'
// images are still files under folder, so this can be used only while the scratch folder exists.
struct Checked {
    std::shared_ptr<BrushCollection> collection;
    std::vector<std::shared_ptr<BrushSettingsContainer>> brushes;
    std::vector<BrushTexture> textures;
    std::filesystem::path folder;
};

// Every document, image and id of the unpacked package; none when any does not fit.
std::optional<Checked> checkPackage(const std::filesystem::path& unpacked) {
    const std::vector<std::filesystem::path> entries = FileIO::getURLs(unpacked);
    // Exactly one entry is accepted, so a second file or folder beside the package folder makes
    // the package unfit.
    if (entries.size() != 1 || !isFolder(entries.front()) || entries.front().filename().empty()) return std::nullopt;
    Checked checked;
    checked.folder = entries.front();
    const std::filesystem::path brushesFolder = checked.folder / "Brushes";
    const std::filesystem::path texturesFolder = checked.folder / "Textures";
    if (!isFolder(brushesFolder) || !isFolder(texturesFolder)) return std::nullopt;

    const std::optional<json::Value> lib = documentIn(checked.folder, "lib");
    const std::optional<json::Value> data = documentIn(checked.folder, "data");
    if (!lib || !data) return std::nullopt;
    auto library = BrushLibrary::fromJson(*lib);
    auto collection = BrushCollection::fromJson(*data);
    // The collection's own id is checked although the folder may have any name, because read later
    // joins that id to the collections folder.
    if (!library || !collection || !FileIO::fileNameForId((*collection)->id().text())) return std::nullopt;
    checked.collection = std::move(*collection);

    for (const BrushTexture& texture : library->textures) {
        const auto name = FileIO::fileNameForId(texture.id.text());
        // Joining the name waits until fileNameForId has accepted the id. One texture that does
        // not fit refuses the whole package rather than being left out.
        if (!name || !imageFits(texturesFolder / *name, texture.resolution)) return std::nullopt;
        checked.textures.push_back(texture);
    }
    for (const BrushSettingsHandle& handle : checked.collection->brushes().value()) {
        const auto name = FileIO::fileNameForId(handle.id().text());
        if (!name) return std::nullopt;
        const std::optional<json::Value> document = documentIn(brushesFolder, *name);
        if (!document) return std::nullopt;
        auto brush = BrushSettingsContainer::fromJson(*document);
        // The document was found by the handle's id, but read names the library files by the id
        // inside the document, so that one has to be a plain file name too.
        if (!brush || !FileIO::fileNameForId((*brush)->id().text())) return std::nullopt;
        checked.brushes.push_back(std::move(*brush));
    }
    return checked;
}

// Files written so far, taken back on a failure.
class WrittenFiles {
public:
    // Goes from the newest file to the oldest. A destructor cannot return an error, so a failed
    // delete is printed and the remaining files are still tried.
    ~WrittenFiles() {
        if (mKeep) return;
        for (auto file = mFiles.rbegin(); file != mFiles.rend(); ++file) FileIO::printIfFailed(FileIO::deleteFile(*file));
    }
    Status write(const json::Value& document, const std::filesystem::path& file) {
        PEMLARK_TRY(writeJson(document, file));
        // Recorded after the write has succeeded. The destructor therefore deletes files that this
        // object wrote, not one that stood at a path where a write failed.
        mFiles.push_back(file);
        return {};
    }
    // Makes the target's parent folders first. Those folders are not recorded, so taking back
    // removes the files and leaves the folders.
    Status copy(const std::filesystem::path& from, const std::filesystem::path& to) {
        PEMLARK_TRY(FileIO::createAllIntermediateDirectories(to));
        PEMLARK_TRY(FileIO::copy(from, to));
        mFiles.push_back(to);
        return {};
    }
    void keep() { mKeep = true; }

private:
    std::vector<std::filesystem::path> mFiles;
    bool mKeep = false;
};

// Owns the folder at path and deletes it with its contents at the end of the scope. In read it is
// declared before the folder is made and before WrittenFiles, so it also runs when a later step
// fails, and it runs last.
struct ScratchFolder {
    std::filesystem::path path;
    ~ScratchFolder() { (void)FileIO::deleteDirectory(path); }
};

}  // namespace

Folders Folders::ofLibrary() {
    // The order has to match the fields of Folders: brushes, collections, textures, reset,
    // scratch. All five are paths, so a swapped pair would still compile.
    return {BrushManager::brushesDir(), BrushManager::collectionsDir(), BrushManager::texturesDir(),
            BrushManager::resetDir(), BrushManager::tempImportDir()};
}

Result<GUID> read(const std::filesystem::path& file, Atomic<BrushLibrary>& library,
                  const std::function<bool(const GUID&)>& collectionInUse, const Folders& folders, Progress* progress) {
    const auto readFailed = [&](const std::string& why) {
        return Error::io("the brush package " + file.string() + " cannot be read: " + why);
    };
    // A write into the library, or of the unpacked copy, that failed: the disk's refusal says
    // which folder is full or cannot be written.
    const auto writeFailed = [&](const std::filesystem::path& path, const Error& cause) {
        return writeFailure(ErrorCode::writeFailed,
                            "the brush package " + file.string() + ": cannot write " + path.string() + ": " + cause.message,
                            cause, path.parent_path(), localized("import.failed.file.brushes"));
    };
    std::string name = file.filename().string();
    // A path that ends in a separator has an empty file name. Joined as it is, it would name the
    // scratch folder itself instead of a file in it.
    if (name.empty()) name = "unnamed_collection.fmbrushes";
    // A folder of this read's own: two reads at once never empty each other's.
    const ScratchFolder scratch{folders.scratch / GUID().text()};
    // The empty component makes the path end in a separator, so that parent_path in writeFailed
    // gives the scratch folder: "s/1/" gives "s/1", while "s/1" would give "s". The unpack failure
    // below does the same.
    if (Status made = FileIO::createDirectory(scratch.path); !made) return writeFailed(scratch.path / "", made.error());
    const std::filesystem::path archive = scratch.path / name;
    if (Status copied = FileIO::copy(file, archive); !copied) {
        // A copy can fail at either end. A refused write is reported against the scratch folder,
        // anything else as a package that cannot be read.
        if (isRefusedWrite(copied.error())) return writeFailed(archive, copied.error());
        return readFailed("cannot copy it to " + archive.string() + ": " + copied.error().message);
    }
    const std::filesystem::path unpacked = scratch.path / "package";
    if (const Status unpackedAll = Zip::unzip(archive, unpacked, progress,
                                              {.maxBytes = MAX_PACKAGE_BYTES, .maxEntries = MAX_PACKAGE_ENTRIES});
        !unpackedAll)
    {
        // The codes are sorted from the special to the general: cancelled, past a limit, a refused
        // write, and whatever is left counts as an unreadable package. The last return would
        // otherwise hide the cause the user can act on.
        const ErrorCode code = unpackedAll.error().code;
        if (code == ErrorCode::cancelled) return Error::cancelled("the brush package's unpack was cancelled");
        if (code == ErrorCode::tooManyEntries || code == ErrorCode::beyondSizeLimit)
            return Error::pastLimit("the brush package " + file.string() + " holds more than a package may: " +
                                        unpackedAll.error().message,
                                    formatted(formatted(localized("alert.error.failed_import.brush_package_too_large"),
                                                        countText(int64_t(MAX_PACKAGE_ENTRIES))),
                                              byteCountText(MAX_PACKAGE_BYTES)));
        if (isRefusedWrite(unpackedAll.error())) return writeFailed(unpacked / "", unpackedAll.error());
        return readFailed(unpackedAll.error().message);
    }
    (void)FileIO::deleteFile(archive);
    std::optional<Checked> package = checkPackage(unpacked);
    if (!package)
        return Error(ErrorCode::unsupportedFileType, file.string() + " is not a brush package of this program");

    // Nothing has been written up to here.
    const BrushLibrary current = library.value();
    GUID collectionId = package->collection->id();
    // A file in the collections folder counts even when the library does not list it, since
    // writing under the same id would replace it. collectionInUse may be empty and is then passed
    // over.
    const bool taken =
        std::any_of(current.collections.begin(), current.collections.end(),
                    [&](const BrushCollectionHandle& h) { return h.id() == collectionId; }) ||
        (collectionInUse && collectionInUse(collectionId)) ||
        FileIO::fileExists(folders.collections / collectionId.text());
    if (taken) collectionId = GUID();

    WrittenFiles written;
    std::vector<BrushSettingsHandle> brushes;
    // The pointer is taken by value, so replacing it with a copy below leaves package->brushes
    // unchanged.
    for (std::shared_ptr<BrushSettingsContainer> brush : package->brushes) {
        // Covers a clash with the library and one within the package. If two packaged brushes
        // share the id X and the library has no X, the first keeps X and the second gets a fresh
        // id.
        if (FileIO::fileExists(folders.brushes / brush->id().text()) ||
            std::find(brushes.begin(), brushes.end(), brush->handle()) != brushes.end()) {
            const BrushSettings settings = brush->settingsValue();
            auto copy = std::make_shared<BrushSettingsContainer>(GUID(), settings.shapeTexture, settings.grainTexture);
            copy->settings()->set(settings);
            // The dual brush is held apart from the primary settings and has to be carried over by
            // itself, or the copy would lose it.
            copy->dualBrushSettings()->set(brush->dualBrushSettingsValue());
            brush = std::move(copy);
        }
        const json::Value document = brush->toJson();
        // Both files get the same document under the brush's final id. If the second write fails,
        // the first file is taken back with the rest.
        for (const std::filesystem::path& target : {folders.brushes / brush->id().text(), folders.reset / brush->id().text()})
            if (Status wrote = written.write(document, target); !wrote) return writeFailed(target, wrote.error());
        brushes.push_back(brush->handle());
    }
    // Built anew instead of writing the packaged document, because the collection's id and any of
    // the brush ids may have changed. The name and the order of the brushes stay.
    BrushCollection collection(collectionId, package->collection->name().value(), brushes);
    if (Status wrote = written.write(collection.toJson(), folders.collections / collectionId.text()); !wrote)
        return writeFailed(folders.collections / collectionId.text(), wrote.error());

    std::vector<BrushTexture> added;
    for (const BrushTexture& texture : package->textures) {
        const std::filesystem::path target = folders.textures / (texture.id.text() + ".png");
        // Textures keep their ids, unlike brushes and collections, because the brush documents
        // refer to them by id. An image already in the library's folder is therefore used as it is
        // and not overwritten.
        if (FileIO::fileExists(target) ||
            std::any_of(added.begin(), added.end(), [&](const BrushTexture& t) { return t.id == texture.id; }))
            continue;
        if (Status copied = written.copy(package->folder / "Textures" / texture.id.text(), target); !copied)
            return writeFailed(target, copied.error());
        added.push_back(texture);
    }

    // Has to come before the library lists the files: from here on they belong to the library, and
    // the destructor of written must leave them alone. Each earlier return takes them back.
    written.keep();
    // Adds to the value handed in, not to the earlier snapshot current, so changes made to the
    // library during the import are kept. The collection and its textures appear in one update.
    library.update([&](BrushLibrary& value) {
        value.collections.push_back(BrushCollectionHandle(collectionId));
        value.textures.insert(value.textures.end(), added.begin(), added.end());
    });
    return collectionId;
}

}  // namespace pemlark::BrushPackage
