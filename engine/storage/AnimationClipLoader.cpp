#include "engine/storage/AnimationClipLoader.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/foundation/TextOrder.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/project/MetaTables.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <fstream>

namespace pemlark {
namespace {

using ClipReadResult = DBDecodeResult<std::shared_ptr<AnimationClip>>;
using ClipFlags = AnimationClipChangeFlags;

db::TableDefinition clipTable(std::string_view name, bool withType) {
    db::TableDefinition table{std::string(name), {{"id", db::ColumnType::text, true, true}}};
    if (withType) table.columns.push_back({"type", db::ColumnType::integer, false, true});
    table.columns.push_back({"data", db::ColumnType::blob, false, true});
    return table;
}

Result<GUID> clipRecordId(const db::Row& row) {
    auto id = row.text("id");
    if (!id) return id.error();
    return GUID(std::move(*id));
}

void clipProgressUntil(Progress* progress, float value) {
    if (progress) progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{value});
}

void clipProgressAdd(Progress* progress, float step) {
    if (progress) progress->setValue(progress->value() + step);
}

void clipProgressPop(Progress* progress) {
    if (progress) progress->popLocalRange();
}

// The row ids of a clip table in stored order, as many as read. A damaged page stops the walk
// from the front; the rows behind it are found walking from the back. What could not be walked
// is said in damage; a failure of the database itself (an I/O error, a lock) is returned.
Result<std::vector<int64_t>> clipRowIds(db::Database& database, std::string_view table,
                                        std::vector<std::string>& damage) {
    const auto walk = [&](std::string_view order, std::vector<int64_t>& into) {
        return database.forEachRow("SELECT rowid AS \"r\" FROM \"" + std::string(table) + "\" ORDER BY rowid " +
                                       std::string(order),
                                   {}, [&](const db::Row& row) -> Status {
            auto id = row.integer("r");
            if (!id) return id.error();
            into.push_back(*id);
            return {};
        });
    };
    std::vector<int64_t> ids;
    const Status forward = walk("ASC", ids);
    if (forward) return ids;
    if (dbDecodeKindOfReadError(forward.error()) != DBDecodeKind::decodeError) return forward.error();
    std::vector<int64_t> fromTheBack;
    const Status backward = walk("DESC", fromTheBack);
    if (!backward && dbDecodeKindOfReadError(backward.error()) != DBDecodeKind::decodeError) return backward.error();
    const int64_t lastRead = ids.empty() ? INT64_MIN : ids.back();
    for (auto it = fromTheBack.rbegin(); it != fromTheBack.rend(); ++it)
        if (*it > lastRead) ids.push_back(*it);
    damage.push_back("clip database: the records of \"" + std::string(table) + "\" do not all read (" +
                     std::to_string(ids.size()) + " found): " + forward.error().message);
    return ids;
}

// One record read and decoded: the value, or what was damaged and the record's id when it reads.
template <class T>
struct ClipRecordRead {
    std::optional<T> value;
    std::string damage;
    std::optional<GUID> id;
};

// Reads the row of a clip table and decodes it. A row that cannot be read or decoded (past the
// length limit, a damaged page, a record that does not decode) is damage, not a failure of the
// clip; a failure of the database itself (an I/O error, a lock) is returned.
template <class T, class Decode>
Result<ClipRecordRead<T>> readClipRecord(db::Database& database, std::string_view table, int64_t rowId,
                                         std::string_view columns, const Decode& decode) {
    const db::Value key[] = {db::Value(rowId)};
    const std::string from = " FROM \"" + std::string(table) + "\" WHERE rowid = ?";
    ClipRecordRead<T> read;
    Error error = Error::notFound("clip database: the row is gone");
    auto row = database.fetchRow("SELECT " + std::string(columns) + from, key);
    if (row && *row) {
        auto decoded = decode(**row);
        if (decoded) {
            read.value = std::move(*decoded);
            return read;
        }
        error = decoded.error();
    } else if (!row) {
        if (dbDecodeKindOfReadError(row.error()) != DBDecodeKind::decodeError) return row.error();
        error = row.error();
    }
    read.damage = "clip database: a record of \"" + std::string(table) + "\" does not load: " + error.message;
    if (auto idRow = database.fetchRow("SELECT \"id\"" + from, key); idRow && *idRow)
        if (auto id = (*idRow)->text("id"); id && !id->empty()) read.id = GUID(std::move(*id));
    return read;
}

// The error of a clip document whose own version says a later program wrote it; none for any
// other. A later version of a part of it, in a document of this format, is damage.
std::optional<Error> laterVersionOf(const json::Value& document) {
    const Result<int64_t> version = stored::readVersion(document, AnimationClipCoding::CURRENT_VERSION);
    if (version || version.error().code != ErrorCode::unsupportedVersion) return std::nullopt;
    return version.error();
}

// What the damaged-project alert says of a clip file of a later version.
std::string laterVersionDamage(const std::string& reason) {
    return "clip database: the file is of a later version than this program reads (" + reason +
           "); it is kept as it is, and the placeholder shown for it is not saved";
}

// The clip of the "animationClip" record; none, and why in damage, when the record cannot be had
// (a damaged record, page or document, or no record at all). A failure of the database itself is
// returned, and so is a document of a later version (laterVersionOf), which is no damage.
Result<std::shared_ptr<AnimationClip>> readClipDocument(db::Database& database, const json::ParseLimits& limits,
                                                        std::string& damage) {
    const auto damaged = [&](const Error& error) {
        damage = "clip database: the clip record does not load: " + error.message;
        return std::shared_ptr<AnimationClip>();
    };
    auto clipRow = database.fetchRow("SELECT * FROM \"animationClip\" LIMIT 1");
    if (!clipRow) {
        if (dbDecodeKindOfReadError(clipRow.error()) != DBDecodeKind::decodeError) return clipRow.error();
        return damaged(clipRow.error());
    }
    if (!*clipRow) return damaged(Error::notFound("there is no clip record"));
    auto record = AnimationClipLoader::AnimationClipRecord::fromRow(**clipRow);
    if (!record) return damaged(record.error());
    auto document = Serialization::parseJson(record->data, limits);
    if (!document) return damaged(document.error());
    if (document->isNull()) return damaged(Error::notFound("the clip record is empty"));
    auto decoded = AnimationClipCoding::decode(*document);
    if (!decoded) {
        if (std::optional<Error> later = laterVersionOf(*document)) return std::move(*later);
        return damaged(decoded.error());
    }
    return std::move(*decoded);
}

// Why a layer or drawing record does not decode, naming it; a later version says so.
Error recordDecodeError(std::string_view kind, const GUID& id, const Error& error) {
    const bool later = error.code == ErrorCode::unsupportedVersion;
    return Error(error.code, std::string(kind) + " " + id.text() +
                                 (later ? " is of a later version than this program reads: " : ": ") + error.message);
}

// The clip that stands in for one whose record did not load, holding the layers and drawings
// that did: the top of the layer order is every layer in no drawing, group or effect target, the
// background first, and the first camera among them is the clip's camera.
void orderPlaceholderLayers(AnimationClip& clip, const std::vector<GUID>& layersInRecordOrder) {
    std::vector<GUID> background, rest;
    for (const GUID& id : layersInRecordOrder) {
        const std::shared_ptr<BaseLayer> layer = clip.layers[id];
        if (!layer || layer->drawingId || layer->parentGroupId || layer->effectTargetId || isEffect(layer->type()))
            continue;
        if (layer->type() == LayerType::background) background.push_back(id);
        else rest.push_back(id);
        if (layer->type() == LayerType::camera && !clip.data.cameraLayer) clip.data.cameraLayer = id;
    }
    clip.data.animationLayerOrder = std::move(background);
    clip.data.animationLayerOrder.insert(clip.data.animationLayerOrder.end(), rest.begin(), rest.end());
}

// The ids a list names that have no record.
template <class Present>
void collectMissing(const std::vector<GUID>& named, const Present& present, std::vector<GUID>& missing) {
    for (const GUID& id : named)
        if (!present(id) && std::find(missing.begin(), missing.end(), id) == missing.end()) missing.push_back(id);
}

// "a, b, c and 4 more": at most five of the ids.
std::string someOf(const std::vector<GUID>& ids) {
    constexpr size_t SHOWN = 5;
    std::string text;
    for (size_t i = 0; i < ids.size() && i < SHOWN; ++i) text += (i > 0 ? ", " : "") + ids[i].text();
    if (ids.size() > SHOWN) text += " and " + std::to_string(ids.size() - SHOWN) + " more";
    return text;
}

// What the clip's records name that has no record of its own (a layer of the layer order, a
// group or a drawing; a drawing of a timeline layer), said in damage before the repair drops
// the names: such a record was lost.
void noteRecordsNamedButMissing(const AnimationClip& clip, std::vector<std::string>& damage) {
    const auto layerPresent = [&](const GUID& id) { return clip.layers.contains(id); };
    const auto drawingPresent = [&](const GUID& id) { return clip.drawings.contains(id); };
    std::vector<GUID> layers, drawings;
    collectMissing(clip.data.animationLayerOrder, layerPresent, layers);
    for (const auto& [id, layer] : clip.layers) {
        if (layer->type() == LayerType::group)
            collectMissing(static_cast<const GroupLayer&>(*layer).children, layerPresent, layers);
        else if (layer->type() == LayerType::standard)
            collectMissing(static_cast<const StandardAnimationLayer&>(*layer).drawings, drawingPresent, drawings);
    }
    for (const auto& [id, drawing] : clip.drawings) collectMissing(drawing->layers, layerPresent, layers);
    if (!layers.empty())
        damage.push_back("clip database: " + std::to_string(layers.size()) + " layer" + (layers.size() == 1 ? "" : "s") +
                         " the clip names " + (layers.size() == 1 ? "has" : "have") + " no record: " + someOf(layers));
    if (!drawings.empty())
        damage.push_back("clip database: " + std::to_string(drawings.size()) + " drawing" +
                         (drawings.size() == 1 ? "" : "s") + " the clip names " + (drawings.size() == 1 ? "has" : "have") +
                         " no record: " + someOf(drawings));
}

// No record of a clip file is longer than the file (with the journal a rollback may bring back),
// and none is read past the memory cap.
int64_t recordLimitOf(const std::filesystem::path& url) {
    const auto lengthOf = [](const std::filesystem::path& file) {
        const Result<fs::FileInfo> info = fs::fileInfo(file);
        return info ? std::min<uint64_t>(info->byteSize, uint64_t(AnimationClipLoader::MAX_RECORD_BYTES)) : uint64_t(0);
    };
    const uint64_t fileBytes = lengthOf(url) + lengthOf(SQLiteUtils::journalPath(url));
    return fileBytes > 0 ? std::min<int64_t>(int64_t(fileBytes), AnimationClipLoader::MAX_RECORD_BYTES)
                         : AnimationClipLoader::MAX_RECORD_BYTES;
}

// How a clip file is read: no value longer than recordLimit bytes; a clip record that does not
// load is an error, or, with placeholderId, leaves a placeholder clip of that id.
struct ClipReadOptions {
    int64_t recordLimit = AnimationClipLoader::MAX_RECORD_BYTES;
    std::optional<GUID> placeholderId;
};

// The read inside one read-only access. What can be read of a damaged file is given, with its
// damage in the clip's damageFoundOnLoad: records that do not read stand aside (a layer as a
// placeholder under its id), and a clip record that does not load leaves (when asked) a
// placeholder clip holding the layers and drawings that do.
Result<std::shared_ptr<AnimationClip>> readClip(db::Database& database, Progress* progress, const ClipReadOptions& options) {
    struct LengthLimit {
        db::Database& database;
        int64_t before;
        ~LengthLimit() { database.setLengthLimit(before); }
    } limit{database, database.setLengthLimit(options.recordLimit)};
    std::vector<std::string> damage;
    auto version = fetchMetaInt(database, "v");
    if (!version) {
        // A version record on a damaged page, or none: the one version there is is assumed. Only
        // a version record that reads can say the file is of a later format.
        if (dbDecodeKindOfReadError(version.error()) != DBDecodeKind::decodeError) return version.error();
        damage.push_back("clip database: the version record does not read: " + version.error().message);
    } else if (!*version) {
        damage.push_back("clip database: the file has no version record");
    } else {
        PEMLARK_TRY(Serialization::checkVersion((*version)->value, AnimationClipLoader::DATABASE_VERSION));
    }

    const json::ParseLimits limits{AnimationClipLoader::MAX_RECORD_STRING_BYTES};
    std::string clipDamage;
    auto document = readClipDocument(database, limits, clipDamage);
    if (!document) return document.error();
    std::shared_ptr<AnimationClip> clip = std::move(*document);
    const bool placeholder = !clip;
    if (placeholder) {
        if (!options.placeholderId) return Error::invalid(clipDamage);
        damage.push_back(std::move(clipDamage));
        GUID id = *options.placeholderId;
        if (auto idRow = database.fetchRow("SELECT \"id\" FROM \"animationClip\" LIMIT 1"); idRow && *idRow)
            if (auto stored = (*idRow)->text("id"); stored && FileIO::fileNameForId(*stored)) id = GUID(std::move(*stored));
        clip = std::make_shared<AnimationClip>(std::move(id), "Clip failed to load", 24.0f, Resolution{256, 256});
        clip->loadedFromSerializationVersion = AnimationClipCoding::CURRENT_VERSION;
    }

    clipProgressUntil(progress, 0.8f);
    // Each record is read and decoded alone: one that does not decode stands aside, a layer as a
    // placeholder under its id, and the rest of the clip loads.
    auto layerRows = clipRowIds(database, AnimationClipLoader::LayerRecord::TABLE, damage);
    if (!layerRows) return layerRows.error();
    std::vector<GUID> layerOrder;
    const float layerStep = 1.0f / static_cast<float>(std::max<size_t>(1, layerRows->size()));
    for (const int64_t rowId : *layerRows) {
        auto layer = readClipRecord<std::shared_ptr<BaseLayer>>(database, AnimationClipLoader::LayerRecord::TABLE, rowId, "\"id\", \"type\", \"data\"",
                                    [&](const db::Row& row) -> Result<std::shared_ptr<BaseLayer>> {
            auto layerRecord = AnimationClipLoader::LayerRecord::fromRow(row);
            if (!layerRecord) return layerRecord.error();
            auto value = Serialization::parseJson(layerRecord->data, limits);
            if (!value)
                return Error(value.error().code,
                             "clip database: layer " + layerRecord->id.text() + ": " + value.error().message);
            auto decoded = getLayerClass(layerRecord->type).decode(*value);
            if (!decoded) return recordDecodeError("layer", layerRecord->id, decoded.error());
            return decoded;
        });
        if (!layer) return layer.error();
        if (layer->value) {
            layerOrder.push_back((*layer->value)->id());
            clip->layers.add(std::move(*layer->value));
        } else {
            damage.push_back(layer->damage);
            if (layer->id && !clip->layers[*layer->id]) {
                layerOrder.push_back(*layer->id);
                clip->layers.add(std::make_shared<PlaceholderLayer>(*layer->id));
                clip->damagedLayers.insert(*layer->id);
            }
        }
        clipProgressAdd(progress, layerStep);
    }

    clipProgressUntil(progress, 0.9f);
    auto drawingRows = clipRowIds(database, AnimationClipLoader::DrawingRecord::TABLE, damage);
    if (!drawingRows) return drawingRows.error();
    const float drawingStep = 1.0f / static_cast<float>(std::max<size_t>(1, drawingRows->size()));
    for (const int64_t rowId : *drawingRows) {
        auto drawing = readClipRecord<std::shared_ptr<AnimationDrawing>>(database, AnimationClipLoader::DrawingRecord::TABLE, rowId, "\"id\", \"data\"",
                                      [&](const db::Row& row) -> Result<std::shared_ptr<AnimationDrawing>> {
            auto drawingRecord = AnimationClipLoader::DrawingRecord::fromRow(row);
            if (!drawingRecord) return drawingRecord.error();
            auto value = Serialization::parseJson(drawingRecord->data, limits);
            if (!value)
                return Error(value.error().code,
                             "clip database: drawing " + drawingRecord->id.text() + ": " + value.error().message);
            auto decoded = AnimationDrawing::fromJson(*value);
            if (!decoded) return recordDecodeError("drawing", drawingRecord->id, decoded.error());
            return decoded;
        });
        if (!drawing) return drawing.error();
        if (drawing->value) clip->drawings.addOrReplace(std::move(*drawing->value));
        else damage.push_back(drawing->damage);
        clipProgressAdd(progress, drawingStep);
    }

    clipProgressUntil(progress, 0.95f);
    if (placeholder) orderPlaceholderLayers(*clip, layerOrder);
    if (placeholder && clip->layers.count() == 0) {
        // No layer of it reads: it holds the background of a new placeholder.
        const std::shared_ptr<AnimationClip> fresh = AnimationClipLoader::createPlaceholder(AnimationClipHandle{clip->id()});
        for (const GUID& id : fresh->data.animationLayerOrder) clip->layers.add(fresh->layers[id]);
        clip->data.animationLayerOrder = fresh->data.animationLayerOrder;
    }
    noteRecordsNamedButMissing(*clip, damage);
    repairMissingChildren(*clip, std::nullopt);
    clip->damageFoundOnLoad.insert(clip->damageFoundOnLoad.end(), std::make_move_iterator(damage.begin()),
                                   std::make_move_iterator(damage.end()));
    return clip;
}

// The document of an older single-document clip file, read under the same bounds as a record of
// a clip database: a file past the record cap is refused before a byte of it is read, and no
// string of it past the string cap is decoded.
Result<json::Value> readOlderClipDocument(const std::filesystem::path& url) {
    const Result<fs::FileInfo> info = fs::fileInfo(url);
    if (!info) return info.error();
    if (info->byteSize > uint64_t(AnimationClipLoader::MAX_RECORD_BYTES))
        return Error::invalid("the clip document " + url.string() + " of " + std::to_string(info->byteSize) +
                              " bytes is longer than a clip record may be");
    auto bytes = FileIO::readFileWithError(url);
    if (!bytes) return bytes.error();
    return Serialization::parseJson(*bytes, json::ParseLimits{AnimationClipLoader::MAX_RECORD_STRING_BYTES});
}

Result<db::Blob> encodeClipJson(const json::Value& value) { return Serialization::toBytes(value); }

// Writes a row named by an added or updated set. An updated row that the file lacks is inserted.
Status writeClipRow(db::Database& database, const db::Row& row, std::string_view table, bool added) {
    if (added) return database.insert(table, row, db::Conflict::replace);
    Status updated = database.update(table, row);
    if (updated || updated.error().code != ErrorCode::record) return updated;
    return database.insert(table, row, db::Conflict::replace);
}

void deleteClipRow(db::Database& database, std::string_view table, const GUID& id, float step, Progress* progress) {
    auto deleted = database.deleteRow(table, db::Row(std::string(table)).set("id", id.text()));
    if (!deleted) {
        Logger::shared().error(deleted.error().message);
        return;
    }
    clipProgressAdd(progress, step);
}

// A record to write and the id it is stored under; both live in the clip (or its flags) for the
// whole write.
template <class T>
struct ClipEntry {
    const GUID* id = nullptr;
    const T* value = nullptr;
};

template <class T>
void sortClipEntriesById(typename std::vector<ClipEntry<T>>::iterator first,
                         typename std::vector<ClipEntry<T>>::iterator last) {
    sortByText(first, last, [](const ClipEntry<T>& entry) -> std::string_view { return entry.id->text(); });
}

// The layers of ids (every layer of the clip when none) as they are written: the clip's top-level
// order, then the others by id. The rows' order is what a clip whose record is damaged is put back
// together from. A layer the clip no longer holds is left out.
std::vector<ClipEntry<BaseLayer>> layersInWritingOrder(const AnimationClip& clip, const std::unordered_set<GUID>* ids) {
    std::vector<ClipEntry<BaseLayer>> ordered;
    ordered.reserve(ids ? ids->size() : size_t(clip.layers.count()));
    std::unordered_set<GUID> placed;
    for (const GUID& id : clip.data.animationLayerOrder)
        if ((!ids || ids->contains(id)) && placed.insert(id).second)
            if (const std::shared_ptr<BaseLayer> layer = clip.layers[id]) ordered.push_back({&id, layer.get()});
    const size_t top = ordered.size();
    if (ids) {
        for (const GUID& id : *ids)
            if (!placed.contains(id))
                if (const std::shared_ptr<BaseLayer> layer = clip.layers[id]) ordered.push_back({&id, layer.get()});
    } else {
        for (const auto& [id, layer] : clip.layers)
            if (!placed.contains(id)) ordered.push_back({&id, layer.get()});
    }
    sortClipEntriesById<BaseLayer>(ordered.begin() + std::ptrdiff_t(top), ordered.end());
    return ordered;
}

// The drawings of ids (every drawing when none) by id, which keeps the id index growing at its end.
std::vector<ClipEntry<AnimationDrawing>> drawingsInWritingOrder(const AnimationClip& clip,
                                                                const std::unordered_set<GUID>* ids) {
    std::vector<ClipEntry<AnimationDrawing>> ordered;
    ordered.reserve(ids ? ids->size() : size_t(clip.drawings.count()));
    if (ids) {
        for (const GUID& id : *ids)
            if (const AnimationDrawing* drawing = clip.drawings.get(id)) ordered.push_back({&id, drawing});
    } else {
        for (const auto& [id, drawing] : clip.drawings) ordered.push_back({&id, drawing.get()});
    }
    sortClipEntriesById<AnimationDrawing>(ordered.begin(), ordered.end());
    return ordered;
}

db::Row clipRowOf(const ClipEntry<BaseLayer>& entry, db::Blob data) {
    return AnimationClipLoader::LayerRecord{*entry.id, entry.value->type(), std::move(data)}.row();
}
db::Row clipRowOf(const ClipEntry<AnimationDrawing>& entry, db::Blob data) {
    return AnimationClipLoader::DrawingRecord{*entry.id, std::move(data)}.row();
}

// Writes the rows of entries into table, a batch at a time, so that the rows of a large clip are
// never all held at once: while one batch is written, the worker pool encodes the next (the write
// taking one participant, whichever claims it first: the connection is used by one thread at a
// time). The first record that does not encode stops the write there.
template <class T>
Status writeClipEntries(db::Database& database, const std::vector<ClipEntry<T>>& entries, std::string_view table,
                        bool added, float step, Progress* progress) {
    constexpr size_t BATCH = 1024;
    constexpr size_t SLICE = 32;  // entries per encoding task
    using Rows = std::vector<std::optional<Result<db::Row>>>;
    const auto encodeSlice = [&](Rows& rows, size_t first, size_t slice) {
        const size_t end = std::min(rows.size(), (slice + 1) * SLICE);
        for (size_t k = slice * SLICE; k < end; ++k) {
            const ClipEntry<T>& entry = entries[first + k];
            auto data = encodeClipJson(entry.value->toJson());
            rows[k] = data ? Result<db::Row>(clipRowOf(entry, std::move(*data))) : Result<db::Row>(data.error());
        }
    };
    const auto slicesOf = [&](const Rows& rows) { return (rows.size() + SLICE - 1) / SLICE; };
    const auto writeRows = [&](const Rows& rows) -> Status {
        for (const std::optional<Result<db::Row>>& row : rows) {
            if (!*row) return row->error();
            PEMLARK_TRY(writeClipRow(database, **row, table, added));
        }
        return {};
    };

    Rows writing, encoding(std::min(BATCH, entries.size()));
    dispatch::concurrentPerform(slicesOf(encoding), [&](size_t slice) { encodeSlice(encoding, 0, slice); });
    for (size_t first = 0; first < entries.size(); first += BATCH) {
        std::swap(writing, encoding);
        const size_t next = first + writing.size();
        encoding.assign(std::min(BATCH, entries.size() - next), std::nullopt);
        Status written;
        dispatch::concurrentPerform(1 + slicesOf(encoding), [&](size_t task) {
            if (task == 0) written = writeRows(writing);
            else encodeSlice(encoding, next, task - 1);
        });
        PEMLARK_TRY(written);
        if (progress) progress->setValue(progress->value() + step * float(writing.size()));
    }
    return {};
}

// The rows flags name; every row of the clip, as added, when there are no flags (a new file).
Status writeChangedRows(db::Database& database, const AnimationClip& clip, const ClipFlags* flags,
                        Progress* progress) {
    const size_t total = !flags ? size_t(clip.layers.count() + clip.drawings.count())
                                : flags->layersAddedSinceLastSerialization.size() +
                                      flags->layersUpdatedSinceLastSerialization.size() +
                                      flags->layersRemovedSinceLastSerialization.size() +
                                      flags->drawingsAddedSinceLastSerialization.size() +
                                      flags->drawingsUpdatedSinceLastSerialization.size() +
                                      flags->drawingsRemovedSinceLastSerialization.size();
    const float step = 1.0f / static_cast<float>(std::max<size_t>(1, total));
    using Layers = AnimationClipLoader::LayerRecord;
    using Drawings = AnimationClipLoader::DrawingRecord;
    if (!flags) {
        PEMLARK_TRY(writeClipEntries(database, layersInWritingOrder(clip, nullptr), Layers::TABLE, true, step, progress));
        return writeClipEntries(database, drawingsInWritingOrder(clip, nullptr), Drawings::TABLE, true, step, progress);
    }
    PEMLARK_TRY(writeClipEntries(database, layersInWritingOrder(clip, &flags->layersAddedSinceLastSerialization),
                                 Layers::TABLE, true, step, progress));
    PEMLARK_TRY(writeClipEntries(database, layersInWritingOrder(clip, &flags->layersUpdatedSinceLastSerialization),
                                 Layers::TABLE, false, step, progress));
    for (const GUID& id : flags->layersRemovedSinceLastSerialization)
        deleteClipRow(database, Layers::TABLE, id, step, progress);
    PEMLARK_TRY(writeClipEntries(database, drawingsInWritingOrder(clip, &flags->drawingsAddedSinceLastSerialization),
                                 Drawings::TABLE, true, step, progress));
    PEMLARK_TRY(writeClipEntries(database, drawingsInWritingOrder(clip, &flags->drawingsUpdatedSinceLastSerialization),
                                 Drawings::TABLE, false, step, progress));
    for (const GUID& id : flags->drawingsRemovedSinceLastSerialization)
        deleteClipRow(database, Drawings::TABLE, id, step, progress);
    return {};
}

// The write inside one transaction; flags are the clip's, read under their mutex.
Status writeClip(db::Database& database, const AnimationClip& clip, const ClipFlags& flags, bool fileExisted,
                 Progress* progress) {
    bool isNew = !fileExisted;
    if (!isNew) {
        // An interrupted creation leaves a database without tables: it is written as new.
        auto hasTables = database.tableExists(MetaIRecord::TABLE);
        if (!hasTables) return hasTables.error();
        isNew = !*hasTables;
    }
    if (isNew) {
        PEMLARK_TRY(database.create(MetaIRecord::table()));
        PEMLARK_TRY(database.create(AnimationClipLoader::DrawingRecord::table()));
        PEMLARK_TRY(database.create(AnimationClipLoader::LayerRecord::table()));
        PEMLARK_TRY(database.create(AnimationClipLoader::AnimationClipRecord::table()));
        PEMLARK_TRY(db::insert(database, MetaIRecord{"v", AnimationClipLoader::DATABASE_VERSION}));
    }
    PEMLARK_TRY(writeChangedRows(database, clip, isNew ? nullptr : &flags, progress));
    auto document = encodeClipJson(AnimationClipCoding::encode(clip));
    if (!document) return Error(document.error().code, "Failed to serialize animation clip: " + document.error().message);
    // One clip row: a row under another id (a clip that took its file's id) goes.
    const db::Value id[] = {db::Value(clip.id().text())};
    PEMLARK_TRY(database.execute("DELETE FROM \"animationClip\" WHERE \"id\" <> ?", id));
    return db::insert(database, AnimationClipLoader::AnimationClipRecord{clip.id(), std::move(*document)},
                      db::Conflict::replace);
}

// A read of a clip file, and whether a file that gives no clip is left as it is, never written over
// by what stands in for it: one of a later format, or one that reads but cannot be replaced by a
// fresh file now.
struct ClipFileRead {
    ClipReadResult result;
    bool leftAlone = false;
};

// The outcome of a failed open or read.
ClipFileRead clipReadFailure(const Error& error) {
    ClipFileRead read{ClipReadResult::fromReadError(error)};
    read.leftAlone = error.code == ErrorCode::unsupportedVersion;
    return read;
}

ClipFileRead readClipFile(const std::filesystem::path& url, Progress* progress) {
    clipProgressUntil(progress, 0.1f);
    auto queue = db::DatabaseQueue::open(url);
    // A file cut short does not open: what its pages hold is read all the same, and the file is
    // then replaced by a fresh one of it.
    std::optional<Error> cutShort;
    if (!queue && dbDecodeKindOfReadError(queue.error()) == DBDecodeKind::decodeError) {
        db::Configuration configuration;
        configuration.readOnly = true;
        configuration.readCutShort = true;
        if (auto read = db::DatabaseQueue::open(url, configuration)) {
            cutShort = queue.error();
            queue = std::move(read);
        }
    }
    if (!queue) return clipReadFailure(queue.error());
    const ClipReadOptions options{recordLimitOf(url), GUID(url.stem().string())};
    auto clip = (*queue)->read([&](db::Database& database) { return readClip(database, progress, options); });
    if (clip && cutShort)
        (*clip)->damageFoundOnLoad.insert((*clip)->damageFoundOnLoad.begin(),
                                         "clip database: the file does not open whole (" + cutShort->message +
                                             "); what its pages hold is read");
    const Status whole = !clip ? Status() : cutShort ? Status(*cutShort) : SQLiteUtils::checkOnOpen(**queue);
    closeDatabaseConnection(**queue);
    if (!clip) return clipReadFailure(clip.error());
    if (whole) return {ClipReadResult::success(std::move(*clip))};

    // A database that reads but cannot be trusted with a save is replaced, before any edit, by a
    // fresh one holding what was read; one that cannot be replaced is not opened.
    const Result<std::filesystem::path> recovered = SQLiteUtils::recoverIntoFreshFile(
        url, [&](const std::filesystem::path& fresh) { return AnimationClipLoader::save(**clip, fresh); });
    if (!recovered)
        return {ClipReadResult::decodeError(Error(whole.error().code, "Clip database " + url.string() + ": " +
                                                  whole.error().message + "; it is not opened, since it could not be recovered: " +
                                                  recovered.error().message)),
                true};
    Logger::shared().error("Clip database " + url.string() + ": " + whole.error().message +
                           "; recovered into a fresh file, the damaged one kept as " + recovered->string());
    return {ClipReadResult::success(std::move(*clip))};
}

// Whether a file that is no database may be an older clip file: its first byte that is no JSON
// space opens an object.
bool looksLikeClipDocument(const std::filesystem::path& url) {
    std::ifstream in(url, std::ios::binary);
    char c = 0;
    while (in.get(c))
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c == '{';
    return false;
}

// Whether the file can take the clip's rows as it stands: it has none of the clip tables yet (they
// are created), or all four with their columns.
Result<bool> takesClipRows(db::Database& database) {
    const db::TableDefinition* tables[] = {&MetaIRecord::table(), &AnimationClipLoader::DrawingRecord::table(),
                                           &AnimationClipLoader::LayerRecord::table(),
                                           &AnimationClipLoader::AnimationClipRecord::table()};
    size_t present = 0, whole = 0;
    for (const db::TableDefinition* table : tables) {
        auto exists = database.tableExists(table->name);
        if (!exists) return exists.error();
        if (!*exists) continue;
        ++present;
        auto columns = database.columns(table->name);
        if (!columns) return columns.error();
        std::vector<std::string> stored, expected;
        for (const db::ColumnInfo& column : *columns) stored.push_back(column.name);
        for (const db::ColumnDefinition& column : table->columns) expected.push_back(column.name);
        std::sort(stored.begin(), stored.end());
        std::sort(expected.begin(), expected.end());
        if (stored == expected) ++whole;
    }
    return present == 0 || whole == std::size(tables);
}

void deleteDatabaseFileUncoordinated(const std::filesystem::path& url) {
    FileIO::printIfFailed(FileIO::deleteFileUncoordinated(url));
    const std::filesystem::path journal = SQLiteUtils::journalPath(url);
    if (FileIO::fileExists(journal)) FileIO::printIfFailed(FileIO::deleteFileUncoordinated(journal));
}

// The clip files of the projects library. A clip is read from its newest file and written, as
// the next save of its project takes it, beside the package's own (ProjectSaves::stagedPath): a
// copy of the current file, flushed, with the changed rows written into it. Any thread.
class ProjectLibraryClipStore final : public AnimationClipManager::Store {
public:
    Result<std::shared_ptr<AnimationClip>> load(const AnimationClipHandle& handle, const GUID& projectId,
                                                Progress* progress) override {
        auto url = fileOf(handle.id, projectId);
        if (!url)
            return Error(url.error().code, "clip " + handle.id.text() + " of project " + projectId.text() +
                                               " is not loaded: " + url.error().message);
        const std::filesystem::path file = ProjectSaves::currentPath(*url, projectId);
        AnimationClipLoader::Loaded loaded = AnimationClipLoader::loadTellingDamage(file, progress);
        std::shared_ptr<AnimationClip> clip = std::move(loaded.clip);
        if (!clip && loaded.damage) {
            // A file that does not read at all: its scene stays, as a placeholder that tells why.
            clip = AnimationClipLoader::createPlaceholder(handle);
            clip->damageFoundOnLoad.push_back(std::move(*loaded.damage));
            if (loaded.keptAsItIs)
                mStandInsForKeptFiles.update([&](std::vector<std::weak_ptr<AnimationClip>>& standIns) {
                    std::erase_if(standIns, [](const std::weak_ptr<AnimationClip>& standIn) { return standIn.expired(); });
                    standIns.push_back(clip);
                });
        }
        if (clip && clip->id() != handle.id) {
            // The file's name wins: the clip saves back into its own file, never another's.
            Logger::shared().error("The clip database " + file.string() + " holds the id " + clip->id().text() +
                                   "; the clip takes its file's id " + handle.id.text());
            clip->setId(handle.id);
        }
        return clip;
    }

