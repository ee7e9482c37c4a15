#pragma once
// The brush library on disk and its operations. It names the file of every brush, collection,
// brush texture and brush thumbnail for the resource manager (the third of the Engine's path
// resolvers), loads and saves the library file, installs and updates the built-in brushes at
// launch, keeps the reset copies, and makes every edit the brush library screens offer. The Engine
// makes one on its SharedLibrary and keeps it. Main thread, except getBrushTexture() and the path
// resolution, which any thread may call, and the static installers, which run on their caller's.
//
// Folders (each a folder path ending with a separator):
//     documents/Brushes/               rootBrushesDir
//         Collections/<id>             the collection documents
//         Brushes/<id>                 the brush documents
//         Library/brushLibrary         the library file
//         Textures/<id>.png            the brush textures
//         Damaged/                     copies of damaged library and collection files, kept before
//                                      they are replaced, and of brush files that do not decode
//     application support/Brushes/Reset/<id>, updated_brushes.meta    the reset copies
//     caches/Brushes/BrushThumbnails/<id>.png, BrushTextureThumbnails/<id>.png
//     work/BrushImport/                the brush import's scratch folder (FileIO::workDir)
// An id becomes a file name only when it is one plain name component; any other id (read from a
// file, say "../x") has no file.
#include "engine/brush/BrushInputPath.hpp"
#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/BrushTextureLibrary.hpp"
#include "engine/brush/Forward.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/core/PersistentResourcePathResolver.hpp"
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark {

class ResourceManager;

class BrushManager final : public PersistentResourcePathResolver,
                           public BrushTextureLibrary,
                           public std::enable_shared_from_this<BrushManager> {
public:
    // Folders and files of the user's library.
    static const std::filesystem::path& rootBrushesDir();
    static const std::filesystem::path& collectionsDir();
    static const std::filesystem::path& brushesDir();
    static const std::filesystem::path& libraryDir();
    static const std::filesystem::path& libraryFile();
    static const std::filesystem::path& texturesDir();
    static const std::filesystem::path& damagedDir();
    // The brush's file, which does not decode, copied to damagedDir()/Brushes/ (an earlier copy
    // replaced) and logged; the file itself stays as it is. Nothing for an id with no file.
    static void keepDamagedBrushFile(const GUID& brushId, std::string_view reason);
    static const std::filesystem::path& resetDir();
    static const std::filesystem::path& updatedBrushesMetaFile();
    static const std::filesystem::path& brushCacheDir();
    static const std::filesystem::path& brushThumbnailsDir();
    static const std::filesystem::path& brushTextureThumbnailsDir();
    static const std::filesystem::path& tempImportDir();
    // The built-in defaults in the bundle's "Brushes/" folder; read only.
    static const std::filesystem::path& defaultLibraryFile();
    static const std::filesystem::path& defaultBrushesDir();
    static const std::filesystem::path& defaultCollectionsDir();
    static const std::filesystem::path& defaultTexturesDir();

    static const BrushCollectionHandle& fallbackBrushCollection();  // "pemlark.brushes.painting"
    static const BrushSettingsHandle& fallbackBrush();              // "pemlark.brush.basic_round"
    static constexpr std::string_view fallbackShapeTexture = "pemlark.brush_texture.shape.round";
    static constexpr std::string_view fallbackGrainTexture = "pemlark.brush_texture.solid_white";
    static constexpr std::string_view UPDATED_BRUSHES_META_FILE_NAME = "updated_brushes.meta";
    static constexpr std::string_view DELETE_WARNING_COLLECTION_ITEM = "alert.delete_warning.item.brush_collection";

    // Built-in brushes whose reset copies a release replaced, with the number of the last update;
    // in this order.
    struct UpdatedDefaultBrush {
        std::string_view id;
        int64_t updateNumber;
    };
    static constexpr UpdatedDefaultBrush updatedDefaultBrushes[] = {
        {"pemlark.brush.pencil", 2},         {"pemlark.brush.pencil_6b", 2},
        {"pemlark.brush.oil_1", 1},          {"pemlark.brush.oil_5", 1},
        {"pemlark.brush.watercolor_dry", 1}, {"pemlark.brush.watercolor_blotchy", 1},
    };

    explicit BrushManager(std::shared_ptr<SharedLibrary> sharedLibrary);
    BrushManager(const BrushManager&) = delete;
    BrushManager& operator=(const BrushManager&) = delete;

    [[nodiscard]] const std::shared_ptr<SharedLibrary>& sharedLibrary() const { return mSharedLibrary; }
    // A copy taken under the library's lock.
    [[nodiscard]] BrushLibrary brushLibrary() const;

    // Store (BrushManager.cpp).
    // Reads the library file. A missing, damaged, null or newer file gives the default library,
    // followed by the user's collection files it does not list; a damaged or newer file is copied
    // into damagedDir() first, so the next save() loses nothing.
    void load();
    // Writes the library file atomically; the error when it cannot be encoded or written. The old
    // file stays in place on failure.
    Status save();

    // PersistentResourcePathResolver: collections and brushes by id, brush and brush-texture
    // thumbnails by their brush or texture id, and for reading, the library's textures.
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const override;
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const override;

    // Defaults and reset copies (BrushManager+Defaults.cpp).
    // Creates the folders, installs the built-in collections, brushes, textures and library
    // entries the user lacks, gives every brush a reset copy and replaces the reset copies of
    // updated built-in brushes. Never overwrites a user's brush; a damaged user collection or
    // library file is copied into damagedDir() before it is rewritten. Failures of the user's
    // folders are printed and skipped; a damaged bundle ends the program.
    static void copyDefaultBrushResourcesToDisk();
    // Writes the brush's reset copy; false when it cannot be written (the old copy stays).
    static bool storeResetState(const BrushSettingsContainer& brush);
    // Replaces the live brush's settings and dual-brush settings with its reset copy and marks it
    // modified; nothing without a readable, decodable reset copy.
    void resetBrush(const GUID& id, ResourceManager& resources);

    // Queries (BrushManager+Operations.cpp).
    [[nodiscard]] bool brushCollectionExists(const BrushCollectionHandle& collection) const;
    // Found (loaded or loadable) and not deleted.
    [[nodiscard]] bool brushExists(const BrushSettingsHandle& brush, ResourceManager& resources) const;
    // The first collection of the library holding the brush; loads every collection on the way.
    [[nodiscard]] std::optional<BrushCollectionHandle> findCollectionOfBrush(const BrushSettingsHandle& brush,
                                                                             ResourceManager& resources) const;
    // The entry at potentialIndex when it has this id, else the first entry with it. Any thread.
    [[nodiscard]] std::optional<BrushTexture> getBrushTexture(const GUID& id,
                                                              std::optional<int64_t> potentialIndex) const override;
    // Built-in brushes and collections cannot be deleted.
    [[nodiscard]] static bool canDeleteBrush(const GUID& id);
    [[nodiscard]] static bool canDeleteCollection(const GUID& id);

    // Edits (BrushManager+Operations.cpp). Each changed resource is marked modified, so the
    // resource manager writes it on its next save; a brush or collection that cannot be had
    // leaves the library unchanged and gives none (or false).
    // A new empty collection, first in the library.
    BrushCollectionHandle addBrushCollection(GUID id, std::string name, ResourceManager& resources);
    // A new brush with a fresh id in the collection at insertAt (none or negative: first; clamped
    // to the end), optionally with its reset copy.
    std::optional<BrushSettingsHandle> addBrush(ResourceManager& resources, const BrushCollectionHandle& collection,
                                                std::optional<BrushSettings> settings,
                                                std::optional<BrushSettings> dualBrushSettings,
                                                std::optional<int64_t> insertAt, bool addResetEntry);
    // A copy of the brush (settings, dual brush, name) with a fresh id and its own reset copy.
    std::optional<GUID> duplicateBrush(const GUID& id, const BrushCollectionHandle& collection, int64_t insertAt,
                                       ResourceManager& resources);
    // A copy of the collection, first in the library, holding copies of its brushes in order.
    std::optional<GUID> duplicateBrushCollection(const GUID& id, ResourceManager& resources);
    // Moves the brush into the collection at the anchor's index + offset (no anchor: the end +
    // offset), taking it out of the collection that held it. An anchor that is the brush or that
    // the collection lacks changes nothing; so does a brush no collection holds. False then.
    bool moveBrush(const BrushSettingsHandle& brush, const BrushCollectionHandle& collection,
                   const std::optional<GUID>& anchor, int64_t offset, ResourceManager& resources);
    // The same for the library's order of collections; no resource changes.
    bool moveCollection(const BrushCollectionHandle& collection, const std::optional<GUID>& anchor, int64_t offset);
    bool renameBrush(const GUID& id, std::string newName, ResourceManager& resources);
    bool renameCollection(const GUID& id, std::string newName, ResourceManager& resources);
    // Ask through the presenter, then delete: the brush leaves the collection and is marked
    // deleted, its file, reset copy and thumbnail go. A confirmation given after this manager or
    // the resource manager is gone does nothing. onDeleted runs after a confirmed deletion.
    void deleteBrush(const GUID& id, const BrushCollectionHandle& collection, DeleteConfirmationPresenter& presenter,
                     const std::shared_ptr<ResourceManager>& resources, std::function<void()> onDeleted);
    // Every brush of the collection as above, then the collection file and its library entry.
    void deleteBrushCollection(const GUID& id, DeleteConfirmationPresenter& presenter,
                               const std::shared_ptr<ResourceManager>& resources, std::function<void()> onDeleted);
    // Unlists the texture and deletes its image; brushes naming it are left as they are.
    void deleteBrushTexture(const GUID& id);
    // Every library entry of that id takes the name (written with the library's next save).
    void renameBrushTexture(const GUID& id, const std::string& name);

    // Presentation (BrushManager+Presentation.cpp).
    // The brush's or collection's name, translated when it is a built-in's localisation key.
    [[nodiscard]] static std::string getDisplayName(const BrushSettingsContainer& brush);
    [[nodiscard]] static std::string getDisplayName(const BrushCollection& collection);
    // The icon image of a collection: the built-in collections' own, "layers/group" for others.
    [[nodiscard]] static std::string_view getIcon(const BrushCollection& collection);
    [[nodiscard]] static std::string_view getIcon(const GUID& collectionId);
    // A handle whose id is "<collection id>#?name=<name>", and back; none without "#?name=".
    [[nodiscard]] static BrushCollectionHandle encodeCollectionNameInHandle(const BrushCollection& collection);
    [[nodiscard]] static std::optional<std::pair<BrushCollectionHandle, std::string>> decodeCollectionNameFromHandle(
        const BrushCollectionHandle& handle);
    // The stroke brush thumbnails are drawn along: 50 samples swelling from no pressure to full and
    // back along one period of a sine, inside a 500 × 160 image. Built once; any thread.
    [[nodiscard]] static const BrushInputPath& thumbnailInputPath();

private:
    // The deletion of algorithm "delete a brush" after its confirmation.
    void deleteConfirmedBrush(const GUID& id, const BrushCollectionHandle& collection, ResourceManager& resources);

    std::shared_ptr<SharedLibrary> mSharedLibrary;
};

}  // namespace pemlark
