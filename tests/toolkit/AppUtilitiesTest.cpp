// The device model against uname -m, and a controller that reports its view's loading.
#include "engine/toolkit/AppUtilities.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "platform/system/Environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace pemlark {
namespace {

TEST(AppUtilities, TheDeviceModelIsTheMachineNameOrTheSimulatedOne) {
    std::string machine;
    // The command's output ends in a newline, which is stripped below before the comparison.
    ASSERT_EQ(pemlark::test::runShell("uname -m", &machine), 0);
    while (!machine.empty() && (machine.back() == '\n' || machine.back() == ' ')) machine.pop_back();
    EXPECT_EQ(deviceModelIdentifier(), machine);
    // When set, this environment variable takes precedence over the machine name, and it is read
    // at each call, since the answer changes at once.
    system::setEnvironmentValue("SIMULATOR_MODEL_IDENTIFIER", "Model9,1");
    EXPECT_EQ(deviceModelIdentifier(), "Model9,1");
    // The environment belongs to the whole process, so the variable is removed again for the tests
    // that follow.
    system::setEnvironmentValue("SIMULATOR_MODEL_IDENTIFIER", std::nullopt);
}

TEST(AppUtilities, AControllerReportsItsViewLoadingOnce) {
    auto controller = std::make_shared<ViewController>();
    int loaded = 0;
    // The handler has to be in place before the first call to view, since that call loads the
    // view; the second call finds it loaded and reports nothing.
    controller->onViewDidLoad = [&] { ++loaded; };
    (void)controller->view();
    (void)controller->view();
    EXPECT_EQ(loaded, 1);
}

// Picks in place through a scripted chooser: the files arrive in the chooser's order, a cancel
// reports nothing, and the picker serves as its own delegate.
TEST(AppUtilities, TheDocumentPickerReportsPicksInOrderAndNotACancel) {
    pemlark::testing::TempDirectory temp;
    // The names are deliberately out of alphabetical order, so a picker that sorted its results
    // would fail the comparison at the end.
    const std::vector<std::filesystem::path> files{temp.path() / "b.png", temp.path() / "a.png"};
    for (const auto& f : files) std::ofstream(f) << "x";
    dispatch::ManualClock clock;
    auto window = std::make_shared<ui::Window>(graphics::Size{600, 400}, 1);
    auto host = std::make_shared<ui::ViewController>();
    window->setRootViewController(host);
    auto chooser = std::make_shared<ui::ScriptedFileChooser>();
    // One answer is used per round: both files in the first, and an empty list, which stands for a
    // cancel, in the second.
    chooser->answers = {files, std::vector<std::filesystem::path>{}};
    ui::FileChooser::setCurrent(chooser);

    std::vector<std::vector<std::filesystem::path>> picked;
    for (int round = 0; round < 2; ++round) {
        auto picker = DocumentPickerViewController::forOpening({"public.png"}, false);
        picker->allowsMultipleSelection = true;
        picker->onDocumentsPicked = [&](const std::vector<std::filesystem::path>& urls) { picked.push_back(urls); };
        host->present(picker, false);
        // Sixty steps of 1/60 s give the picker one second of manual time to ask the chooser,
        // report and dismiss itself.
        for (int i = 0; i < 60; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
        EXPECT_EQ(picker->delegate().get(), static_cast<ui::DocumentPickerDelegate*>(picker.get()));
        EXPECT_FALSE(host->presentedViewController()) << "dismissed after round " << round;
    }
    // The current chooser is shared state, so the scripted one is taken out before the test ends.
    ui::FileChooser::setCurrent(nullptr);
    // The window goes first and the queues are drained after it, so remaining work runs while the
    // picked list captured by the callbacks still exists.
    window.reset();
    testkit::drainAll();
    ASSERT_EQ(picked.size(), 1u) << "the cancel reports nothing";
    EXPECT_EQ(picked[0], files);
}

}  // namespace
}  // namespace pemlark
