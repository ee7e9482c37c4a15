// libFuzzer target: the ZIP reader over a fuzzed archive file. Whatever it does, nothing lands
// outside the folder it extracts into, and after a failure no extracted file stays behind.
#include "fuzz/FuzzSupport.hpp"

#include "engine/storage/Zip.hpp"

#include <system_error>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "zip_reader";
    const std::filesystem::path root = fuzz::scratchFolder() / "zip";
    const std::filesystem::path archive = root / "archive.zip";
    const std::filesystem::path out = root / "out";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    fuzz::writeFile(archive, fuzz::bytesOf(data, size));

    const Status unpacked = Zip::unzip(archive, out, nullptr);

    for (const auto& entry : std::filesystem::directory_iterator(root, ec))
        fuzz::require(entry.path() == archive || entry.path() == out, NAME, "written outside the folder");
    if (!unpacked) {
        for (auto it = std::filesystem::recursive_directory_iterator(out, ec); !ec && it != decltype(it)(); it.increment(ec))
            fuzz::require(it->is_directory(), NAME, "a file left behind after a failure");
    }
    std::filesystem::remove_all(root, ec);
    return 0;
}
