#pragma once
// What a test does when a tool, package or display it needs is missing: outside CI it skips, so a
// bare machine can still run the rest; under CI (CI=true) it fails, so a green CI means it ran.
#include <gtest/gtest.h>
#include "tests/testkit/Prerequisite.hpp"

#include <cstdlib>
#include <cstring>

namespace pemlark::test {

inline bool runsUnderCi() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

}  // namespace pemlark::test

// Used as PEMLARK_MISSING(): `PEMLARK_MISSING() << "rsvg-convert is not installed";`
#define PEMLARK_MISSING()                                                                                   \
    return GTEST_MESSAGE_("needs what this machine lacks",                                                \
                          ::pemlark::test::runsUnderCi() ? ::testing::TestPartResult::kFatalFailure     \
                                                         : ::testing::TestPartResult::kSkip)