    Status write(AnimationClip& clip, const GUID& projectId) override {
        auto url = fileOf(clip.id(), projectId);
        if (!url) return url.error();
        if (standsInForAKeptFile(clip)) {
            Logger::shared().warning("Clip " + clip.id().text() + " of project " + projectId.text() +
                                     " is not saved: it stands in for a file kept as it is, " + url->string());
            return {};
        }
        const std::filesystem::path staged = ProjectSaves::stagedPath(*url, projectId);
        PEMLARK_TRY(FileIO::createAllIntermediateDirectories(staged));
        if (!FileIO::fileExists(staged)) {
            const std::filesystem::path current = ProjectSaves::currentPath(*url, projectId);
            if (FileIO::fileExists(current)) {
                FileCoordination coordination(current);
                PEMLARK_TRY(fs::copyItem(current, staged, true));
            }
        }
        bool fileExisted = FileIO::fileExists(staged);
        auto written = FileIO::coordinatedFileWriteAccess(staged, [&](const std::filesystem::path& file) {
            return AnimationClipLoader::writeDatabase(clip, file, fileExisted, nullptr);
        });
        if (!written) return Error::io("no write access to " + staged.string());
        return *written;
    }

private:
    [[nodiscard]] bool standsInForAKeptFile(const AnimationClip& clip) const {
        return mStandInsForKeptFiles.read([&](const std::vector<std::weak_ptr<AnimationClip>>& standIns) {
            return std::any_of(standIns.begin(), standIns.end(), [&](const std::weak_ptr<AnimationClip>& standIn) {
                const std::shared_ptr<AnimationClip> held = standIn.lock();
                return held.get() == &clip;
            });
        });
    }

