#pragma once
// The outcome of an export, which backups report as well: the written file, or the Error that says
// why there is none. Its code is nothingToExport, cancelled, writeFailed, exceededLayerLimit (more
// layers than a layered document holds) or general.
#include "platform/foundation/Result.hpp"

#include <filesystem>

namespace pemlark {

using ExportResult = Result<std::filesystem::path>;

}  // namespace pemlark
