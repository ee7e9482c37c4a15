#pragma once
// A test suite over files that a python3 script next to the model tests writes once for the
// suite ("<script> write <folder>"). Suite is the deriving fixture, which names its script in
// SCRIPT; each suite keeps a folder of its own.
#include "platform/json/Json.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestJson.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace pemlark::test {

template <class Suite>
class FixtureScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testing::TempDirectory();
        const std::string script = std::string(PEMLARK_MODEL_TEST_DIR) + "/" + Suite::SCRIPT;
        written = runShell("python3 " + shellQuoted(script) + " write " + shellQuoted(dir->path().string()),
                           &output) == 0;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(written) << output; }

    // The written file of that name, parsed.
    static json::Value file(const std::string& name) {
        std::ifstream in(dir->path() / name);
        return parsed(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    static inline testing::TempDirectory* dir = nullptr;
    static inline bool written = false;
    static inline std::string output;
};

}  // namespace pemlark::test
