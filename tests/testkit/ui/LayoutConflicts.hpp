#pragma once
// A required layout constraint that gives way fails the test that laid it out, naming the
// constraint. Every test program that draws screens takes it with this header (the golden picture
// checks include it): from the program's start, for each of its tests, so a screen whose
// constraints conflict fails whether or not its picture still matches. A test that makes a
// conflict on purpose expects the failure (EXPECT_NONFATAL_FAILURE).
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <gtest/gtest.h>

namespace pemlark::testkit {

inline void failOnLayoutConflicts() {
    ui::setLayoutConflictHandler([](const ui::LayoutConstraint& refused) {
        ADD_FAILURE() << "a required layout constraint conflicts and gives way: " << refused.description();
    });
}

// Installed once per program, before main runs.
inline const bool LAYOUT_CONFLICTS_FAIL = (failOnLayoutConflicts(), true);

}  // namespace pemlark::testkit
