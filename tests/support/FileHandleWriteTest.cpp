/*
 * Checks both outcomes of the write wrapper: a block that reaches a real file, and a failure
 * reported through the optional error.
 */
#include "engine/support/FileHandleWrite.hpp"

#include "platform/foundation/FileHandle.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pemlark {
namespace {

// The span borrows the characters, so the text must outlive it.
std::span<const std::byte> bytes(std::string_view s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

TEST(FileHandleWrite, WritesTheWholeBlock) {
    testing::TempDirectory dir;
    const auto path = dir.path() / "archive.zip";
    auto handle = FileHandle::creatingForWriting(path);
    ASSERT_TRUE(handle.ok());
    // Filled in beforehand to show that a successful write leaves the error alone.
    Error error{ErrorCode::general, "untouched"};
    EXPECT_TRUE(PMNSExceptionWrappers::write(*handle, bytes("PK\x03\x04"), &error));
    EXPECT_EQ(error.message, "untouched");
    ASSERT_TRUE(handle->close().ok());
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
}

TEST(FileHandleWrite, FailureComesBackThroughTheError) {
    // On Linux /dev/full opens normally, but writes to it fail with "no space left".
    auto full = FileHandle::forWriting("/dev/full");
    ASSERT_TRUE(full.ok());
    Error error;
    EXPECT_FALSE(PMNSExceptionWrappers::write(*full, bytes("data"), &error));
    EXPECT_EQ(error.code, ErrorCode::io);
    EXPECT_FALSE(error.message.empty());
    EXPECT_FALSE(PMNSExceptionWrappers::write(*full, bytes("data"), nullptr));  // no out-parameter
}

}  // namespace
}  // namespace pemlark
