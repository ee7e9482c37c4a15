#include "engine/foundation/FPSMeasure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace pemlark {
namespace {

using ::testing::MatchesRegex;

TEST(MeasurePerformance, PrintsNameAndMillisecondsAndReturnsTheResult) {
    ::testing::internal::CaptureStdout();
    const int result = measure_performance("Stencil Rendering Setup", [] { return 42; });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 42);
    EXPECT_THAT(out, MatchesRegex("Stencil Rendering Setup took [0-9]+\\.[0-9]+(e-?[0-9]+)? ms\n"));

    ::testing::internal::CaptureStdout();
    bool ran = false;
    measure_performance("void block", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), MatchesRegex("void block took .* ms\n"));
}

TEST(MeasurePerformance, StoresSecondsAndPrintsNothing) {
    ::testing::internal::CaptureStdout();
    double elapsed = -1;
    auto owned = measurePerformance(elapsed, [] { return std::make_unique<int>(7); });  // move-only
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(*owned, 7);
    EXPECT_GE(elapsed, 0.0);
}

TEST(FPSMeasure, FirstTickIsSilentThenEachTickReports) {
    FPSMeasure meter;
    meter.name = "Composite Group Performance";
    EXPECT_FALSE(meter.lastTime.has_value());
    EXPECT_EQ(meter.lastDurationInMs, 0.0);
    EXPECT_EQ(meter.lastFPS, 0.0);

    ::testing::internal::CaptureStdout();
    meter.tick(10.0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(meter.lastTime, 10.0);

    ::testing::internal::CaptureStdout();
    meter.tick(10.25);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Composite Group Performance: 250.0 ms - 4.0 fps\n");
    EXPECT_EQ(meter.lastDurationInMs, 250.0);
    EXPECT_EQ(meter.lastFPS, 4.0);
    EXPECT_EQ(meter.lastTime, 10.25);
}

TEST(FPSMeasure, LiveClockTicks) {
    FPSMeasure meter;
    meter.name = "live";
    ::testing::internal::CaptureStdout();
    meter.tick();
    meter.tick();
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), MatchesRegex("live: .* ms - .* fps\n"));
    EXPECT_GE(meter.lastDurationInMs, 0.0);
}

}  // namespace
}  // namespace pemlark
