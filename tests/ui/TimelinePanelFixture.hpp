#pragma once
// A real animation editor whose timeline panel sits expanded at the bottom of a headless window,
// with the steps that let its refreshes run, layers with keyframes, and pictures of the window
// compared with golden ones in tests/fixtures/golden/timeline (PEMLARK_UPDATE_GOLDEN=1 rewrites
// them; PEMLARK_UI_SCREEN_DIR keeps the pictures taken).
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark::test {

class TimelinePanelFixture : public AnimationEditorFixture {
protected:
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        panel.reset();
        window.reset();
        dispatch::drainMainQueue();
        setCurrentTheme(Theme::dark);
        AnimationEditorFixture::TearDown();
    }

    // The editor's timeline in an expanded panel at the bottom of a window of that size, as high
    // as the window unless a panel height is given.
    TimelineViewController& show(graphics::Size size = {1280, 324}, std::optional<double> panelHeight = std::nullopt) {
        auto t = std::dynamic_pointer_cast<TimelineViewController>(editor().timeline());
        EXPECT_TRUE(t);
        timeline = t;
        window = std::make_shared<ui::Window>(size, 1);
        auto host = std::make_shared<ui::ViewController>();
        window->setRootViewController(host);
        SlidingPanelOptions options;
        options.fixedDimension = panelHeight.value_or(size.height);
        options.collapsedMargin = 70;
        options.slidingDistance = options.fixedDimension - 70;
        options.slideOutDirection = SlidingDirection::up;
        panel = SlidingPanelView::add(host->view(), options);
        t->view()->removeFromSuperview();
        t->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
        panel->addSubview(t->view());
        ui::fill(panel, t->view());
        t->setPanel(panel);
        panel->present(false);
        settle();
        return *t;
    }
    // Layout, a refresh and the queued work, three times; then the animations run out.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            window->update();
            editor().editor()->setNeedsRefresh(RefreshFlags::changeUILayout | RefreshFlags::changeTimelineLayout);
            editor().editor()->refresh();
            dispatch::drainMainQueue();
        }
        wait(0.5);
        window->update();
    }
    void setTimelineState(std::optional<TimelineMode> mode, std::optional<double> frameWidth) {
        PerClipEditState s = editor().perClipEditState();
        if (mode) s.timelineMode = *mode;
        if (frameWidth) s.singleFrameWidth = *frameWidth;
        editor().setPerClipEditState(s);
        settle();
    }
    ui::View* find(std::string_view id) { return ui::test::findViewByAccessibilityIdentifier(*window, id); }

    // Float keyframes of value 1 at the local frames.
    static void setKeyframes(BaseLayer& layer, const std::string& channel, std::vector<int64_t> frames) {
        if (!layer.keyframes) layer.keyframes = KeyframeData{};
        std::vector<EasingCurve> easings(frames.size(), EasingCurve::linear());
        std::vector<float> values(frames.size(), 1.0f);
        layer.keyframes->set(KeyframeChannel::channel(channel),
                             KeyframeChannelData{std::move(frames), std::move(easings), KeyframeValues{std::move(values)}});
    }

    // The window drawn in the theme, kept under PEMLARK_UI_SCREEN_DIR (else the temporary folder).
    std::vector<std::byte> snapshot(const std::string& name, Theme theme) {
        setCurrentTheme(theme);
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        applyThemeForTraitCollection(*window->rootViewController());
        window->update();
        window->compositor().composeAll(ui::mediaTime());
        auto png = window->snapshotPNG();
        EXPECT_TRUE(png.ok());
        if (!png.ok()) return {};
        const char* keep = std::getenv("PEMLARK_UI_SCREEN_DIR");
        const std::filesystem::path dir = keep && *keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(dir);
        std::ofstream(dir / (name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return std::move(*png);
    }
    // The window in the theme, kept and compared with its golden picture.
    void picture(const std::string& name, Theme theme) {
        const std::vector<std::byte> taken = snapshot(name, theme);
        ASSERT_FALSE(taken.empty());
        testkit::expectGoldenPicture("timeline", name, taken);
    }

    std::weak_ptr<TimelineViewController> timeline;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<SlidingPanelView> panel;
};

}  // namespace pemlark::test
