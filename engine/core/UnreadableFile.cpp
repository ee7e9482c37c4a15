#include "engine/core/UnreadableFile.hpp"

#include "platform/foundation/FileCoordination.hpp"

#include <string>
#include <system_error>

namespace pemlark {
namespace {

constexpr std::string_view UNREADABLE_SUFFIX = ".unreadable";
// Numbered names tried after the plain one.
constexpr int MAX_NUMBERED_COPIES = 1000;

}  // namespace

Result<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path& url) {
    FileCoordination coordination(url);
    std::error_code ec;
    for (int i = 0; i <= MAX_NUMBERED_COPIES; ++i) {
        std::filesystem::path target = url;
        target += UNREADABLE_SUFFIX;
        if (i > 0) {
            target += ".";
            target += std::to_string(i);
        }
        if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found) continue;
        std::filesystem::rename(url, target, ec);
        if (ec) return Error::io("cannot move " + url.string() + " aside: " + ec.message());
        return target;
    }
    return Error::io("cannot move " + url.string() + " aside: no free name");
}

}  // namespace pemlark
