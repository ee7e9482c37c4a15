/*
 * Keeps the user's colour palettes as an ordered library list plus one file per palette, and hands
 * the palettes themselves to a ResourceManager to be held. Loading reads the user's list, adds
 * bundled palettes it lacks, publishes the result in the shared library and captures each listed
 * palette. A file that exists but cannot be read is moved aside, or else barred from being written
 * over. Edits change the shared list and the captured resources together and leave the writing of
 * the list to save. Bundled files should be copied to disk before load, since palettes are read
 * from the user's directory.
 */
#include "engine/brush/ColorPaletteManager.hpp"

#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/DeleteConfirmationPresenter.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/UnreadableFile.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/system/Bundle.hpp"

#include <algorithm>
#include <unordered_set>

namespace pemlark {
namespace {

// Built on first use and kept for the life of the process. The empty last component leaves a
// trailing separator, so a resource path of /app/Resources gives /app/Resources/ColorPalettes/.
const std::filesystem::path& bundlePaletteRoot() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path resources = Bundle::main().resourcePath();
        if (resources.has_filename()) resources /= "";
        return resources / "ColorPalettes" / "";
    }();
    return dir;
}

// The new palette has no colours and is neither listed nor captured yet; addUncapturedPalette does
// both.
std::shared_ptr<ColorPalette> newEmptyColorPalette() {
    return std::make_shared<ColorPalette>(GUID(), std::string(ColorPaletteManager::NEW_PALETTE_NAME),
                                          ColorPalette::Slots{}, ColorPaletteManager::NEW_PALETTE_CAPACITY);
}

}  // namespace

const std::filesystem::path& ColorPaletteManager::rootDir() {
    static const std::filesystem::path dir = FileIO::documentsDir() / "Palettes" / "";
    return dir;
}

const std::filesystem::path& ColorPaletteManager::libraryDir() {
    static const std::filesystem::path dir = rootDir() / "Library" / "";
    return dir;
}

const std::filesystem::path& ColorPaletteManager::libraryFile() {
    static const std::filesystem::path file = libraryDir() / "paletteLibrary.json";
    return file;
}

const std::filesystem::path& ColorPaletteManager::palettesDir() {
    static const std::filesystem::path dir = rootDir() / "Palettes" / "";
    return dir;
}

const std::filesystem::path& ColorPaletteManager::bundleLibraryFile() {
    static const std::filesystem::path file = bundlePaletteRoot() / "paletteLibrary.json";
    return file;
}

const std::filesystem::path& ColorPaletteManager::bundlePalettesDir() {
    static const std::filesystem::path dir = bundlePaletteRoot() / "Palettes" / "";
    return dir;
}

// A palette's id becomes the stem of its file name, so it must be usable as one. An id containing
// the swatch separator is refused even when it would make a good file name.
bool ColorPaletteManager::isStorableId(const GUID& id) {
    return FileIO::fileNameForId(id.text()) && id.text().find(SWATCH_ID_SEPARATOR) == std::string::npos;
}

ColorPaletteManager::ColorPaletteManager(std::shared_ptr<SharedLibrary> sharedLibrary)
    : mSharedLibrary(std::move(sharedLibrary)) {
    // The check reads the member because the parameter has already been moved from. Later methods
    // dereference it without a test.
    precondition(mSharedLibrary != nullptr, "ColorPaletteManager: no shared library");
}

// Returns a copy, so changing the result does not change the shared library.
ColorPaletteLibrary ColorPaletteManager::colorPaletteLibrary() const { return mSharedLibrary->colorPaletteLibrary; }

void ColorPaletteManager::logError(const Error& error) const {
    if (mErrorLog)
        mErrorLog(error);
    else
        Logger::shared().error(error.message);
}

// MARK: Defaults

void ColorPaletteManager::copyDefaultColorPaletteResourcesToDisk() {
    (void)FileIO::createAllIntermediateDirectories(libraryDir());
    (void)FileIO::createAllIntermediateDirectories(palettesDir());
    // Works file by file, so a palette added to the bundle later still reaches a user who already
    // has the others. A failed copy is reported and the loop goes on.
    for (const std::filesystem::path& from : FileIO::getURLs(bundlePalettesDir())) {
        const std::filesystem::path to = palettesDir() / from.filename();
        std::error_code ec;
        // A user's file is never replaced, a damaged one included: its load keeps it aside.
        if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) continue;
        FileIO::printIfFailed(FileIO::copy(from, to));
    }
}

// MARK: Load and save

void ColorPaletteManager::mergeBundleLibrary(const ColorPaletteLibrary& bundle, ColorPaletteLibrary& into) {
    // The user's entries keep their order and the missing bundled ones follow: with A, B in the
    // library and B, C in the bundle, the result is A, B, C.
    std::unordered_set<std::string> ids;
    for (const ColorPaletteHandle& palette : into.palettes) ids.insert(palette.id().text());
    for (const ColorPaletteHandle& palette : bundle.palettes)
        if (!ids.contains(palette.id().text())) into.palettes.push_back(palette);
}