    static Result<std::filesystem::path> fileOf(const GUID& clipId, const GUID& projectId) {
        PEMLARK_TRY(FileIO::fileNameForId(projectId.text()));
        PEMLARK_TRY(FileIO::fileNameForId(clipId.text()));
        return ProjectPaths::pathForAnimation(clipId, projectId);
    }

    // The placeholders made for files kept as they are (a later format's): never written.
    Atomic<std::vector<std::weak_ptr<AnimationClip>>> mStandInsForKeptFiles;
};

}  // namespace

// Records

db::Row AnimationClipLoader::AnimationClipRecord::row() const {
    return db::Row(std::string(TABLE)).set("id", id.text()).set("data", data);
}

Result<AnimationClipLoader::AnimationClipRecord> AnimationClipLoader::AnimationClipRecord::fromRow(const db::Row& row) {
    auto id = clipRecordId(row);
    if (!id) return id.error();
    auto data = row.blob("data");
    if (!data) return data.error();
    return AnimationClipRecord{std::move(*id), std::move(*data)};
}

const db::TableDefinition& AnimationClipLoader::AnimationClipRecord::table() {
    static const db::TableDefinition definition = clipTable(TABLE, false);
    return definition;
}

db::Row AnimationClipLoader::LayerRecord::row() const& { return LayerRecord(*this).row(); }

