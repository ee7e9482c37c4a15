#pragma once
// What the inspector's tests share: a screen that embeds a property inspector in a headless
// window and answers its questions (an Editor and an engine when the test gives them), taps on
// views by touch, the stepped clock for the stack's slides, and lookups of cells by control id.
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/InspectorOnScreen.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::inspectortest {

// The embedding screen: the inspector fills its view.
class InspectorScreen final : public ui::ViewController, public PropertyInspectorDelegate {
public:
    std::shared_ptr<Editor> getEditor() override { return editor.lock(); }
    std::shared_ptr<ScreensEngine> getEngine() override { return engine; }
    void inspectorWillHideNavigationBar() override { ++barHidden; }
    void inspectorWillShowNavigationBar() override { ++barShown; }

    std::weak_ptr<Editor> editor;
    std::shared_ptr<ScreensEngine> engine;
    int barHidden = 0, barShown = 0;
};

struct InspectorHost {
    // On its own manual clock, or on the one of the test (only one may live).
    explicit InspectorHost(graphics::Size size = {360, 640}, PropertyInspectorView::Options options = {}, double scale = 1,
                           dispatch::ManualClock* testClock = nullptr)
        : ownClock(testClock ? nullptr : std::make_unique<dispatch::ManualClock>()),
          clock(testClock ? *testClock : *ownClock),
          window(std::make_shared<ui::Window>(size, scale)),
          screen(std::make_shared<InspectorScreen>()) {
        window->setRootViewController(screen);
        inspector = ui::test::fillWithInspector(screen, std::move(options));
        update();
    }
    ~InspectorHost() {
        window->setRootViewController(nullptr);
        dispatch::drainMainQueue();
    }

    void show(std::vector<InspectorControlGroup> primary, std::optional<std::vector<InspectorControlGroup>> secondary = {}) {
        inspector->setControlGroups(std::move(primary), std::move(secondary));
        update();
    }
    void update() {
        window->update();
        dispatch::drainMainQueue();
        window->update();
    }
    // Runs slides and fades to their end.
    void settle(double seconds = 0.6) {
        for (int i = 0; i < 20; ++i) {
            testkit::advanceAndDrainSeconds(clock, seconds / 20);
            window->update();
        }
    }

    [[nodiscard]] InspectorViewController& root() const { return *inspector->inspector(); }
    [[nodiscard]] CollectionViewPro& collection() const { return *root().collectionView(); }
    template <class Cell>
    [[nodiscard]] std::shared_ptr<Cell> cell(const GUID& id) const {
        return std::dynamic_pointer_cast<Cell>(collection().cell(id));
    }
    [[nodiscard]] ui::ViewController* top() const {
        const auto& stack = inspector->navigationController()->viewControllers();
        return stack.empty() ? nullptr : stack.back().get();
    }
    [[nodiscard]] size_t depth() const { return inspector->navigationController()->viewControllers().size(); }

    // A touch down and up at the view's centre.
    void tap(const ui::View& view) {
        const graphics::Rect b = view.bounds();
        const graphics::Point p = view.convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr);
        tapAt(p);
    }
    void tapAt(graphics::Point p) {
        ++touch;
        touchAt(ui::TouchPhase::began, p);
        touchAt(ui::TouchPhase::ended, p);
        update();
    }
    // One sample of the current contact at the clock's time, after stepping the clock (seconds).
    void touchAt(ui::TouchPhase phase, graphics::Point p, double after = 0.01) {
        testkit::advanceAndDrainSeconds(clock, after);
        const double now = std::chrono::duration<double>(clock.now()).count();
        ui::TouchSample s = ui::test::touchSample(p, now);
        s.majorRadius = 10;
        const ui::TouchInput input{touch, phase, {s}, std::nullopt};
        window->sendTouches(now, {&input, 1});
        window->update();
    }
    // A drag of a new contact from a to b in steps, lifted at b.
    void drag(graphics::Point a, graphics::Point b, int steps = 8) {
        ++touch;
        touchAt(ui::TouchPhase::began, a);
        for (int i = 1; i <= steps; ++i)
            touchAt(ui::TouchPhase::moved, {a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps}, 0.016);
        touchAt(ui::TouchPhase::ended, b, 0.016);
        update();
    }

    std::unique_ptr<dispatch::ManualClock> ownClock;
    dispatch::ManualClock& clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<InspectorScreen> screen;
    std::shared_ptr<PropertyInspectorView> inspector;
    double time = 1;
    uint64_t touch = 0;
};

// A test that starts on an empty main queue in the program's look.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        test::useProgramLook();
    }
    // Shows the control alone in one group and gives its cell.
    template <class Cell>
    static std::shared_ptr<Cell> showOne(InspectorHost& host, AnyInspectorControl control) {
        const GUID id = control.id();
        host.show({InspectorControlGroup(std::vector<AnyInspectorControl>{std::move(control)})});
        return host.cell<Cell>(id);
    }
};

// Runs the body in the program's look in each theme, light and dark, on a host of the given size
// on the editor whose window wears the theme, the theme's name ("light", "dark") traced and given.
// The theme is dark again afterwards.
inline void inBothThemes(graphics::Size size, dispatch::ManualClock& clock, const std::shared_ptr<Editor>& editor,
                         const std::function<void(InspectorHost&, const char* themeName)>& body) {
    test::useProgramLook();
    for (const Theme t : THEME_ALL_CASES) {
        const char* themeName = t == Theme::dark ? "dark" : "light";
        SCOPED_TRACE(themeName);
        setCurrentTheme(t);
        InspectorHost host(size, {}, 1, &clock);
        host.screen->editor = editor;
        host.window->setOverrideUserInterfaceStyle(uiStyle(t));
        host.window->setBackgroundColor(theme::colors().background_2);
        body(host, themeName);
    }
    setCurrentTheme(Theme::dark);
}

// Shows the groups in a host of the given size on the editor, in the program's look, light and
// dark: writes each picture as "<name>-light" and "<name>-dark" and expects a view for each
// control id ("inspector." before it). The theme is dark again afterwards.
inline void expectGroupsDrawnInBothThemes(graphics::Size size, dispatch::ManualClock& clock,
                                          const std::shared_ptr<Editor>& editor, const std::string& name,
                                          const std::function<std::vector<InspectorControlGroup>()>& groups,
                                          std::initializer_list<const char*> ids) {
    pemlark::testing::TempDirectory temp;
    inBothThemes(size, clock, editor, [&](InspectorHost& host, const char* themeName) {
        host.show(groups());
        test::writeWindowPicture(*host.window, test::pictureFolder(temp.path()), name + "-" + themeName);
        for (const char* id : ids)
            EXPECT_TRUE(ui::test::findViewByAccessibilityIdentifier(*host.window, std::string("inspector.") + id)) << id;
    });
}

}  // namespace pemlark::inspectortest
