#pragma once
// The outcome of an export, which backups report as well: the written file, or why there is none.
#include <cstdint>
#include <filesystem>
#include <variant>

namespace pemlark {

enum class ExportError : uint8_t { unknown, nothingToExport, exportCancelled, failedToWriteFile, exceededPSDLayerLimit };

struct ExportResult {
    std::variant<std::filesystem::path, ExportError> value;

    [[nodiscard]] bool isSuccess() const { return std::holds_alternative<std::filesystem::path>(value); }
    [[nodiscard]] const std::filesystem::path* url() const { return std::get_if<std::filesystem::path>(&value); }
    [[nodiscard]] const ExportError* error() const { return std::get_if<ExportError>(&value); }
};

}  // namespace pemlark
