#pragma once
// The help screens' tests: a headless window on the manual clock holding a plain screen to present
// from, a recording URL opener in place of the desktop's, and fake /sys and /proc network trees.
#include "engine/core/Theme+Current.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/system/NetworkMonitor.hpp"
#include "platform/system/UrlOpener.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pemlark::helptest {

class HelpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Alert::alertsEnabled = false;
        ui::Application::setState(ui::ApplicationState::active);
        system::setUrlOpener(opener);
    }
    void TearDown() override {
        window.reset();
        root.reset();
        dispatch::drainMainQueue();
        system::setUrlOpener(nullptr);
        setCurrentTheme(Theme::dark);
        Alert::alertsEnabled = true;
    }
    // A window of the size (points, scale 1) with a plain root screen.
    ui::ViewController& open(graphics::Size size = {900, 700}) {
        window = std::make_shared<ui::Window>(size, 1);
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        settle();
        return *root;
    }
    void settle(int refreshes = 6) {
        for (int i = 0; i < refreshes; ++i) {
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(17));
            if (window) window->update();
        }
    }

    dispatch::ManualClock clock;
    std::shared_ptr<system::RecordingUrlOpener> opener = std::make_shared<system::RecordingUrlOpener>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

// A network tree under a temporary folder: one wired link, with or without a default route.
struct HelpFakeNetwork {
    testing::TempDirectory dir;
    explicit HelpFakeNetwork(bool online) {
        dir.write("net/lo/flags", "0x9\n");
        dir.write("net/lo/operstate", "unknown\n");
        dir.write("net/lo/uevent", "INTERFACE=lo\n");
        dir.write("net/eth0/flags", "0x1043\n");
        dir.write("net/eth0/operstate", "up\n");
        dir.write("net/eth0/uevent", "INTERFACE=eth0\n");
        dir.write("route", std::string("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n") +
                               (online ? "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n" : ""));
        dir.write("ipv6_route", "");
    }
    [[nodiscard]] std::shared_ptr<NetworkMonitor> monitor() const {
        auto made = NetworkMonitor::create({dir.path() / "net", dir.path() / "route", dir.path() / "ipv6_route"});
        return made ? std::move(*made) : nullptr;
    }
};

}  // namespace pemlark::helptest
