#pragma once
// The clip database: one SQLite file per clip ("Animations/<clip id>.fmanim" of a project package)
// with the tables "meta_i" (the format version, "v" 1), "drawings", "layers" and "animationClip"
// (one row: the clip document). A save writes only the rows its change flags name, in one
// transaction that leaves the file as it was when it fails; a new file, or one without tables,
// is written whole. An older clip file, one JSON document of the whole clip, is converted into a
// database at its first load. No state; any thread (callers serialise the writes of one clip,
// which hold the clip's change-flag mutex and the file's coordination while they run).
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/model/values/LayerType.hpp"
#include "platform/db/Value.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class Progress;
namespace db {
struct TableDefinition;
}

class AnimationClipLoader {
public:
    static constexpr int64_t DATABASE_VERSION = 1;
    // The longest string a stored record may hold: a record with a longer one is damaged, and its
    // clip does not load.
    static constexpr size_t MAX_RECORD_STRING_BYTES = size_t(4) << 20;
    // The longest record read from a clip file (an older file's whole document), and never longer
    // than the file: its decoding takes many times its size, so a longer record is damaged and is
    // not read into memory.
    static constexpr int64_t MAX_RECORD_BYTES = int64_t(32) << 20;

    // Rows of "animationClip", "layers" and "drawings"; ids as their text, data the JSON bytes, which
    // the row of a record taken as a temporary takes over.
    struct AnimationClipRecord {
        static constexpr std::string_view TABLE = "animationClip";
        GUID id;
        db::Blob data;
        [[nodiscard]] db::Row row() const;
        static Result<AnimationClipRecord> fromRow(const db::Row& row);
        static const db::TableDefinition& table();
    };
    struct LayerRecord {
        static constexpr std::string_view TABLE = "layers";
        GUID id;
        LayerType type = LayerType::placeholder;
        db::Blob data;
        [[nodiscard]] db::Row row() const&;
        [[nodiscard]] db::Row row() &&;
        static Result<LayerRecord> fromRow(const db::Row& row);
        static const db::TableDefinition& table();
    };
    struct DrawingRecord {
        static constexpr std::string_view TABLE = "drawings";
        GUID id;
        db::Blob data;
        [[nodiscard]] db::Row row() const&;
        [[nodiscard]] db::Row row() &&;
        static Result<DrawingRecord> fromRow(const db::Row& row);
        static const db::TableDefinition& table();
    };

    // The clip of a file, or none: no file (a "._missing" marker is written), a file that cannot
    // be read as a clip (kept aside as "._recover", the file left in place; one of a later format
    // is left in place alone; the reason is logged). A layer or drawing
    // record that does not decode leaves the rest of the clip: a layer becomes a placeholder
    // under its id (AnimationClip::damagedLayers). A clip record that does not load, a damaged
    // page or a cut file leave what reads: a clip record that does not load gives a clip named
    // "Clip failed to load", 256 × 256 at 24 fps, holding the layers and drawings that read.
    // Whatever was damaged is in the clip's damageFoundOnLoad, and the file is kept aside all the
    // same. An older JSON clip
    // file is converted into a database in place when the file and a temporary beside it are
    // writable; the decoded clip is given either way.
    static std::shared_ptr<AnimationClip> load(const std::filesystem::path& url, Progress* progress = nullptr);
    // load, telling why no clip came: the damage of a file that does not read at all, and whether
    // the file is kept as it is: one of a later format (no copy kept aside either), or a damaged
    // database that cannot be replaced now. No clip may be written into a file kept as it is. No
    // damage when there is no file (marked missing).
    struct Loaded {
        std::shared_ptr<AnimationClip> clip;
        std::optional<std::string> damage;
        bool keptAsItIs = false;
    };
    static Loaded loadTellingDamage(const std::filesystem::path& url, Progress* progress = nullptr);
    // The clip of a file handed in from outside (a package being imported): the database opened
    // read only under the untrusted guards (only the clip's own tables, a step budget, a quick
    // check), never recovered, kept aside or converted; the older JSON form read as it is. A file
    // that fails any of these gives the error that refused it (its code kept), naming the file.
    static Result<std::shared_ptr<AnimationClip>> loadFromOutside(const std::filesystem::path& url);
    // The database read, without the recovery steps of load.
    static DBDecodeResult<std::shared_ptr<AnimationClip>> readDatabase(const std::filesystem::path& url,
                                                                       Progress* progress = nullptr);
    // Writes the clip into the file at url (coordinated), creating its folders; the whole clip when
    // the file is new.
    static Status save(AnimationClip& clip, const std::filesystem::path& url, Progress* progress = nullptr);
    // The write of save inside the caller's coordination of url. A file SQLite cannot open, or
    // whose clip tables have other columns, is replaced by a new database (fileExisted becomes
    // false); a file without the clip tables is written as new. On success the clip's change flags are empty; a failure rolls the file back
    // and leaves them as they were.
    static Status writeDatabase(AnimationClip& clip, const std::filesystem::path& url, bool& fileExisted,
                                Progress* progress = nullptr);
    // Vacuums the file; a failure is printed.
    static void cleanupDatabase(const std::filesystem::path& url);
    // What the sweep of a package's texture files needs of a clip file: the ids of its pixel
    // layers and what of it does not read (the damage a load would find), read without writing,
    // recovering or keeping anything aside; an error when the file cannot be read as a clip
    // database.
    struct PixelLayerCensus {
        std::vector<GUID> pixelLayers;
        std::vector<std::string> damage;
    };
    static Result<PixelLayerCensus> pixelLayerCensus(const std::filesystem::path& url);

    // AnimationClipManager::makeClip without an animation layer.
    [[nodiscard]] static std::shared_ptr<AnimationClip> createMinimalAnimationClip(GUID id,
                                                                                   std::optional<std::string> name,
                                                                                   float fps, Resolution resolution,
                                                                                   bool hideBackgroundLayer);
    // The clip that stands in for one that failed to load: the handle's id, "Clip failed to load",
    // 256 × 256 at 24 fps with a visible background.
    [[nodiscard]] static std::shared_ptr<AnimationClip> createPlaceholder(const AnimationClipHandle& handle);

    // The clip cache's store: the clip files of the packages in the projects library. A file that
    // does not read at all (loadTellingDamage) gives the placeholder of createPlaceholder, its
    // damage in damageFoundOnLoad; the placeholder of a file kept as it is is never written (its
    // writes succeed writing nothing). An id that is not one plain file name is never made into a
    // path: its clip loads as none and its write fails.
    [[nodiscard]] static std::shared_ptr<AnimationClipManager::Store> projectLibraryStore();
};

}  // namespace pemlark