void ColorPaletteManager::keepUnreadableFile(const std::filesystem::path& url, const GUID& id, const std::string& what) {
    // Once the file has been moved, its old path is free, so later saves may write there and
    // nothing needs to be barred.
    auto moved = moveUnreadableFileAside(url);
    if (moved) {
        logError(Error::invalid(what + " could not be read; it was moved to " + moved->string()));
        return;
    }
    // An empty id stands for the library file itself, which save checks through the flag. Any
    // other id is a palette, whose write path is withheld instead.
    if (id.text().empty())
        mLibraryFileKept = true;
    else {
        // The set is also read by persistentWritePathForResource, so both sides take this mutex.
        std::lock_guard lock(mUnwritableMutex);
        mUnwritableIds.insert(id.text());
    }
    logError(Error{moved.error().code, what + " could not be read and is not saved over in this run: " +
                                           moved.error().message});
}

void ColorPaletteManager::load(ResourceManager& resources) {
    ColorPaletteLibrary library;
    // Each load judges the library file afresh; only a failed move during this load sets the flag
    // again.
    mLibraryFileKept = false;
    std::error_code ec;
    if (std::filesystem::exists(libraryFile(), ec)) {
        auto bytes = FileIO::readFileWithError(libraryFile());
        // A failed read is carried on as a failed parse, so read, parse and decode errors all end
        // in the same branch below. A JSON null counts as an empty library, not as damage.
        auto document = bytes ? Serialization::parseJson(*bytes) : Result<json::Value>(bytes.error());
        if (document && document->isNull()) {
            // Nothing to keep.
        } else if (auto decoded = document ? ColorPaletteLibrary::fromJson(*document)
                                           : Result<ColorPaletteLibrary>(document.error())) {
            library = std::move(*decoded);
        } else {
            keepUnreadableFile(libraryFile(), GUID(std::string()),
                               "The palette library " + libraryFile().string() + " (" + decoded.error().message + ")");
        }
    }
    // Runs whatever became of the user's file, so a missing or damaged library still lists the
    // bundled palettes. The bundle's own list is kept for canBeDeleted.
    if (auto bytes = FileIO::readFile(bundleLibraryFile())) {
        if (auto bundle = ColorPaletteLibrary::decode(*bytes)) {
            mergeBundleLibrary(*bundle, library);
            mBundleLibrary = std::move(*bundle);
        }
    }
    // An id that names no file cannot be loaded or kept: it leaves the library.
    std::erase_if(library.palettes, [](const ColorPaletteHandle& p) { return !isStorableId(p.id()); });
    // The list is published before the palettes are captured, and the loop walks the local copy
    // rather than the shared one.
    mSharedLibrary->colorPaletteLibrary = library;
    for (const ColorPaletteHandle& palette : library.palettes) captureListed(palette, resources);
    // The recent colours are not added to the list here, so they need their own capture.
    captureListed(recentColorsHandle(), resources);
}

void ColorPaletteManager::captureListed(const ColorPaletteHandle& handle, ResourceManager& resources) {
    auto palette = resources.getAndCapture(std::make_shared<ColorPaletteHandle>(handle), false);
    if (!palette) fatalError("ColorPaletteManager::load: no palette for " + handle.id().text());
    // A palette read from its file has a persisted date; a placeholder standing in for a file
    // that exists did not read from it.
    if (palette->lastPersistedDate()) return;
    // With no file on disk there is nothing to lose, so the placeholder stays writable. Only an
    // existing file that gave no palette is kept aside.
    const std::optional<std::filesystem::path> file = persistentReadPathForResource(handle);
    std::error_code ec;
    if (file && std::filesystem::exists(*file, ec))
        keepUnreadableFile(*file, handle.id(), "The palette file " + file->string());
}

Status ColorPaletteManager::save() {
    // Refusing here protects a damaged library file that could not be moved: writing the list
    // would destroy what may still be recovered from it.
    if (mLibraryFileKept)
        return Error::io("The palette library was not saved: " + libraryFile().string() +
                         " could not be read in this run and would be lost");
    // The bytes are complete before the file is touched, so a serialization error leaves the old
    // library in place.
    auto bytes = Serialization::toBytes(mSharedLibrary->colorPaletteLibrary.toJson());
    if (!bytes) return bytes.error();
    return FileIO::safeWrite(*bytes, libraryFile());
}

// MARK: Paths

std::optional<std::filesystem::path> ColorPaletteManager::persistentReadPathForResource(
    const ResourceHandle& handle) const {
    const auto* palette = handleAs<ColorPaletteHandle>(handle);
    if (!palette || !isStorableId(palette->id())) return std::nullopt;
    std::filesystem::path file = palettesDir() / palette->id().text();
    // The extension is appended rather than replaced, so a dot in the id survives: an id a.b keeps
    // both parts before the extension.
    file += ".";
    file += FILE_EXTENSION;
    return file;
}

std::optional<std::filesystem::path> ColorPaletteManager::persistentWritePathForResource(
    const ResourceHandle& handle) const {
    {
        std::lock_guard lock(mUnwritableMutex);
        // No path is given for a palette whose damaged file is still in place. Reading stays
        // possible, as persistentReadPathForResource does not look at this set.
        if (mUnwritableIds.contains(handle.id().text())) return std::nullopt;
    }
    return persistentReadPathForResource(handle);
}

