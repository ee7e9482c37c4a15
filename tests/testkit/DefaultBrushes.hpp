#pragma once
// The program's own brushes written to the disk and loaded by a manager, as a first launch does,
// with what they log kept off the test's output.
#include "engine/brush/BrushManager.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {

inline void loadDefaultBrushes(BrushManager& brushes) {
    ::testing::internal::CaptureStdout();
    BrushManager::copyDefaultBrushResourcesToDisk();
    brushes.load();
    (void)::testing::internal::GetCapturedStdout();
}

}  // namespace pemlark::test
