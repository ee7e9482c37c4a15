#pragma once
// Declarations of the io area's types, for headers that only name them.

namespace pemlark {

struct AssetImportResult;
struct ExportClipsContext;
class ImportEngine;
struct ImportNote;
struct ImportOptions;

}  // namespace pemlark