db::Row AnimationClipLoader::LayerRecord::row() && {
    return db::Row(std::string(TABLE))
        .reserve(3)
        .set("id", id.text())
        .set("type", static_cast<int64_t>(type))
        .set("data", std::move(data));
}

Result<AnimationClipLoader::LayerRecord> AnimationClipLoader::LayerRecord::fromRow(const db::Row& row) {
    auto id = clipRecordId(row);
    if (!id) return id.error();
    auto raw = row.integer("type");
    if (!raw) return raw.error();
    const std::optional<LayerType> type = layerTypeFromRaw(*raw);
    if (!type) return Error::invalid("clip database: layer " + id->text() + " has the unknown type " + std::to_string(*raw));
    auto data = row.blob("data");
    if (!data) return data.error();
    return LayerRecord{std::move(*id), *type, std::move(*data)};
}

const db::TableDefinition& AnimationClipLoader::LayerRecord::table() {
    static const db::TableDefinition definition = clipTable(TABLE, true);
    return definition;
}

db::Row AnimationClipLoader::DrawingRecord::row() const& { return DrawingRecord(*this).row(); }

db::Row AnimationClipLoader::DrawingRecord::row() && {
    return db::Row(std::string(TABLE)).reserve(2).set("id", id.text()).set("data", std::move(data));
}

