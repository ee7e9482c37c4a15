// BrushManager: the installation and update of the built-in brushes at launch, and the reset
// copies.
#include "engine/brush/BrushManager.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager+Private.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Json.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <unordered_set>

namespace pemlark {
namespace {

// The document is turned into bytes before the file is touched, so one that cannot be serialized
// leaves the old file as it was.
Status writeDocument(const json::Value& document, const std::filesystem::path& file) {
    auto bytes = Serialization::toBytes(document);
    if (!bytes) return bytes.error();
    return FileIO::safeWrite(*bytes, file);
}

// An existing target is kept whatever it holds, which protects the user's edits. A failed copy is
// only logged: the launch goes on, and the next one tries again while the target is still missing.
void copyIfMissing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (FileIO::fileExists(to)) return;
    if (Status copied = FileIO::copy(from, to); !copied) Logger::shared().error("Failed to copy: " + copied.error().message);
}

// The built-in brushes of the default collection the user's collection (or a new one of its id
// and name) lacks, each at its default position clamped to the end. A brush whose file exists is
// never added again: the user may have moved it elsewhere.
BrushCollection mergedCollection(const BrushCollection& defaults, const BrushCollection* user) {
    std::vector<BrushSettingsHandle> brushes = user ? user->brushes().value() : std::vector<BrushSettingsHandle>{};
    std::unordered_set<GUID> ids;
    for (const BrushSettingsHandle& brush : brushes) ids.insert(brush.id());
    const std::vector<BrushSettingsHandle> defaultBrushes = defaults.brushes().value();
    // Here i counts positions in the default list, while brushes is the user's list and grows as
    // the loop inserts.
    for (size_t i = 0; i < defaultBrushes.size(); ++i) {
        const GUID& id = defaultBrushes[i].id();
        const std::optional<std::filesystem::path> file = brushstore::fileFor(BrushManager::brushesDir(), id);
        // Skips an id that gives no file name, a brush already on disk and a brush already listed.
        // The disk test works only while the new built-in brushes have not yet been copied into
        // brushesDir.
        if (!file || FileIO::fileExists(*file) || ids.contains(id)) continue;
        // With defaults A, B, C, D and a user list A, X where only B is new, B has i = 1 and the
        // result is A, B, X. If only D were new, i = 3 would be clamped to 2 and D would go last:
        // A, X, D.
        brushes.insert(brushes.begin() + static_cast<std::ptrdiff_t>(std::min(i, brushes.size())), defaultBrushes[i]);
        ids.insert(id);
    }
    // The user's id and name win, so a renamed built-in collection keeps its new name.
    return BrushCollection(user ? user->id() : defaults.id(), user ? user->name().value() : defaults.name().value(),
                           std::move(brushes));
}

// Brings one built-in collection into the user's folder under the same file name. A built-in file
// that cannot be read or decoded ends the program, while a damaged user file is only set aside.
void installCollection(const std::filesystem::path& defaultFile) {
    auto document = Serialization::readJsonFile(defaultFile);
    if (!document) fatalError("Failed to load file! " + defaultFile.string());
    auto defaults = BrushCollection::fromJson(*document);
    if (!defaults) fatalError("BrushManager: the built-in collection " + defaultFile.string() +
                              " cannot be decoded: " + defaults.error().message);

    const std::filesystem::path userFile = BrushManager::collectionsDir() / defaultFile.filename();
    if (!FileIO::fileExists(userFile)) {
        copyIfMissing(defaultFile, userFile);
        return;
    }
    const std::shared_ptr<BrushCollection> user = brushstore::readCollection(userFile);
    // The damaged file is kept first because the write at the end replaces it.
    if (!user) brushstore::keepDamagedCopy(userFile, "Collections", "not a readable collection document");
    const BrushCollection merged = mergedCollection(**defaults, user.get());
    // Comparing the brush lists is enough, as id and name were taken from the user's collection.
    // After a damaged file user is null and the merged collection is written in any case.
    if (user && merged.brushes().value() == user->brushes().value()) return;
    (void)writeDocument(merged.toJson(), userFile);
}

// Adds the built-in collections and textures the user's library lacks, behind the user's own
// entries, so the user's order stays. Textures are matched by id alone: one the user has renamed
// is not added a second time.
void installLibraryEntries() {
    const BrushLibrary defaults = brushstore::defaultLibrary();
    std::optional<BrushLibrary> user;
    if (FileIO::fileExists(BrushManager::libraryFile())) {
        if (std::optional<std::vector<std::byte>> bytes = FileIO::readFile(BrushManager::libraryFile())) {
            auto decoded = BrushLibrary::decode(*bytes);
            if (decoded) {
                // A file holding JSON null decodes without error but leaves user empty, and no
                // damaged copy is kept for it.
                user = std::move(*decoded);
            } else {
                brushstore::keepDamagedCopy(BrushManager::libraryFile(), "Library", decoded.error().message);
            }
        }
    }
    // Without a user library this is the empty one, so the comparison further down still tells
    // whether there is anything to write.
    const BrushLibrary before = user.value_or(BrushLibrary{});
    BrushLibrary merged = before;
    for (const BrushCollectionHandle& collection : defaults.collections)
        if (std::find(merged.collections.begin(), merged.collections.end(), collection) == merged.collections.end())
            merged.collections.push_back(collection);
    for (const BrushTexture& texture : defaults.textures)
        if (std::none_of(merged.textures.begin(), merged.textures.end(),
                         [&](const BrushTexture& t) { return t.id == texture.id; }))
            merged.textures.push_back(texture);
    // Without a readable list the user's own collections are found by their files.
    if (!user) brushstore::appendCollectionsOnDisk(merged);
    if (merged == before) return;
    (void)writeDocument(merged.toJson(), BrushManager::libraryFile());
}

// "id number" lines; lines without a space or a whole decimal number after it are skipped, and a
// later line for an id replaces an earlier one.
std::map<std::string, int64_t, std::less<>> readUpdateNumbers() {
    std::map<std::string, int64_t, std::less<>> numbers;
    const std::optional<std::string> text = FileIO::readTextFile(BrushManager::updatedBrushesMetaFile());
    if (!text) return numbers;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // On a last line without a newline end is npos; substr then takes all that is left and
        // rest becomes empty, which ends the loop.
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        std::string_view digits = line.substr(space + 1);
        // from_chars takes a minus sign but no plus sign, so one plus is removed here.
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        int64_t number = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The number must reach the end of the line: "id 7" and "id +7" give 7, while "id 7x"
        // stops at the x and is skipped.
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) continue;
        numbers.insert_or_assign(std::string(line.substr(0, space)), number);
    }
    return numbers;
}

