#pragma once
// The video and image file types as the export panels' file-type lists show them: every case in
// order, each by its text ("MP4", "MOV"; "PNG", "JPEG", "TIFF", "BMP", "TGA").
#include "engine/io/export/ExportSettings.hpp"
#include "engine/toolkit/views/PickerListView.hpp"

#include <array>
#include <span>
#include <string>

namespace pemlark {

template <>
struct PickerItemTraits<ExportVideoFileType> {
    static std::span<const ExportVideoFileType> allCases() {
        static constexpr std::array<ExportVideoFileType, 2> ALL{ExportVideoFileType::mp4, ExportVideoFileType::mov};
        return ALL;
    }
    static std::string description(ExportVideoFileType type) { return std::string(toString(type)); }
};

template <>
struct PickerItemTraits<ExportImageFileType> {
    static std::span<const ExportImageFileType> allCases() {
        static constexpr std::array<ExportImageFileType, 5> ALL{ExportImageFileType::png, ExportImageFileType::jpeg,
                                                                ExportImageFileType::tiff, ExportImageFileType::bmp,
                                                                ExportImageFileType::tga};
        return ALL;
    }
    static std::string description(ExportImageFileType type) { return std::string(toString(type)); }
};

}  // namespace pemlark