Result<AnimationClipLoader::DrawingRecord> AnimationClipLoader::DrawingRecord::fromRow(const db::Row& row) {
    auto id = clipRecordId(row);
    if (!id) return id.error();
    auto data = row.blob("data");
    if (!data) return data.error();
    return DrawingRecord{std::move(*id), std::move(*data)};
}

const db::TableDefinition& AnimationClipLoader::DrawingRecord::table() {
    static const db::TableDefinition definition = clipTable(TABLE, false);
    return definition;
}

// Reading

ClipReadResult AnimationClipLoader::readDatabase(const std::filesystem::path& url, Progress* progress) {
    return readClipFile(url, progress).result;
}

Result<std::shared_ptr<AnimationClip>> AnimationClipLoader::loadFromOutside(const std::filesystem::path& url) {
    const auto refused = [&](const Error& error, std::string_view why) {
        return Error(error.code, "Imported clip database " + url.string() + " " + std::string(why) + ": " + error.message,
                     error.libraryCode, error.statement);
    };
    db::Configuration configuration;
    configuration.untrusted = db::UntrustedFile{{std::string(MetaIRecord::TABLE), std::string(AnimationClipRecord::TABLE),
                                                 std::string(LayerRecord::TABLE), std::string(DrawingRecord::TABLE)},
                                                {}};
    auto queue = db::DatabaseQueue::open(url, configuration);
    if (!queue) {
        if (dbDecodeKindOfReadError(queue.error()) != DBDecodeKind::noDB) return refused(queue.error(), "refused");
        // The older form: one JSON document of the whole clip.
        auto value = readOlderClipDocument(url);
        if (!value) return refused(value.error(), "is neither a database nor a readable clip document");
        if (value->isNull())
            return refused(Error::invalid("the document is null"), "is neither a database nor a clip document");
        auto decoded = AnimationClipCoding::decode(*value);
        if (!decoded) return refused(decoded.error(), "does not read as a clip");
        return std::move(*decoded);
    }
    const Result<fs::FileInfo> info = fs::fileInfo(url);
    const int64_t recordLimit =
        info && info->byteSize > 0 ? std::min<int64_t>(int64_t(info->byteSize), MAX_RECORD_BYTES) : MAX_RECORD_BYTES;
    const ClipReadOptions options{recordLimit, std::nullopt};
    auto clip = (*queue)->read([&](db::Database& database) { return readClip(database, nullptr, options); });
    closeDatabaseConnection(**queue);
    if (!clip) return refused(clip.error(), "does not read as a clip");
    return std::move(*clip);
}