// Replaces the reset copy of every built-in brush with an update the meta file does not record.
// A replacement that fails keeps the old copy and is not recorded, so the next launch tries again.
void installUpdatedResetCopies() {
    const std::map<std::string, int64_t, std::less<>> installed = readUpdateNumbers();
    // The keys are views of the ids in the static table, which outlives this map.
    std::map<std::string_view, int64_t> recorded;
    bool changed = false;
    for (const BrushManager::UpdatedDefaultBrush& entry : BrushManager::updatedDefaultBrushes) {
        const auto found = installed.find(entry.id);
        // With 2 installed, an entry of 3 is replaced and one of 2 is left alone. An installed
        // number above the entry's is kept, not lowered.
        if (found != installed.end() && found->second >= entry.updateNumber) {
            recorded[entry.id] = found->second;
            continue;
        }
        const GUID id{std::string(entry.id)};
        const std::optional<std::filesystem::path> from = brushstore::fileFor(BrushManager::defaultBrushesDir(), id);
        const std::optional<std::filesystem::path> to = brushstore::fileFor(BrushManager::resetDir(), id);
        if (from && to && FileIO::safeCopyAndReplace(*from, *to)) {
            recorded[entry.id] = entry.updateNumber;
            changed = true;
        } else {
            Logger::shared().error("Failed to update the reset copy of " + std::string(entry.id));
            // The old number is carried over, since the file is rewritten whole and would
            // otherwise lose it when another entry succeeds.
            if (found != installed.end()) recorded[entry.id] = found->second;
        }
    }
    if (!changed) return;
    std::string text;
    // Written in the table's order from the table's ids, so ids the table no longer has drop out
    // of the file.
    for (const BrushManager::UpdatedDefaultBrush& entry : BrushManager::updatedDefaultBrushes) {
        const auto number = recorded.find(entry.id);
        if (number == recorded.end()) continue;
        text += std::string(entry.id) + " " + std::to_string(number->second) + "\n";
    }
    FileIO::printIfFailed(FileIO::safeWrite(std::as_bytes(std::span(text)), BrushManager::updatedBrushesMetaFile()));
}

}  // namespace

