// libFuzzer target: a project package whose top-level folder name, extra files and "data" come
// from the input, zipped and read as a project file, then merged into an empty open project in a
// scratch library. A refused package leaves nothing; an accepted one names only plain ids and its
// merge either succeeds or changes nothing of the open project's folder; the import's own scratch
// folder is gone either way.
//
// Input: a flags byte (1: a texture file named by the second name, 2: a second top-level folder
// holding "data", 4: the second name as a file beside "data"), the folder name and the second
// name (each a length byte and its bytes), then the bytes of "data".
#include "fuzz/FuzzSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/io/import/ProjectFileImport.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/Zip.hpp"

#include <set>
#include <string>

using namespace pemlark;

namespace {

// A name the file system takes for one folder or file: no separator or NUL, never "." or "..".
std::string projectFuzzName(fuzz::Input& input, const char* fallback) {
    const size_t length = input.byte();
    std::string name;
    for (size_t i = 0; i < length; ++i) {
        const char c = char(input.byte());
        if (c != '/' && c != '\0') name.push_back(c);
    }
    if (name.empty() || name == "." || name == "..") name = fallback;
    return name;
}

std::set<std::string> projectFuzzFilesBelow(const std::filesystem::path& folder) {
    std::set<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        files.insert(std::filesystem::relative(it->path(), folder).string());
    return files;
}

bool projectFuzzEmptyOrMissing(const std::filesystem::path& folder) {
    std::error_code ec;
    return !std::filesystem::exists(folder, ec) || std::filesystem::recursive_directory_iterator(folder, ec) ==
                                                       std::filesystem::recursive_directory_iterator();
}

// The library's folders inside the scratch folder when no one pointed them elsewhere first.
void projectFuzzRedirectFolders() {
    static const bool redirected = [] {
        if (const char* set = std::getenv("PEMLARK_DOCUMENTS_DIR"); set && *set) return false;
        const auto root = fuzz::scratchFolder() / "user";
        std::filesystem::create_directories(root / "tmp");
        ::setenv("PEMLARK_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        return true;
    }();
    (void)redirected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    projectFuzzRedirectFolders();
    fuzz::Input input{data, size};
    const uint8_t flags = input.byte();
    const std::string folderName = projectFuzzName(input, "P");
    const std::string otherName = projectFuzzName(input, "T");

    const auto root = fuzz::scratchFolder() / "project_package";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    const auto top = root / "in" / "package";
    const auto package = top / folderName;
    fuzz::writeFile(package / "data", input.rest());
    if (flags & 1) fuzz::writeFile(package / "Textures" / otherName, input.rest().first(input.rest().size() / 2));
    if (flags & 2) fuzz::writeFile(top / (folderName + "-2") / "data", input.rest());
    if (flags & 4) fuzz::writeFile(package / otherName, input.rest());
    const auto file = root / "Fuzzed.fmproj";
    // One top-level folder unless the second was asked for: the archive of the package folder.
    if (!Zip::zip(flags & 2 ? top : package, file, false, nullptr).ok()) return 0;

    const std::filesystem::path& scratch = ProjectPaths::tempProjectImportDir();
    {
        auto unpacked = ProjectPackage::unpack(file, nullptr);
        if (!unpacked) {
            fuzz::require(projectFuzzEmptyOrMissing(scratch), "project_package", "a refused package leaves nothing");
            return 0;
        }
        fuzz::require(!(flags & 2), "project_package", "two top-level folders are refused");
        ProjectPackage& accepted = **unpacked;
        const std::filesystem::path inside = accepted.folder().lexically_relative(scratch);
        fuzz::require(!inside.empty() && *inside.begin() != "..", "project_package", "the package is unpacked inside");

        Project open(GUID(), "Open", 24, Resolution{64, 64}, TexturePixelFormat::bgra8,
                     ProjectResources::registryFactory().makeEmpty());
        const std::filesystem::path openFolder = ProjectPaths::projectFolderPath(open.id());
        fuzz::require(bool(open.save(openFolder / "data")), "project_package", "the open project saves");
        const std::set<std::string> before = projectFuzzFilesBelow(openFolder);
        const auto merged = mergeProjectPackage(accepted, open, std::nullopt);
        if (!merged)
            fuzz::require(projectFuzzFilesBelow(openFolder) == before, "project_package",
                          "a failed merge changes nothing");
        std::filesystem::remove_all(openFolder, ec);
    }
    fuzz::require(projectFuzzEmptyOrMissing(scratch), "project_package", "the scratch folder goes");
    return 0;
}