std::shared_ptr<AnimationClip> AnimationClipLoader::load(const std::filesystem::path& url, Progress* progress) {
    return loadTellingDamage(url, progress).clip;
}

AnimationClipLoader::Loaded AnimationClipLoader::loadTellingDamage(const std::filesystem::path& url, Progress* progress) {
    if (!FileIO::fileExists(url)) {
        SQLiteUtils::preserveDatabaseForRecovery(url);
        return {};
    }
    if (progress) progress->beginLocalRanges(std::nullopt);
    std::optional<ClipFileRead> outcome = FileIO::coordinatedFileWriteAccess(
        url, [&](const std::filesystem::path& file) { return readClipFile(file, progress); });
    const DBDecodeKind kind = outcome ? outcome->result.kind : DBDecodeKind::randomDBError;

    if (kind == DBDecodeKind::success) {
        std::shared_ptr<AnimationClip> clip = std::move(*outcome->result.value);
        if (!clip->damageFoundOnLoad.empty()) {
            for (const std::string& what : clip->damageFoundOnLoad) Logger::shared().error(url.string() + ": " + what);
            SQLiteUtils::preserveDatabaseForRecovery(url);
        }
        clipProgressUntil(progress, 1.0f);
        clipProgressPop(progress);
        return {std::move(clip), std::nullopt};
    }
    // No clip: the file is kept aside as it is and its damage told. One of a later version stays
    // where it is with no copy beside it; neither it nor one that cannot be replaced now may be
    // written over by the placeholder that stands in for it.
    struct NoClip {
        bool keptAside = true;
        bool keptAsItIs = false;
    };
    const auto noClip = [&](std::string damage, const std::string& logged, NoClip how) {
        Logger::shared().error(logged);
        if (how.keptAside) SQLiteUtils::preserveDatabaseForRecovery(url);
        clipProgressPop(progress);
        return Loaded{nullptr, std::move(damage), how.keptAsItIs};
    };
    const auto ofALaterVersion = [&](const std::string& reason) {
        return noClip(laterVersionDamage(reason), "The clip file " + url.string() + " is of a later version: " + reason,
                      {.keptAside = false, .keptAsItIs = true});
    };
    if (kind != DBDecodeKind::noDB) {
        const std::string reason = outcome && outcome->result.error ? outcome->result.error->message
                                                                    : std::string("no file access");
        if (outcome && outcome->leftAlone) {
            if (outcome->result.error && outcome->result.error->code == ErrorCode::unsupportedVersion)
                return ofALaterVersion(reason);
            return noClip("clip database: the file cannot be opened now: " + reason +
                              "; it is kept as it is, and the placeholder shown for it is not saved",
                          reason, {.keptAsItIs = true});
        }
        return noClip("clip database: the file does not read: " + reason,
                      "Reading the clip database " + url.string() + " failed: " + reason, {});
    }
    if (!looksLikeClipDocument(url))
        return noClip("clip database: the file is neither a clip database nor a clip document",
                      "The clip file " + url.string() + " is neither a clip database nor a clip document", {});

    // The older form: one JSON document of the whole clip.
    clipProgressUntil(progress, 0.25f);
    clipProgressUntil(progress, 0.5f);
    auto value = readOlderClipDocument(url);
    if (!value)
        return noClip("clip file: the clip document does not read: " + value.error().message,
                      "Reading the clip file " + url.string() + " failed: " + value.error().message, {});
    if (value->isNull())
        return noClip("clip file: the clip document is empty", "The clip file " + url.string() + " holds null", {});
    auto decoded = AnimationClipCoding::decode(*value);
    if (!decoded) {
        if (const std::optional<Error> later = laterVersionOf(*value)) return ofALaterVersion(later->message);
        return noClip("clip file: the clip document does not load: " + decoded.error().message,
                      "Decoding the clip file " + url.string() + " failed: " + decoded.error().message, {});
    }
    std::shared_ptr<AnimationClip> clip = std::move(*decoded);
    clipProgressUntil(progress, 0.95f);
    // What the read had to cut keeps the old file aside before the conversion replaces it.
    if (!clip->damageFoundOnLoad.empty()) {
        for (const std::string& what : clip->damageFoundOnLoad) Logger::shared().error(url.string() + ": " + what);
        SQLiteUtils::preserveDatabaseForRecovery(url);
    }
    std::filesystem::path temporary = url;
    temporary += ".tmp";
    if (FileIO::fileExists(temporary)) FileIO::printIfFailed(FileIO::deleteFile(temporary));
    if (FileIO::isWritable(temporary) && FileIO::isWritable(url)) {
        // The old file is replaced only by a complete database.
        if (Status status = save(*clip, temporary); status) {
            FileIO::printIfFailed(FileIO::safeMoveAndReplace(temporary, url));
        } else {
            Logger::shared().error("Failed to convert the clip file " + url.string() + ": " + status.error().message);
            if (FileIO::fileExists(temporary)) FileIO::printIfFailed(FileIO::deleteFile(temporary));
        }
    }
    clipProgressUntil(progress, 1.0f);
    clipProgressPop(progress);
    return {std::move(clip), std::nullopt};
}

