/*
 * Captures a brush collection, and one brush of it when asked, and writes them into a package on
 * the export queue. exportBrush looks the collection up on the calling thread and then takes the
 * same road as exportBrushCollection, which hands the work to writeBrushPackage. The resources
 * captured there are recorded in a list and given back after the completion has been called.
 */
#include "engine/io/export/BrushExport.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushPackage.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/io/export/ExportFiles.hpp"

#include <vector>

namespace pemlark {

namespace {

// The worker: what it captures is released after the completion has run.
void writeBrushPackage(const GUID& collectionId, const std::optional<GUID>& onlyBrush, BrushManager& brushes,
                       ResourceManager& resources, const BrushExportCompletion& completion) {
    const std::shared_ptr<BrushCollection> collection =
        resources.tryGetAndCapture(std::make_shared<BrushCollectionHandle>(collectionId), false);
    // Nothing has been captured yet, so this exit needs no release; the later ones do.
    if (!collection) {
        completion(Error::general("brush export: the collection " + collectionId.text() + " cannot be loaded"));
        return;
    }
    // One entry per successful capture, duplicates included: a brush captured as onlyBrush and
    // again through source.brush stands here twice and is released twice, which keeps captures and
    // releases paired. The lambda reads the list by reference, so it covers brushes added while
    // the package is written.
    std::vector<std::shared_ptr<Resource>> captured{collection};
    const auto release = [&] {
        for (const std::shared_ptr<Resource>& resource : captured) resources.release(resource);
    };

    std::string name = BrushManager::getDisplayName(*collection);
    std::string_view extension = BrushPackage::brushCollectionPackageExtension;
    if (onlyBrush) {
        const std::shared_ptr<BrushSettingsContainer> brush =
            resources.tryGetAndCapture(std::make_shared<BrushSettingsHandle>(*onlyBrush), false);
        if (!brush) {
            completion(Error(ErrorCode::writeFailed, "brush export: the brush " + onlyBrush->text() + " cannot be loaded"));
            release();
            return;
        }
        captured.push_back(brush);
        name = BrushManager::getDisplayName(*brush);
        extension = BrushPackage::brushPackageExtension;
    }

    BrushPackage::Source source;
    source.collection = collection;
    source.onlyBrush = onlyBrush;
    source.brush = [&](const BrushSettingsHandle& handle) -> std::shared_ptr<const BrushSettingsContainer> {
        std::shared_ptr<BrushSettingsContainer> brush =
            resources.tryGetAndCapture(std::make_shared<BrushSettingsHandle>(handle), false);
        // A brush that cannot be loaded goes back as null and stays out of the list, so release
        // meets no null entry.
        if (brush) captured.push_back(brush);
        return brush;
    };
    source.texture = [&](const GUID& id) { return brushes.getBrushTexture(id, std::nullopt); };
    source.texturesDir = BrushManager::texturesDir();
    // Must come before the write: a package of the same name from an earlier export is deleted
    // here. A collection shown as Inks gives Inks.fmbrushes.
    const std::filesystem::path archive = makeExportFileURL(name, extension);
    const Status written = BrushPackage::write(source, exportsDirectory(), archive);
    // Whatever code the writer failed with is replaced by writeFailed; its message is kept behind
    // the prefix.
    completion(written ? ExportResult{archive}
                       : ExportResult{Error(ErrorCode::writeFailed, "brush export: " + written.error().message)});
    release();
}

}  // namespace

void exportBrush(const GUID& brushId, const std::shared_ptr<BrushManager>& brushes,
                 const std::shared_ptr<ResourceManager>& resources, BrushExportCompletion completion) {
    const std::optional<BrushCollectionHandle> collection =
        brushes->findCollectionOfBrush(BrushSettingsHandle(brushId), *resources);
    if (!collection) {
        completion(Error::general("brush export: the brush " + brushId.text() + " is in no collection"));
        return;
    }
    exportBrushCollection(collection->id(), brushId, brushes, resources, std::move(completion));
}

void exportBrushCollection(const GUID& collectionId, std::optional<GUID> onlyBrush,
                           const std::shared_ptr<BrushManager>& brushes, const std::shared_ptr<ResourceManager>& resources,
                           BrushExportCompletion completion) {
    // The closure owns copies of both shared pointers, so the references passed to the worker stay
    // valid until it returns, even when the caller has dropped its own.
    Threads::async(Threads::export_(), [collectionId, onlyBrush = std::move(onlyBrush), brushes, resources,
                                        completion = std::move(completion)] {
        writeBrushPackage(collectionId, onlyBrush, *brushes, *resources, completion);
    });
}

}  // namespace pemlark
