#pragma once
// A fresh directory under the system's temporary folder, removed with everything in it when the
// object goes away, and a helper that writes small files into it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace pemlark::testing {

class TempDirectory {
public:
    TempDirectory() : TempDirectory(std::filesystem::temp_directory_path()) {}
    // In parent instead: a folder of a short path whatever TMPDIR holds ("/tmp").
    explicit TempDirectory(const std::filesystem::path& parent) {
        std::string pattern = (parent / "pemlark-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        mPath = pattern;
    }
    ~TempDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }

    // Writes text to the relative path, creating folders on the way; returns the full path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view text) const {
        const auto full = mPath / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return full;
    }

private:
    std::filesystem::path mPath;
};

}  // namespace pemlark::testing