// Writing

Status AnimationClipLoader::save(AnimationClip& clip, const std::filesystem::path& url, Progress* progress) {
    if (progress) progress->beginLocalRanges(std::nullopt);
    bool fileExisted = FileIO::fileExists(url);
    (void)FileIO::createAllIntermediateDirectories(url);
    auto written = FileIO::coordinatedFileWriteAccess(
        url, [&](const std::filesystem::path& file) { return writeDatabase(clip, file, fileExisted, progress); });
    clipProgressPop(progress);
    if (!written) return Error::io("no write access to " + url.string());
    return *written;
}

Status AnimationClipLoader::writeDatabase(AnimationClip& clip, const std::filesystem::path& url, bool& fileExisted,
                                          Progress* progress) {
    auto queue = db::DatabaseQueue::open(url);
    // A file whose tables are not the clip's takes none of its rows either.
    if (queue) {
        auto usable = (*queue)->inDatabase([](db::Database& database) { return takesClipRows(database); });
        if (!usable || !*usable) closeDatabaseConnection(**queue);
        if (!usable) return usable.error();
        if (!*usable) queue = Error::invalid("the clip tables of " + url.string() + " have other columns");
    }
    if (!queue) {
        // What SQLite cannot open is replaced by a new database holding the whole clip.
        deleteDatabaseFileUncoordinated(url);
        fileExisted = false;
        queue = db::DatabaseQueue::open(url);
        if (!queue) return queue.error();
    }
    // Every writing connection wipes the pages it frees.
    Status status = (*queue)->inDatabase([](db::Database& database) { return database.execute("PRAGMA secure_delete;"); });
    if (status) {
        // The change flags stay locked until the transaction has committed: edits marked meanwhile
        // wait, and a failed write leaves every mark for the next one.
        status = clip.changeFlags.tryUpdate([&](ClipFlags& flags) -> Status {
            PEMLARK_TRY((*queue)->write(
                [&](db::Database& database) { return writeClip(database, clip, flags, fileExisted, progress); }));
            flags = ClipFlags();
            return {};
        });
    }
    closeDatabaseConnection(**queue);
    return status;
}

