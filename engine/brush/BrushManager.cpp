// BrushManager: the folders of the brush library, the library file and the resolution of the
// files of brush resources.
#include "engine/brush/BrushManager.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager+Private.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Json.hpp"
#include "platform/system/Bundle.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Adds the closing separator when it is lacking: "/a" becomes "/a/", while "/a/" has no file name
// part and stays as it is. An empty path stays empty.
std::filesystem::path asFolder(std::filesystem::path path) {
    if (path.has_filename()) path /= "";
    return path;
}

const std::filesystem::path& bundleBrushesDir() {
    // Appending "" is what leaves the separator at the end. The folder functions below use the
    // same form, each keeping its path in a local static, so one may build on another whatever is
    // called first.
    static const std::filesystem::path dir = asFolder(Bundle::main().resourcePath()) / "Brushes" / "";
    return dir;
}

}  // namespace

namespace brushstore {

// Gives a path whether or not a file lies there. Id "x" with extension "png" gives dir/x.png; the
// extension comes without its dot.
std::optional<std::filesystem::path> fileFor(const std::filesystem::path& dir, const GUID& id,
                                             std::string_view extension) {
    // The check comes before the join because an absolute name would replace dir altogether, and
    // one with ".." would lead out of it.
    auto name = FileIO::fileNameForId(id.text());
    if (!name) return std::nullopt;
    if (!extension.empty()) {
        name->push_back('.');
        name->append(extension);
    }
    return dir / *name;
}

// The damaged file itself stays where it is; a caller that goes on to overwrite it must call this
// first. The damage is logged before the copy is tried, so a failed copy does not hide it.
void keepDamagedCopy(const std::filesystem::path& file, std::string_view kind, std::string_view reason) {
    Logger::shared().error("Brush library: " + file.string() + " is damaged (" + std::string(reason) +
                           "); a copy is kept in " + BrushManager::damagedDir().string());
    // The kind is a folder of its own, so a brush and a collection with the same file name do not
    // replace each other's copies.
    const std::filesystem::path copy = BrushManager::damagedDir() / kind / file.filename();
    (void)FileIO::createDirectory(copy.parent_path());
    if (Status kept = FileIO::safeCopyAndReplace(file, copy); !kept)
        Logger::shared().error("Failed to keep a copy of " + file.string() + ": " + kept.error().message);
}

BrushLibrary defaultLibrary() {
    auto bytes = FileIO::readFile(BrushManager::defaultLibraryFile());
    if (!bytes) fatalError("Failed to load file! " + BrushManager::defaultLibraryFile().string());
    auto library = BrushLibrary::decode(*bytes);
    // Two levels are tested: decoding can fail, or succeed with a null library. The error is read
    // only in the first case, as a successful result holds none.
    if (!library || !*library)
        fatalError("BrushManager: the built-in library file cannot be decoded: " +
                   (library ? std::string("null") : library.error().message));
    return std::move(**library);
}

// A missing file, bad JSON and a document that is no collection all give null; a caller that must
// tell them apart has to look at the file itself.
std::shared_ptr<BrushCollection> readCollection(const std::filesystem::path& file) {
    auto document = Serialization::readJsonFile(file);
    if (!document) return nullptr;
    auto collection = BrushCollection::fromJson(*document);
    if (!collection) return nullptr;
    return std::move(*collection);
}

// Expects the library to hold its default entries already, since only what is unlisted at this
// point is added, at the end.
void appendCollectionsOnDisk(BrushLibrary& library) {
    for (const std::filesystem::path& file : FileIO::getURLs(BrushManager::collectionsDir())) {
        const std::string name = file.filename().string();
        // Temporaries of writers and anything that is no plain file are no collections.
        if (name.empty() || name[0] == '.' || !FileIO::fileNameForId(name) || !std::filesystem::is_regular_file(file))
            continue;
        // The reverse of fileFor(): the file name is taken as the id, so the handle resolves to
        // this same file later.
        const BrushCollectionHandle handle{GUID(name)};
        // A listed collection is skipped before its file is read, so a damaged one among them is
        // not copied here.
        if (std::find(library.collections.begin(), library.collections.end(), handle) != library.collections.end())
            continue;
        // The user's collection is listed whatever its state: a damaged one is kept in Damaged
        // first and loads as damaged; one filed under another id takes its file's.
        if (!readCollection(file)) keepDamagedCopy(file, "Collections", "not a readable collection document");
        library.collections.push_back(handle);
    }
}

}  // namespace brushstore