// MARK: Edits

void ColorPaletteManager::ensureCurrentPaletteExists(ResourceManager& resources) {
    ColorPaletteLibrary& library = mSharedLibrary->colorPaletteLibrary;
    // A current palette that is still listed is left alone. Otherwise the first listed one takes
    // over, and an empty list gets a new palette, which addPalette makes current.
    if (library.contains(library.currentPalette)) return;
    if (!library.palettes.empty()) {
        library.currentPalette = library.palettes.front();
        return;
    }
    (void)addPalette(resources);
}

bool ColorPaletteManager::canBeDeleted(const ColorPaletteHandle& palette) const {
    // A bundled palette removed from the list would be merged back by the next load. The answer
    // depends on the bundle list that load stores.
    return !mBundleLibrary.contains(palette);
}

ColorPaletteHandle ColorPaletteManager::addPalette(ResourceManager& resources) {
    return addUncapturedPalette(newEmptyColorPalette(), resources);
}

ColorPaletteHandle ColorPaletteManager::addUncapturedPalette(std::shared_ptr<ColorPalette> palette,
                                                             ResourceManager& resources) {
    precondition(palette != nullptr, "ColorPaletteManager::addUncapturedPalette: no palette");
    ColorPaletteLibrary& library = mSharedLibrary->colorPaletteLibrary;
    // The recent colours' id is tested by itself because that palette is captured without being
    // listed, and a second palette under it would collide.
    const auto taken = [&](const GUID& id) {
        return !isStorableId(id) || id.text() == RECENT_COLORS_ID || library.contains(ColorPaletteHandle(id));
    };
    if (taken(palette->id())) {
        GUID id;
        while (taken(id)) id = GUID();
        // The replacement is a new object with the same name, colours and capacity. The caller
        // must go on with the returned handle, since its own pointer then refers to a palette that
        // is not in the library.
        palette = std::make_shared<ColorPalette>(std::move(id), palette->name(), palette->colors(), palette->capacity());
    }
    {
        // The map lock covers only the insertion and is released before the library changes. The
        // palette is captured first, so the list does not name one that is not held.
        ResourceManager::MapLock lock(resources);
        resources.insertAndCaptureAssumingLock(lock, palette);
    }
    const ColorPaletteHandle handle = palette->handle();
    // New palettes go to the front: adding N to A, B gives N, A, B, with N current.
    library.palettes.insert(library.palettes.begin(), handle);
    library.currentPalette = handle;
    return handle;
}

void ColorPaletteManager::deletePaletteWithUserWarning(const std::shared_ptr<ResourceManager>& resources,
                                                       const ColorPaletteHandle& palette,
                                                       DeleteConfirmationPresenter& presenter,
                                                       std::function<void()> onDeleted) {
    precondition(resources != nullptr, "ColorPaletteManager::deletePaletteWithUserWarning: no resource manager");
    // The warning needs the palette's name, so the palette must be captured when this is called;
    // otherwise the program stops.
    const auto held = std::dynamic_pointer_cast<ColorPalette>(resources->getCapturedResource(palette.id()));
    if (!held) fatalError("ColorPaletteManager::deletePaletteWithUserWarning: the palette is not captured");
    const std::string name = held->name();
    // The callback may run after this call returns, so it holds the manager and the resources
    // weakly and does not prolong their lives. The manager must be owned by a shared_ptr, or its
    // weak pointer is empty and nothing is deleted.
    presenter.presentDeleteWarning(
        formatted(localized(DELETE_WARNING_ITEM), name), name,
        [weak = weak_from_this(), weakResources = std::weak_ptr(resources), palette, onDeleted = std::move(onDeleted)] {
            const std::shared_ptr<ColorPaletteManager> manager = weak.lock();
            const std::shared_ptr<ResourceManager> resources = weakResources.lock();
            if (manager && resources) manager->deletePalette(palette, *resources);
            // Called even when the manager or the resources are gone and no deletion took place.
            if (onDeleted) onDeleted();
        });
}

void ColorPaletteManager::deletePalette(const ColorPaletteHandle& palette, ResourceManager& resources) {
    // Releases the captured palette before its handle leaves the list, and skips this when it is
    // not loaded.
    if (resources.isResourceLoaded(palette)) {
        ResourceManager::MapLock lock(resources);
        (void)resources.releaseAssumingResourceMapLock(lock, palette.id());
    }
    ColorPaletteLibrary& library = mSharedLibrary->colorPaletteLibrary;
    // The successor is added before the erase so the list does not become empty: P alone becomes
    // N, P and then N, with N already current.
    if (library.palettes.size() == 1) (void)addPalette(resources);
    std::erase(library.palettes, palette);
    // Deleting the current palette selects the first one left: from A, B, C with B current, A
    // becomes current. Deleting another leaves the choice as it was.
    if (library.currentPalette == palette && !library.palettes.empty())
        library.currentPalette = library.palettes.front();
}

}  // namespace pemlark