// Runs the launch steps in an order that matters: folders, collections, brush and texture files,
// library list, reset copies. Running it again is harmless to the user's brushes, as existing
// files are kept and only lists and outdated reset copies are rewritten.
void BrushManager::copyDefaultBrushResourcesToDisk() {
    for (const std::filesystem::path* dir : {&brushCacheDir(), &brushThumbnailsDir(), &brushTextureThumbnailsDir(),
                                             &collectionsDir(), &brushesDir(), &libraryDir(), &texturesDir(),
                                             &resetDir()})
        (void)FileIO::createDirectory(*dir);
    if (!FileIO::fileExists(defaultCollectionsDir()) || !FileIO::fileExists(defaultBrushesDir()) ||
        !FileIO::fileExists(defaultTexturesDir()))
        fatalError("BrushManager: the bundle has no built-in brushes in " + defaultBrushesDir().parent_path().string());

    // Collections go before the brush files: mergedCollection takes a missing brush file as the
    // sign of a new built-in brush. With the files copied first, no new brush would ever be added
    // to a collection the user already has.
    for (const std::filesystem::path& file : FileIO::getURLs(defaultCollectionsDir())) installCollection(file);
    for (const std::filesystem::path& file : FileIO::getURLs(defaultBrushesDir()))
        copyIfMissing(file, brushesDir() / file.filename());
    for (const std::filesystem::path& file : FileIO::getURLs(defaultTexturesDir()))
        copyIfMissing(file, texturesDir() / file.filename());
    installLibraryEntries();
    // Every brush on disk has a reset copy, the user's own included.
    for (const std::filesystem::path& file : FileIO::getURLs(brushesDir()))
        copyIfMissing(file, resetDir() / file.filename());
    // Comes last so that the built-in version wins: the loop above may just have made a reset copy
    // from a brush the user has edited. The user's brush itself is not changed by an update, only
    // what a reset brings back.
    installUpdatedResetCopies();
}

// Makes the brush's present state the one resetBrush returns to, replacing any earlier reset copy.
// False means either that the id gives no file name or that the write failed.
bool BrushManager::storeResetState(const BrushSettingsContainer& brush) {
    const std::optional<std::filesystem::path> file = brushstore::fileFor(resetDir(), brush.id());
    if (!file) return false;
    return writeDocument(brush.toJson(), *file).ok();
}

// Does nothing when there is no readable reset copy. The live brush is touched only after the
// stored one has been decoded in full, so a damaged copy cannot leave it half reset.
void BrushManager::resetBrush(const GUID& id, ResourceManager& resources) {
    const std::optional<std::filesystem::path> file = brushstore::fileFor(resetDir(), id);
    if (!file || !FileIO::fileExists(*file)) return;
    const std::optional<std::vector<std::byte>> bytes = FileIO::readFile(*file);
    if (!bytes) return;
    auto document = Serialization::parseJson(*bytes);
    if (!document || document->isNull()) return;
    auto stored = BrushSettingsContainer::fromJson(*document);
    if (!stored) return;

    // The values are set inside the shared container instead of replacing it, so everyone holding
    // the brush sees the reset. The capture taken here is given back at the end.
    const std::shared_ptr<BrushSettingsContainer> live =
        resources.getAndCapture(std::make_shared<BrushSettingsHandle>(id), false);
    live->settings()->set((*stored)->settingsValue());
    live->dualBrushSettings()->set((*stored)->dualBrushSettingsValue());
    // The reset counts as an edit made now; the date in the reset copy is not used.
    live->setLastModifiedDate(Date::now());
    resources.release(*live);
}

}  // namespace pemlark
