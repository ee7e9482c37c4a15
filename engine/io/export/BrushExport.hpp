#pragma once
// Brushes as package files: a whole collection ("fmbrushes", named after the collection's shown
// name) or one brush with its collection ("fmbrush", named after the brush's shown name), staged
// in "Exports/" and zipped. The package is written on the export queue, whose thread calls the
// completion exactly once; callers that touch the interface hop to the main thread themselves.
#include "engine/brush/Forward.hpp"
#include "engine/storage/ExportResult.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class GUID;
class ResourceManager;

using BrushExportCompletion = std::function<void(ExportResult)>;

// The brush with its collection: unknown at once, on the caller's thread, when no collection
// holds the brush. Main thread.
void exportBrush(const GUID& brushId, const std::shared_ptr<BrushManager>& brushes,
                 const std::shared_ptr<ResourceManager>& resources, BrushExportCompletion completion);
// The collection, or only the one brush of it. unknown when the collection cannot be had,
// failedToWriteFile when a brush or texture cannot be had or a file cannot be written.
void exportBrushCollection(const GUID& collectionId, std::optional<GUID> onlyBrush,
                           const std::shared_ptr<BrushManager>& brushes, const std::shared_ptr<ResourceManager>& resources,
                           BrushExportCompletion completion);

}  // namespace pemlark