const std::filesystem::path& BrushManager::rootBrushesDir() {
    static const std::filesystem::path dir = asFolder(FileIO::documentsDir()) / "Brushes" / "";
    return dir;
}

const std::filesystem::path& BrushManager::collectionsDir() {
    static const std::filesystem::path dir = rootBrushesDir() / "Collections" / "";
    return dir;
}

const std::filesystem::path& BrushManager::brushesDir() {
    static const std::filesystem::path dir = rootBrushesDir() / "Brushes" / "";
    return dir;
}

const std::filesystem::path& BrushManager::libraryDir() {
    static const std::filesystem::path dir = rootBrushesDir() / "Library" / "";
    return dir;
}

const std::filesystem::path& BrushManager::libraryFile() {
    static const std::filesystem::path file = libraryDir() / "brushLibrary";
    return file;
}

const std::filesystem::path& BrushManager::texturesDir() {
    static const std::filesystem::path dir = rootBrushesDir() / "Textures" / "";
    return dir;
}

const std::filesystem::path& BrushManager::damagedDir() {
    static const std::filesystem::path dir = rootBrushesDir() / "Damaged" / "";
    return dir;
}

// Without the existence test, a brush that has no file in the user's folder would be logged as
// damaged and a copy of nothing attempted.
void BrushManager::keepDamagedBrushFile(const GUID& brushId, std::string_view reason) {
    const std::optional<std::filesystem::path> file = brushstore::fileFor(brushesDir(), brushId);
    if (file && FileIO::fileExists(*file)) brushstore::keepDamagedCopy(*file, "Brushes", reason);
}

// Lies outside rootBrushesDir(), so the reset copies, filed by brush id too, stay apart from the
// brush documents.
const std::filesystem::path& BrushManager::resetDir() {
    static const std::filesystem::path dir = asFolder(FileIO::appSupportDir()) / "Brushes" / "Reset" / "";
    return dir;
}

const std::filesystem::path& BrushManager::updatedBrushesMetaFile() {
    static const std::filesystem::path file = resetDir() / std::string(UPDATED_BRUSHES_META_FILE_NAME);
    return file;
}

const std::filesystem::path& BrushManager::brushCacheDir() {
    static const std::filesystem::path dir = asFolder(FileIO::cachesDir()) / "Brushes" / "";
    return dir;
}

const std::filesystem::path& BrushManager::brushThumbnailsDir() {
    static const std::filesystem::path dir = brushCacheDir() / "BrushThumbnails" / "";
    return dir;
}

const std::filesystem::path& BrushManager::brushTextureThumbnailsDir() {
    static const std::filesystem::path dir = brushCacheDir() / "BrushTextureThumbnails" / "";
    return dir;
}

const std::filesystem::path& BrushManager::tempImportDir() {
    static const std::filesystem::path dir = asFolder(FileIO::workDir()) / "BrushImport" / "";
    return dir;
}

const std::filesystem::path& BrushManager::defaultLibraryFile() {
    static const std::filesystem::path file = bundleBrushesDir() / "brushLibrary";
    return file;
}

const std::filesystem::path& BrushManager::defaultBrushesDir() {
    static const std::filesystem::path dir = bundleBrushesDir() / "Brushes" / "";
    return dir;
}

const std::filesystem::path& BrushManager::defaultCollectionsDir() {
    static const std::filesystem::path dir = bundleBrushesDir() / "Collections" / "";
    return dir;
}

const std::filesystem::path& BrushManager::defaultTexturesDir() {
    static const std::filesystem::path dir = bundleBrushesDir() / "Textures" / "";
    return dir;
}

const BrushCollectionHandle& BrushManager::fallbackBrushCollection() {
    static const BrushCollectionHandle handle{GUID("pemlark.brushes.painting")};
    return handle;
}

