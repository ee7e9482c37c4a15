/*
 * Imports a brush pack in two stages, textures first and then brushes, because the presets refer
 * to the textures by the ids the first stage returns. The header and a scan of the sections come
 * before anything is stored, and the scan also supplies the total for the progress. Each preset
 * then becomes a brush in a new collection, its hardness tips being rendered on demand. If a brush
 * cannot be added, the collection and the textures this import made are taken out again.
 */
#include "engine/io/import/ABRImport.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/ABRHardness.hpp"
#include "engine/io/import/ABRPack.hpp"
#include "engine/storage/StreamReader.hpp"

#include <limits>
#include <vector>

namespace pemlark::abr {

namespace {

// Ties the progress range to a scope, so that every early return of the import closes it. Copying
// is deleted because a copy would pop the range a second time. Without a progress it does nothing.
struct LocalRange {
    Progress* progress;
    explicit LocalRange(Progress* p) : progress(p) {
        if (progress)
            progress->beginLocalRanges(std::nullopt);
    }
    ~LocalRange() {
        if (progress)
            progress->popLocalRange();
    }
    LocalRange(const LocalRange&) = delete;
    LocalRange& operator=(const LocalRange&) = delete;
};

// The shared texture a hardness id stands for, rendered when the library lacks it; the ids of
// textures made are added to made.
void resolveHardness(BrushSettings& settings, const PackDestination& destination, std::vector<GUID>& made) {
    // An id that names no hardness leaves the settings as they are.
    const std::optional<float> hardness = hardnessOfTexture(settings.shapeTexture.text());
    if (!hardness)
        return;
    const HardnessTexture texture =
        makeHardnessTexture(hardnessTip(*hardness), destination.brushes.sharedLibrary()->brushLibrary,
                            destination.texturesDir, destination.renderer, destination.resources);
    // This may be the plain round tip, when the soft one could not be made; the brush is still
    // imported.
    settings.shapeTexture = texture.shapeTexture;
    if (texture.made)
        made.push_back(texture.shapeTexture);
}

}  // namespace

std::string collectionName(std::string_view filename) {
    std::string name(filename);
    // The search resumes where the text was cut, since the rest has moved up to that place:
    // "a.abr.abr" becomes "a.abr" and then "a".
    for (size_t at = name.find(".abr"); at != std::string::npos; at = name.find(".abr", at))
        name.erase(at, 4);
    return name;
}

PackImport importBrushPack(StreamReader& reader, std::string_view filename, const PackDestination& destination,
                           Progress* progress) {
    const LocalRange range(progress);
    const auto header = readPackHeader(reader);
    if (header.error)
        return {std::nullopt, header.error};
    const auto scan = scanSections(reader);
    if (scan.error)
        return {std::nullopt, scan.error};
    const std::optional<List>& presets = scan.value->presets;
    if (scan.value->recordCount == 0 && !presets)
        return {std::nullopt, packError(ErrorCode::invalid)};

    // With 3 records and 5 presets the total is 8, so the progress stands at 0.375 once the
    // records are done. It can be 0 when the preset list is empty, hence the test before the
    // division.
    const int64_t total = scan.value->recordCount + (presets ? int64_t(presets->size()) : 0);
    int64_t done = 0;
    const auto step = [&] {
        ++done;
        if (progress && total > 0)
            progress->setValue(float(done) / float(total));
    };
    Atomic<BrushLibrary>& library = destination.brushes.sharedLibrary()->brushLibrary;
    const auto isCancelled = [progress] { return progress && progress->isCancelled(); };
    const auto textures =
        readPackTextures(reader, header.value->subVersion, library, destination.texturesDir, isCancelled, step);
    if (textures.error)
        return {std::nullopt, textures.error};
    // Neither an error nor a value means that the read was cancelled.
    if (!textures.value)
        return {std::nullopt, std::nullopt, true};
    if (!presets) {
        if (progress)
            progress->setValue(1);
        // A success with no collection: the textures stay in the library.
        return {};
    }

    const BrushCollectionHandle collection =
        destination.brushes.addBrushCollection(GUID(), collectionName(filename), destination.resources);
    // Collected over all presets, because a failure at a later one must also remove the tips
    // rendered for earlier ones.
    std::vector<GUID> hardnessTextures;
    for (const Item& item : *presets) {
        const Dictionary& preset = *item.as<Dictionary>();
        // Taken anew for each preset, so that it includes the hardness textures stored for the
        // ones before.
        const BrushLibrary current = library.value();
        BrushSettings settings = presetDefaults();
        (void)applyDescriptor(preset, settings, *textures.value, current);
        std::optional<BrushSettings> dual = dualBrush(preset, settings, *textures.value, current);
        resolveHardness(settings, destination, hardnessTextures);
        if (dual)
            resolveHardness(*dual, destination, hardnessTextures);
        if (!destination.brushes.addBrush(destination.resources, collection, std::move(settings), std::move(dual),
                                          std::numeric_limits<int64_t>::max(), true)) {
            // The collection just made cannot be had: nothing of the pack stays listed.
            library.update([&](BrushLibrary& value) { std::erase(value.collections, collection); });
            // The pack's textures and the hardness tips made here are joined into one set for
            // removal; tips that were in the library beforehand are not in it.
            TextureIds made = *textures.value;
            for (const GUID& id : hardnessTextures)
                made.emplace(id.text(), id);
            removeTextures(made, library, destination.texturesDir);
            return {std::nullopt, packError(ErrorCode::writeFailed)};
        }
        step();
    }
    // Ends at exactly 1 even when there was nothing to count.
    if (progress)
        progress->setValue(1);
    return {collection, std::nullopt};
}

}  // namespace pemlark::abr
