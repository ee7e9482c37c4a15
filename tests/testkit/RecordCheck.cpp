/*
 * Appends records to one text file per process, a line each of kind, tab and JSON, and has python3
 * check that file after the last test. A non-zero exit status fails the test program.
 */
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace pemlark {
namespace {

// The path is fixed at the first call, so a later change of TMPDIR does not split the records; the
// process id keeps programs running side by side apart.
std::filesystem::path recordFile() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("model-records-" + std::to_string(::getpid()) + ".txt");
    return path;
}

std::mutex gMutex;
size_t gCount = 0;

class RecordCheckEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Before the path: a run given an unusable TMPDIR checks no records.
        if (gCount == 0) return;
        const std::filesystem::path path = recordFile();
        const std::string command = "python3 '" PEMLARK_TESTKIT_DIR "/check_records.py' '" + path.string() + "'";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << "python3 rejected records in " << path;
        if (status == 0) std::filesystem::remove(path);
    }
};

// Registered during static initialisation; gtest owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new RecordCheckEnvironment);

}  // namespace

void writeRecordForCheck(std::string_view kind, const json::Value& record) {
    // Held across write and count, so lines from several threads never interleave.
    std::lock_guard lock(gMutex);
    std::ofstream out(recordFile(), std::ios::app);
    out << kind << '\t' << record.dump() << '\n';
    ++gCount;
}

}  // namespace pemlark
