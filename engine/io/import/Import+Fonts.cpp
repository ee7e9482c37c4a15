// The font branch of the import: the user's fonts folder and the process's font registrations.
#include "engine/io/import/Import.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "platform/foundation/FileSystem.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/text/FontRegistry.hpp"

#include <string>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pemlark {
namespace {

bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    Result<std::vector<std::byte>> first = FileIO::readFileWithError(a);
    Result<std::vector<std::byte>> second = FileIO::readFileWithError(b);
    return first && second && *first == *second;
}

}  // namespace

std::optional<Error> Import::importFont(const std::filesystem::path& url, AnimationEditor* editor) {
    const auto fail = [&](const std::string& why) -> std::optional<Error> {
        return Error(ErrorCode::io, "the font " + url.string() + " was not imported: " + why);
    };
    // Only the file's own plain name may join the folder: never "..", a hidden path or a separator.
    Result<std::string> name = FileIO::fileNameForId(url.filename().string());
    if (!name) return fail("its name cannot name a file in the fonts folder");
    if (text::FontRegistry::facesInFile(url).empty()) return fail("it holds no readable font");
    // The file itself, not a link to it: the folder keeps its own copy of the bytes.
    std::error_code ec;
    const std::filesystem::path source = std::filesystem::canonical(url, ec);
    if (ec) return fail(ec.message());
    const std::filesystem::path& folder = FileIO::fontsDir();
    const std::filesystem::path destination = folder / *name;
    if (FileIO::fileExists(destination)) {
        if (sameBytes(source, destination)) return std::nullopt;
        return fail("a different font file named " + *name + " is already imported");
    }
    if (Status made = FileIO::createDirectory(folder); !made) return fail(made.error().message);
    // Staged under a name the folder's scan skips, synced, then moved in without replacing: a kill
    // never leaves a half-copied font under the real name.
    const std::filesystem::path staging = folder / ("." + *name + "." + newUUIDString() + ".part");
    if (Status copied = fs::copyItem(source, staging, true); !copied) {
        (void)fs::removeItem(staging);
        return fail(copied.error().message);
    }
    if (Status moved = fs::moveItem(staging, destination); !moved) {
        (void)fs::removeItem(staging);
        return fail(moved.error().message);
    }
    (void)fs::syncFolder(folder);
    if (!text::FontRegistry::registerFontsForProcess(destination)) {
        FileIO::printIfFailed(FileIO::deleteFile(destination));
        return fail("the font could not be registered");
    }
    if (editor && editor->editor()) editor->editor()->setNeedsRefresh(RefreshFlags::fontImported);
    return std::nullopt;
}

}  // namespace pemlark
