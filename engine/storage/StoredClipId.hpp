#pragma once
// The place below a package's "Animations" folder of a stored clip whose id names no file: older
// saves gave a movie's clip the id "<video id>/<id>" and kept it in a folder of the video's id.
#include "engine/core/FileIO.hpp"

#include <filesystem>
#include <string_view>

namespace pemlark {

// The relative path of the "/"-separated components of id, each a file name (fileNameForId);
// never one that leads upwards.
[[nodiscard]] inline Result<std::filesystem::path> nestedPathForClipId(std::string_view id) {
    std::filesystem::path path;
    size_t start = 0;
    while (true) {
        const size_t end = id.find('/', start);
        Result<std::string> name =
            FileIO::fileNameForId(end == std::string_view::npos ? id.substr(start) : id.substr(start, end - start));
        if (!name) return name.error();
        path /= *name;
        if (end == std::string_view::npos) return path;
        start = end + 1;
    }
}

}  // namespace pemlark