const BrushSettingsHandle& BrushManager::fallbackBrush() {
    static const BrushSettingsHandle handle{GUID("pemlark.brush.basic_round")};
    return handle;
}

// The check reads the member because the parameter is null once it has been moved from. The other
// methods use the pointer without testing it again.
BrushManager::BrushManager(std::shared_ptr<SharedLibrary> sharedLibrary) : mSharedLibrary(std::move(sharedLibrary)) {
    precondition(mSharedLibrary != nullptr, "BrushManager: made without its shared library");
}

// Changes made to the returned library do not reach the shared one.
BrushLibrary BrushManager::brushLibrary() const { return mSharedLibrary->brushLibrary.value(); }

// Publishes a library on each path that returns and writes no library file itself. The damaged
// file is copied before the defaults are set, because the next save() replaces it.
void BrushManager::load() {
    if (std::optional<std::vector<std::byte>> bytes = FileIO::readFile(libraryFile())) {
        auto decoded = BrushLibrary::decode(*bytes);
        // The outer test is for a decoding error, the inner one for a file that holds null.
        if (decoded && *decoded) {
            mSharedLibrary->brushLibrary.set(std::move(**decoded));
            return;
        }
        // A library that decodes to nothing is as damaged as one that does not decode.
        brushstore::keepDamagedCopy(libraryFile(), "Library", decoded ? "no library in the file" : decoded.error().message);
    } else if (FileIO::fileExists(libraryFile())) {
        // Reading gave no bytes though the file exists, so this is damage. A file that is simply
        // missing, as on a first launch, skips this branch and goes to the defaults without a log
        // entry.
        brushstore::keepDamagedCopy(libraryFile(), "Library", "the file cannot be read");
    }
    BrushLibrary library = brushstore::defaultLibrary();
    // Works on the local library, after the defaults and before set(), so observers of the shared
    // value get the complete list in one step rather than the defaults first.
    brushstore::appendCollectionsOnDisk(library);
    mSharedLibrary->brushLibrary.set(std::move(library));
}

// The whole library is encoded in memory before the file is touched, so an encoding error leaves
// the old file as it was.
Status BrushManager::save() {
    auto bytes = Serialization::toBytes(mSharedLibrary->brushLibrary.value().toJson());
    if (!bytes) return Error(bytes.error().code, "Failed to encode the brush library: " + bytes.error().message);
    return FileIO::safeWrite(*bytes, libraryFile());
}

// Differs from the write path for textures alone. A listed one gives its png path; an unlisted one
// falls through to the write path, which has none for textures.
std::optional<std::filesystem::path> BrushManager::persistentReadPathForResource(const ResourceHandle& handle) const {
    if (handle.type() == ResourceType::texture) {
        // The search runs inside update() and hands out only a bool, so no reference to a texture
        // entry outlives the call.
        const bool listed = mSharedLibrary->brushLibrary.update([&](const BrushLibrary& library) {
            return std::any_of(library.textures.begin(), library.textures.end(),
                               [&](const BrushTexture& texture) { return texture.id == handle.id(); });
        });
        if (listed) return brushstore::fileFor(texturesDir(), handle.id(), "png");
    }
    return persistentWritePathForResource(handle);
}

// Textures end in the default case: they can be read through this resolver but not written.
std::optional<std::filesystem::path> BrushManager::persistentWritePathForResource(const ResourceHandle& handle) const {
    switch (handle.type()) {
        case ResourceType::brushCollection:
            return brushstore::fileFor(collectionsDir(), handle.id());
        case ResourceType::brush:
            return brushstore::fileFor(brushesDir(), handle.id());
        case ResourceType::brushThumbnail:
            // The file is named after the brush, not after the handle's own id, so handles for the
            // same brush share one file. A handle that is not of the expected class gives no path.
            if (const auto* thumbnail = handleAs<BrushThumbnailHandle>(handle))
                return brushstore::fileFor(brushThumbnailsDir(), thumbnail->brushId, "png");
            return std::nullopt;
        case ResourceType::brushTextureThumbnail:
            if (const auto* thumbnail = handleAs<BrushTextureThumbnailHandle>(handle))
                return brushstore::fileFor(brushTextureThumbnailsDir(), thumbnail->brushTextureId, "png");
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace pemlark
