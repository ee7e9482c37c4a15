/*
 * Tries one target name after another until a rename succeeds, with the coordination object alive
 * across all the attempts.
 */
#include "engine/core/UnreadableFile.hpp"

#include "platform/foundation/FileCoordination.hpp"

#include <string>

namespace pemlark {
namespace {

constexpr std::string_view UNREADABLE_SUFFIX = ".unreadable";
// Numbered names tried after the plain one.
constexpr int MAX_NUMBERED_COPIES = 1000;

}  // namespace

Result<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path& url) {
    FileCoordination coordination(url);
    // Pass 0 tries the plain suffix and passes 1 to 1000 the numbered ones, 1001 names in all.
    for (int i = 0; i <= MAX_NUMBERED_COPIES; ++i) {
        std::filesystem::path target = url;
        target += UNREADABLE_SUFFIX;
        if (i > 0) {
            target += ".";
            target += std::to_string(i);
        }
        const Result<bool> moved = renameWithoutReplacing(url, target);
        // An error ends the search at once; a false result moves on to the next name.
        if (!moved) return Error{moved.error().code, "cannot move " + url.string() + " aside: " + moved.error().message};
        if (*moved) return target;
    }
    return Error::io("cannot move " + url.string() + " aside: no free name");
}

}  // namespace pemlark