Result<AnimationClipLoader::PixelLayerCensus> AnimationClipLoader::pixelLayerCensus(const std::filesystem::path& url) {
    if (!FileIO::fileExists(url)) return Error::notFound("no clip file " + url.string());
    auto queue = db::DatabaseQueue::open(url);
    if (!queue) return queue.error();
    const ClipReadOptions options{recordLimitOf(url), GUID(url.stem().string())};
    auto clip = (*queue)->read([&](db::Database& database) { return readClip(database, nullptr, options); });
    closeDatabaseConnection(**queue);
    if (!clip) return clip.error();
    PixelLayerCensus census;
    for (const auto& [id, layer] : (*clip)->layers)
        if (layer->type() == LayerType::pixel) census.pixelLayers.push_back(id);
    census.damage = std::move((*clip)->damageFoundOnLoad);
    return census;
}

void AnimationClipLoader::cleanupDatabase(const std::filesystem::path& url) {
    auto queue = db::DatabaseQueue::open(url);
    Status status = queue ? (*queue)->vacuum() : Status(queue.error());
    if (queue)
        if (Status closed = (*queue)->close(); status && !closed) status = closed;
    if (!status) Logger::shared().error("error in cleanupDatabase(forClipAtURL: " + url.string() + ") - " + status.error().message);
}

// Default clips

std::shared_ptr<AnimationClip> AnimationClipLoader::createMinimalAnimationClip(GUID id, std::optional<std::string> name,
                                                                              float fps, Resolution resolution,
                                                                              bool hideBackgroundLayer) {
    return AnimationClipManager::makeClip(std::move(id), std::move(name), fps, resolution, hideBackgroundLayer, false);
}

std::shared_ptr<AnimationClip> AnimationClipLoader::createPlaceholder(const AnimationClipHandle& handle) {
    return createMinimalAnimationClip(handle.id, "Clip failed to load", 24, Resolution{256, 256}, false);
}

std::shared_ptr<AnimationClipManager::Store> AnimationClipLoader::projectLibraryStore() {
    return std::make_shared<ProjectLibraryClipStore>();
}

}  // namespace pemlark
