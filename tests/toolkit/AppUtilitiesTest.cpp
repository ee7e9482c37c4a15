// The device model against uname -m, and a controller that reports its view's loading.
#include "engine/toolkit/AppUtilities.hpp"

#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pemlark {
namespace {

TEST(AppUtilities, TheDeviceModelIsTheMachineNameOrTheSimulatedOne) {
    std::string machine;
    ASSERT_EQ(pemlark::test::runShell("uname -m", &machine), 0);
    while (!machine.empty() && (machine.back() == '\n' || machine.back() == ' ')) machine.pop_back();
    EXPECT_EQ(deviceModelIdentifier(), machine);
    setenv("SIMULATOR_MODEL_IDENTIFIER", "Model9,1", 1);
    EXPECT_EQ(deviceModelIdentifier(), "Model9,1");
    unsetenv("SIMULATOR_MODEL_IDENTIFIER");
}

TEST(AppUtilities, AControllerReportsItsViewLoadingOnce) {
    auto controller = std::make_shared<ViewController>();
    int loaded = 0;
    controller->onViewDidLoad = [&] { ++loaded; };
    (void)controller->view();
    (void)controller->view();
    EXPECT_EQ(loaded, 1);
}

}  // namespace
}  // namespace pemlark
