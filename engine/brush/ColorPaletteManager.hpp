#pragma once
// The palette library on disk: it copies the bundle's default palettes into the user's folder at
// launch, loads the library file (merging the bundle's library into it) and captures every listed
// palette and the recent colours for the life of the app, writes the library file, names each
// palette's file for the resource manager, and adds and deletes palettes. The Engine makes one on
// its SharedLibrary. Main thread, except the path resolution, which any thread may call.
//
// Folders (each a folder path ending with a separator):
//     documents/Palettes/Library/paletteLibrary.json    the library file
//     documents/Palettes/Palettes/<id>.palette          one file per palette
//     bundle/ColorPalettes/paletteLibrary.json, Palettes/    the defaults
// A palette id names a file only when it is one plain name component without "#-idx-#" (the
// swatch strip's separator); palettes of other ids have no file and are not listed.
// A library or palette file that exists but does not read is moved aside (and logged) before
// anything replaces it; when that move fails, nothing replaces it in this run.
#include "engine/brush/Forward.hpp"
#include "engine/core/ColorPalette.hpp"
#include "engine/core/ColorPaletteLibrary.hpp"
#include "engine/core/PersistentResourcePathResolver.hpp"
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pemlark {

class ResourceManager;

class ColorPaletteManager final : public PersistentResourcePathResolver,
                                  public std::enable_shared_from_this<ColorPaletteManager> {
public:
    static constexpr std::string_view RECENT_COLORS_ID = "pemlark.palette.recent_colors";
    static constexpr std::string_view paletteFileUTI = "com.vantorel.pemlark.palette";
    static constexpr std::string_view FILE_EXTENSION = "palette";
    static constexpr std::string_view NEW_PALETTE_NAME = "New Palette";
    static constexpr int64_t NEW_PALETTE_CAPACITY = 30;
    static constexpr std::string_view DELETE_WARNING_ITEM = "alert.delete_warning.item.color_palette";
    // Splits a swatch identifier of the palette strip; never part of a palette id with a file.
    static constexpr std::string_view SWATCH_ID_SEPARATOR = "#-idx-#";

    static const std::filesystem::path& rootDir();
    static const std::filesystem::path& libraryDir();
    static const std::filesystem::path& libraryFile();
    static const std::filesystem::path& palettesDir();
    static const std::filesystem::path& bundleLibraryFile();
    static const std::filesystem::path& bundlePalettesDir();
    static ColorPaletteHandle recentColorsHandle() { return ColorPaletteHandle(GUID(std::string(RECENT_COLORS_ID))); }
    // Whether a palette of this id can have a file.
    [[nodiscard]] static bool isStorableId(const GUID& id);

    explicit ColorPaletteManager(std::shared_ptr<SharedLibrary> sharedLibrary);
    ColorPaletteManager(const ColorPaletteManager&) = delete;
    ColorPaletteManager& operator=(const ColorPaletteManager&) = delete;

    [[nodiscard]] const std::shared_ptr<SharedLibrary>& sharedLibrary() const { return mSharedLibrary; }
    // A copy of the live library.
    [[nodiscard]] ColorPaletteLibrary colorPaletteLibrary() const;
    [[nodiscard]] const ColorPaletteLibrary& bundleLibrary() const { return mBundleLibrary; }
    // Where files kept aside and refused writes are reported (the Engine's error log).
    void setErrorLog(std::function<void(const Error&)> log) { mErrorLog = std::move(log); }

    // Copies the bundle's palette files the user lacks; never replaces one. Failures are printed.
    static void copyDefaultColorPaletteResourcesToDisk();
    // Reads the library file (missing, damaged or newer: the empty library), merges the bundle's
    // library into it and captures every listed palette and the recent colours, a placeholder
    // standing in for a missing or damaged file.
    void load(ResourceManager& resources);
    // Writes the library file atomically; the error when it is not written, which the caller logs.
    Status save();
    // Appends the bundle's palettes that the library lacks, in the bundle's order.
    static void mergeBundleLibrary(const ColorPaletteLibrary& bundle, ColorPaletteLibrary& into);

    // PersistentResourcePathResolver: palettesDir()/<id>.palette for a storable palette id.
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const override;
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const override;

    // The current palette when listed, else the first listed, else a new palette.
    void ensureCurrentPaletteExists(ResourceManager& resources);
    // False for the bundle's palettes.
    [[nodiscard]] bool canBeDeleted(const ColorPaletteHandle& palette) const;
    // A new empty "New Palette" of capacity 30, listed first and current.
    ColorPaletteHandle addPalette(ResourceManager& resources);
    // Adds and captures a palette the resource manager does not hold, listed first and current.
    // An id that is taken (listed, or the recent colours') or that cannot name a file is replaced
    // by a new random one.
    ColorPaletteHandle addUncapturedPalette(std::shared_ptr<ColorPalette> palette, ResourceManager& resources);
    // Asks through the presenter, then deletes; onDeleted runs after a confirmed deletion, also
    // when this manager is gone by then.
    void deletePaletteWithUserWarning(const std::shared_ptr<ResourceManager>& resources,
                                      const ColorPaletteHandle& palette, DeleteConfirmationPresenter& presenter,
                                      std::function<void()> onDeleted);
    // Releases the palette and unlists it; the library never becomes empty. Its file stays.
    void deletePalette(const ColorPaletteHandle& palette, ResourceManager& resources);

private:
    void keepUnreadableFile(const std::filesystem::path& url, const GUID& id, const std::string& what);
    void captureListed(const ColorPaletteHandle& handle, ResourceManager& resources);
    void logError(const Error& error) const;

    std::shared_ptr<SharedLibrary> mSharedLibrary;
    ColorPaletteLibrary mBundleLibrary{{}, ColorPaletteHandle(GUID(std::string(ColorPaletteLibrary::DEFAULT_CURRENT_PALETTE)))};
    std::function<void(const Error&)> mErrorLog;
    // The library file could not be read nor moved aside in this run: it is not saved over.
    bool mLibraryFileKept = false;
    // Palettes whose unreadable files could not be moved aside: not written in this run.
    mutable std::mutex mUnwritableMutex;
    std::set<std::string> mUnwritableIds;  // guarded by mUnwritableMutex
};

}  // namespace pemlark
