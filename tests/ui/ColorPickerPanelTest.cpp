// The colour panel over a real engine, project and editor: what each tab and client shows, the
// remembered tab and the pick tab, the slot it opens on, the working colour through hue, opacity
// and palette picks, the type selector's new gradients, the swap as one undo step of a path
// layer, a drag on the square as one undo step, the recent colours on closing, a client that went
// away, a palette shared as a file and imported back, a palette's menu whose row was handed
// another palette, and pictures of every tab in light and dark, docked, compact and floating.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/ColorPalette.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/tools/gradient/GradientTool.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/tools/pipette/PipetteTool.hpp"
#include "engine/ui/color/ClassicColorPickerView.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/color/ColorPaletteLibraryView.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/color/ColorPaletteSharing.hpp"
#include "engine/ui/color/ColorPickerEditing.hpp"
#include "engine/ui/color/ColorPickerLayout.hpp"
#include "engine/ui/color/ColorPickerMetalView.hpp"
#include "engine/ui/color/ColorPickerPalettes.hpp"
#include "engine/ui/color/ColorPickerSlots.hpp"
#include "engine/ui/color/ColorPickerValuesView.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/color/ColorTypeSelectionView.hpp"
#include "engine/ui/color/GradientEditSlider.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "engine/ui/color/WheelColorPickerView.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/PaletteFiles.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

using Panel = ColorPickerViewController;
using Tab = Panel::Tab;
// Carries the began and the ended flag together, so one call stands for a whole gesture. Tests
// compare reports with it exactly, which tells a one-shot pick from the separate began, changed
// and ended of a drag.
constexpr ContinuousInputState ONCE = ContinuousInputState::began | ContinuousInputState::ended;

// Leaves the gradient half of ColorInfo empty; a colour here holds either rgba or a gradient, and
// comparisons look at both halves.
ColorInfo solid(float r, float g, float b, float a = 1) { return ColorInfo{RGBAColor(r, g, b, a), std::nullopt}; }

// The ends (1, 2) and (3, 4) match no ends the panel makes for a new gradient in these tests, so a
// result that still has them shows that the old geometry was kept.
ColorInfo twoStops(GradientType type, RGBAColor a, RGBAColor b) {
    GradientFill fill;
    fill.type = type;
    fill.gradient.colors = {{a, 0}, {b, 1}};
    fill.start = {1, 2};
    fill.end = {3, 4};
    return ColorInfo{std::nullopt, fill};
}

// A client that keeps what it is sent, as a colour owner does.
class Client final : public ColorPickerDelegate {
public:
    ColorInfo primary = solid(0.2f, 0.4f, 0.6f);
    // Empty means the client offers no second slot: getSecondaryColor then returns nullopt.
    std::optional<ColorInfo> secondary;
    // What the client answers when the panel asks what it may offer. Tests set these before
    // building the panel, so its first refresh already reads them.
    bool transparency = false, gradients = false, byTransparency = false;
    // Left empty, the question goes to the base delegate's own answer, from which the type
    // buttons' test gets ends of (0, 0) and (1000, 1000).
    std::optional<Rect> rect;
    // Reports in the order they came, with their phases. Storing them beside the colour lets a
    // test see a resend that leaves the colour as it was.
    std::vector<ContinuousValue<ColorInfo>> primarySent, secondarySent;

    ColorInfo getPrimaryColor() override { return primary; }
    std::optional<ColorInfo> getSecondaryColor() override { return secondary; }
    // Writing the value back matters as much as recording it: the panel reads its client again
    // through getPrimaryColor, so later edits build on earlier ones. A test that assigns primary
    // directly plays a client whose colour changed under the panel.
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& v) override {
        primarySent.push_back(v);
        primary = v.currentValue;
    }
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& v) override {
        secondarySent.push_back(v);
        secondary = v.currentValue;
    }
    bool colorPickerCanSelectTransparency() override { return transparency; }
    bool colorPickerCanSelectGradient() override { return gradients; }
    bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return byTransparency; }
    Rect getContentRectForNewGradient() override { return rect ? *rect : ColorPickerDelegate::getContentRectForNewGradient(); }
};

// Gives each test a loaded palette library, a recording client and, through show(), a window. The
// order is fixed: make() builds a panel, show() puts it in panelWindow, and picture() or a sent
// touch needs that window to exist.
class ColorPickerPanelTest : public PixelTextureFixture {
protected:
    // Order matters: the bundle's palettes are copied to disk first, then the hook may add or
    // replace files, and the library is loaded last. Files written by a derived fixture after the
    // load would go unread.
    void SetUp() override {
        PixelTextureFixture::SetUp();
        ColorPaletteManager::copyDefaultColorPaletteResourcesToDisk();
        beforePalettesLoad();
        ::testing::internal::CaptureStdout();
        // What loading prints is captured and dropped, so a fixture that plants unreadable
        // palettes does not fill the test log.
        engine->colorPaletteManager()->load(*engine->resourceManager());
        (void)::testing::internal::GetCapturedStdout();
        client = std::make_shared<Client>();
    }
    // The panel leaves the window before the window goes, and the queue is drained while the
    // engine still stands, so blocks queued by the panel do not run after the base fixture has
    // torn it down. The theme is global and picture() changes it, hence the return to dark.
    void TearDown() override {
        if (panelWindow) panelWindow->setRootViewController(nullptr);
        panelWindow.reset();
        dispatch::drainMainQueue();
        setCurrentTheme(Theme::dark);
        PixelTextureFixture::TearDown();
    }

    // Runs once the library's folders hold the bundle's palettes, before the library loads.
    virtual void beforePalettesLoad() {}

    // The panel gets its delegate as a weak pointer. A caller that passes its own must see that
    // something keeps it alive past this call, as the path layer tests do with a local proxy.
    std::shared_ptr<Panel> make(bool withEditor = true, std::shared_ptr<ColorPickerDelegate> who = nullptr) {
        auto p = std::make_shared<Panel>(std::weak_ptr<ColorPickerDelegate>(who ? who : client), screen->editContext, engine);
        // Set before view() loads the panel, so that the first refresh already knows the editor:
        // with a gradient as the primary colour, building the panel is then enough to select the
        // gradient tool.
        if (withEditor) p->editor = ed().weak_from_this();
        (void)p->view();
        return p;
    }
    Editor& ed() const { return *editor().editor(); }
    Preferences& preferences() const { return *engine->preferences(); }
    // The depth of the undo stack. Tests compare it before and after an action, so steps recorded
    // while setting up do not count.
    size_t steps() const { return history().undoStack().size(); }
    std::shared_ptr<ColorPalette> recentColors() const {
        return engine->resourceManager()->getCapturedResource(ColorPaletteManager::recentColorsHandle());
    }

    // A panel on the tab, shown alone in a window of 400 x 718.
    std::shared_ptr<Panel> shownOnTab(Tab tab, bool withEditor = false, std::shared_ptr<ColorPickerDelegate> who = nullptr) {
        auto p = make(withEditor, std::move(who));
        p->setCurrentTab(tab);
        p->currentTabDidChange();
        show(p, {400, 718});
        return p;
    }
    // The panel as the root of a window of the given size, laid out; with a frame, inside a
    // larger window at that frame, as a popover shows it.
    void show(const std::shared_ptr<Panel>& p, graphics::Size size, std::optional<graphics::Rect> frame = std::nullopt) {
        // With a frame the window is 200 wider and 100 higher than the size. For 400 x 718 at
        // (100, 50) that gives 600 x 818, leaving 100 points on either side of the panel and 50
        // above and below it.
        panelWindow = std::make_shared<ui::Window>(frame ? graphics::Size{size.width + 200, size.height + 100} : size, 1);
        if (frame) {
            auto host = std::make_shared<ui::ViewController>();
            panelWindow->setRootViewController(host);
            // Containment in its usual order: the parent takes the child, the view enters the tree
            // and gets its frame, and the child hears last that it has moved, when both are in
            // place.
            host->addChild(p);
            host->view()->addSubview(p->view());
            p->view()->setFrame(*frame);
            p->didMoveToParent(host.get());
        } else {
            panelWindow->setRootViewController(p);
        }
        // An update may queue work and that work may call for another layout, so the pair is
        // repeated; a single round could leave the panel half laid out.
        for (int i = 0; i < 3; ++i) {
            panelWindow->update();
            dispatch::drainMainQueue();
        }
    }
    // Whether a GPU view in view's tree has a drawable not yet presented.
    static bool drawing(const ui::View& view) {
        // A view that is not a MetalView, or has presented its drawables, falls through to its
        // subviews, so one busy view at whatever depth is enough to answer true.
        if (const auto* gpu = dynamic_cast<const ui::MetalView*>(&view); gpu && gpu->drawablesInUse() > 0) return true;
        return std::any_of(view.subviews().begin(), view.subviews().end(), [](const auto& v) { return drawing(*v); });
    }
    // The ASSERT inside ends this helper and not the calling test: if the GPU never finishes, the
    // comparison is skipped, the failure is recorded and the test goes on to its next picture.
    void picture(const std::string& name, Theme theme) {
        // The theme has to reach three places: the global current theme, the window's interface
        // style, and the views already built, which applyThemeForTraitCollection goes through from
        // the root controller.
        setCurrentTheme(theme);
        panelWindow->setOverrideUserInterfaceStyle(uiStyle(theme));
        applyThemeForTraitCollection(*panelWindow->rootViewController());
        for (int i = 0; i < 2; ++i) {
            panelWindow->update();
            dispatch::drainMainQueue();
        }
        // The pickers draw at their render timer's tick; the GPU presents on its own thread, and
        // the window composes once every picture is presented and its layer told.
        wait(0.1);
        // Composing while a drawable is still in flight could miss a picker's picture. Once none
        // is in use, the queue is drained so that the layers learn of their new contents, and then
        // the window is updated and composed by hand.
        ASSERT_TRUE(testkit::drainUntil([&] { return !drawing(*panelWindow->rootViewController()->view()); }));
        dispatch::drainMainQueue();
        panelWindow->update();
        panelWindow->compositor().composeAll(ui::mediaTime());
        // Tolerance of the golden check: 0.5 % of the pixels may differ by more than 24 of 255.
        test::expectWindowGolden(*panelWindow, test::pictureFolder(temp.path()), "color", name);
    }
    pemlark::testing::TempDirectory temp;

    std::shared_ptr<Client> client;
    // Null until show() runs. It is held here because the window has to outlive the helper that
    // built it, and TearDown takes it apart in a set order.
    std::shared_ptr<ui::Window> panelWindow;
};

// MARK: What shows

TEST_F(ColorPickerPanelTest, EachTabShowsItsControlsForTheClientsChoices) {
    struct Case {
        Tab tab;
        bool transparency, gradient;
        // stops, classic, wheel, values, recent, opacity, current palette, library, add button, selector
        std::array<bool, 10> shown;
    };
    // The rows vary tab and client together. The values row shows stops, opacity and selector
    // because its client allows transparency and has a gradient; the palettes row hides stops and
    // opacity although its client allows both, so there the tab decides.
    const Case cases[] = {
        {Tab::classic, false, false, {false, true, false, false, true, false, true, false, false, false}},
        {Tab::wheel, true, false, {false, false, true, false, true, true, true, false, false, false}},
        {Tab::values, true, true, {true, false, false, true, false, true, true, false, false, true}},
        {Tab::palettes, true, true, {false, false, false, false, false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        // The client is changed before make(), because each case builds a fresh panel that reads
        // these answers as it loads.
        client->transparency = c.transparency;
        client->primary = c.gradient ? twoStops(GradientType::linear, RGBAColor::white, RGBAColor::black) : solid(1, 0, 0);
        client->gradients = c.gradient;
        auto p = make(false);
        p->setCurrentTab(c.tab);
        p->currentTabDidChange();
        // The order must match the list given in Case: the arrays are compared as wholes, so a
        // swapped pair here would show up as a wrong expectation and not as an error of its own.
        const std::array<bool, 10> shown{!p->layout().gradientSlider()->isHidden(),
                                         !p->layout().classicColorPickerView()->isHidden(),
                                         !p->layout().wheelColorPickerContainerView()->isHidden(),
                                         !p->layout().valueSlidersView()->isHidden(),
                                         !p->layout().recentPaletteView()->isHidden(),
                                         !p->layout().opacitySlider()->isHidden(),
                                         !p->layout().currentPaletteView()->isHidden(),
                                         !p->layout().colorPaletteLibraryView()->isHidden(),
                                         !p->layout().addPaletteButton()->isHidden(),
                                         !p->layout().colorTypeSelectionView()->isHidden()};
        EXPECT_EQ(shown, c.shown) << ColorPickerTabs::rawValue(c.tab);
        // The constant is a distance from the right edge, so it is negative: -70 in place of -10
        // pulls the selector in by 60 more points.
        EXPECT_EQ(p->layout().colorTypeSelectionViewRightConstraint()->constant(), c.tab == Tab::palettes ? -70 : -10)
            << "the selector makes room for the add button on the palettes tab";
        // The colours may depend on the theme, so each tint is resolved before its alpha is read:
        // 0.9 for the chosen tab, 0.5 for the rest, the pick tab among them.
        for (const auto& button : p->tabs().buttons())
            EXPECT_NEAR(button->tintColor().resolved({}).alpha, Tab(*button->tab) == c.tab ? 0.9 : 0.5, 1e-6);
    }
}

// Follows one remembered tab through two panels, then looks at pick in its other settings: a panel
// without an editor, one with the pipette turned off, and a button that carries no tab.
TEST_F(ColorPickerPanelTest, TheTabIsRememberedAndPickSelectsThePipetteThenShowsTheTabAgain) {
    preferences().setColorPickerTab(Preferences::ColorPickerTab::values);
    auto p = make();
    EXPECT_EQ(p->currentTab(), Tab::values);
    // The buttons are indexed by the value of Tab, so their order in the bar has to follow the
    // order of the enum.
    p->tabs().buttons()[size_t(Tab::wheel)]->press();
    EXPECT_EQ(preferences().colorPickerTab(), Preferences::ColorPickerTab::wheel);

    // Pick acts as a command: it switches the editor to the pipette, links that tool to this panel
    // and puts the previous tab back. The preference stays at wheel as well, which the next panel
    // built below confirms.
    p->tabs().buttons()[size_t(Tab::pick)]->press();
    EXPECT_EQ(ed().selectedTool(), ToolType::pipette);
    EXPECT_EQ(p->currentTab(), Tab::wheel) << "the pick tab never stays selected";
    EXPECT_TRUE(p->pipetteWasEnteredViaColorPicker());
    const auto pipette = std::dynamic_pointer_cast<PipetteTool>(ed().getTool(ToolType::pipette));
    ASSERT_TRUE(pipette);
    EXPECT_EQ(pipette->colorPicker.lock().get(), static_cast<ColorPickerPanel*>(p.get()));
    EXPECT_EQ(make()->currentTab(), Tab::wheel) << "the next panel opens on the remembered tab";

    // Closing after the pick tab gives the editor its tool back.
    p->viewWillDisappear(false);
    EXPECT_NE(ed().selectedTool(), ToolType::pipette);

    // Without an editor, pick only refreshes and stays highlighted; no picker shows.
    auto lone = make(false);
    // With no editor there is no tool to switch to, so nothing sets the tab back and pick stays
    // current.
    lone->tabs().buttons()[size_t(Tab::pick)]->press();
    EXPECT_EQ(lone->currentTab(), Tab::pick);
    EXPECT_TRUE(lone->layout().classicColorPickerView()->isHidden());
    EXPECT_TRUE(lone->layout().wheelColorPickerContainerView()->isHidden());
    EXPECT_TRUE(lone->layout().valueSlidersView()->isHidden());
    EXPECT_FALSE(lone->layout().currentPaletteView()->isHidden());

    // A panel for an editor without the pipette: its pick tab is dimmed and takes no touch.
    auto noPipette = std::make_shared<Panel>(std::weak_ptr<ColorPickerDelegate>(client), screen->editContext, engine);
    // The flag has to be in place before view() builds the buttons. That rules out make(), which
    // loads the view itself before returning the panel.
    noPipette->pipetteTabEnabled = false;
    (void)noPipette->view();
    const auto& pick = noPipette->tabs().buttons()[size_t(Tab::pick)];
    EXPECT_FALSE(pick->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(pick->alpha(), 0.3);
    EXPECT_TRUE(noPipette->tabs().buttons()[size_t(Tab::wheel)]->isUserInteractionEnabled());

    // A tab button without a tab selects classic.
    auto blank = TabButton::make({});
    // The lone panel was left on the pick tab, so finding classic afterwards can only be the work
    // of this press.
    blank->colorPicker = lone;
    blank->press();
    EXPECT_EQ(lone->currentTab(), Tab::classic);
}

// The slot is chosen as a panel opens, so each case needs a panel of its own; changing the client
// under an open one would not test the same thing.
TEST_F(ColorPickerPanelTest, TheOpeningSlotFollowsThePrimarysTransparency) {
    struct Case {
        const char* label;
        ColorInfo primary;
        std::optional<ColorInfo> secondary;
        bool byTransparency;
        Panel::SelectedColorSlot expected;
    };
    using S = Panel::SelectedColorSlot;
    // Secondary is expected when four things hold together: the client asks for the choice, the
    // primary is a solid colour, its alpha rounds to 0, and there is a secondary that is not
    // itself clear. An alpha of 0.001 is 0.255 of 255 steps and rounds to 0. Each of the later
    // rows breaks one condition and falls back to primary.
    const Case cases[] = {
        {"clear primary, opaque secondary", solid(1, 0, 0, 0), solid(0, 0, 1), true, S::secondary},
        {"alpha under half a step reads as 0", solid(1, 0, 0, 0.001f), solid(0, 0, 1), true, S::secondary},
        {"clear primary, secondary of alpha exactly 0", solid(1, 0, 0, 0), solid(0, 0, 1, 0), true, S::primary},
        {"gradient primary", twoStops(GradientType::linear, RGBAColor::clear, RGBAColor::clear), solid(0, 0, 1), true,
         S::primary},
        {"visible primary", solid(1, 0, 0, 0.5f), solid(0, 0, 1), true, S::primary},
        {"no secondary", solid(1, 0, 0, 0), std::nullopt, true, S::primary},
        {"the client does not ask for it", solid(1, 0, 0, 0), solid(0, 0, 1), false, S::primary},
    };
    for (const Case& c : cases) {
        client->primary = c.primary;
        client->secondary = c.secondary;
        client->byTransparency = c.byTransparency;
        client->gradients = true;
        EXPECT_EQ(make(false)->selectedColorSlot(), c.expected) << c.label;
    }
}

// MARK: The working colour

TEST_F(ColorPickerPanelTest, TheWorkingColourKeepsItsHueThroughGreysAndAnOpacityChangeResetsIt) {
    // The panel keeps an HSV colour beside the client's RGB one, since RGB cannot hold the hue of
    // a grey. The test walks through what keeps that working colour and what throws it away.
    client->transparency = true;
    client->primary = solid(0.5f, 0.5f, 0.5f);
    auto p = make(false);
    // A drag in a picker: began, changed, ended, each sent on.
    p->editing()->colorPickerViewDidChange(HSVColor(0.6f, 0, 0.5f), ContinuousInputState::began);
    p->editing()->colorPickerViewDidChange(HSVColor(0.6f, 0, 0.7f), ContinuousInputState::changed);
    p->editing()->colorPickerViewDidChange(HSVColor(0.6f, 0, 0.7f), ContinuousInputState::ended);
    // Each phase is passed on by itself, none merged or dropped; an owner that opens an undo step
    // on began and closes it on ended depends on that.
    ASSERT_EQ(client->primarySent.size(), 3u);
    EXPECT_EQ(client->primarySent[0].state, ContinuousInputState::began);
    EXPECT_EQ(client->primarySent[2].state, ContinuousInputState::ended);
    // At saturation 0 the client holds (0.7, 0.7, 0.7), from which no hue can be read back. The
    // 0.6 can therefore only come from the panel's own working colour.
    EXPECT_FLOAT_EQ(p->editing()->getCurrentHSVColor().h(), 0.6f) << "a grey keeps the hue the user put";

    // The grey's hue falls to 0 because it is worked out again from RGB. The alpha is 0.5 * 255 =
    // 127.5, which rounds to 128.
    p->editing()->opacityChanged(0.5f, ONCE);
    EXPECT_FLOAT_EQ(p->editing()->getCurrentHSVColor().h(), 0) << "an opacity change recomputes the hue from RGB";
    EXPECT_EQ(client->primary.rgba->aI(), 128);

    // A colour of alpha 0.5 keeps it under a new hue; a clear one turns opaque.
    p->editing()->colorPickerViewDidChange(HSVColor(0.3f, 1, 1), ONCE);
    // A pick brings only hue, saturation and value, so the alpha comes from the colour being
    // replaced: still 128 here.
    EXPECT_EQ(client->primary.rgba->aI(), 128);
    // The panel is not told of a direct assignment; refreshViews makes it read the client again.
    // From alpha 0 the next pick goes to 255, as a colour chosen at alpha 0 could not be seen.
    client->primary = solid(1, 0, 0, 0);
    p->refreshViews(false);
    p->editing()->colorPickerViewDidChange(HSVColor(0.3f, 1, 1), ONCE);
    EXPECT_EQ(client->primary.rgba->aI(), 255);

    // A client whose colour changed under the panel: the working colour is rebuilt from it.
    client->primary = solid(0, 0, 1);
    p->refreshViews(false);
    // Pure blue lies at 240 of 360 degrees, or 2/3. The last hue picked was 0.3, so this value
    // shows that the working colour was rebuilt.
    EXPECT_FLOAT_EQ(p->editing()->getCurrentHSVColor().h(), 2.0f / 3);
}

// Covers what a swatch may hold (a colour, a gradient, a gradient without stops) against what the
// client has and accepts, comparing the client's whole colour after one pick.
TEST_F(ColorPickerPanelTest, PalettePicksFollowTheColourTypeAndTheClientsChoices) {
    const RGBAColor red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    Gradient swatchStops;
    swatchStops.colors = {{green, 0}, {blue, 0.5f}, {red, 1}};
    struct Case {
        const char* label;
        ColorInfo start;
        bool gradients;
        ColorPaletteColor picked;
        ColorInfo expected;
    };
    // A radial gradient with the ends (1, 2) and (3, 4). The two expectations derived from it
    // change one part each, so type and ends that fail to survive a pick show up in the
    // comparison.
    GradientFill kept = *twoStops(GradientType::radial, red, blue).gradient;
    GradientFill recoloured = kept;
    // A panel just built has stop 0 selected, so that is the stop a plain colour replaces; the
    // blue one stays.
    recoloured.gradient.colors[0].color = green;
    GradientFill replaced = kept;
    // Swaps the stops alone. Type, start and end belong to the GradientFill around them and stay
    // those of the client's gradient.
    replaced.gradient = swatchStops;
    GradientFill overContent;
    overContent.type = GradientType::linear;
    overContent.gradient = swatchStops;
    // The start is the origin of the client's content rectangle and the end its opposite corner:
    // (10, 20) plus the size (100, 50) gives (110, 70).
    overContent.start = {10, 20};
    overContent.end = {110, 70};
    const Case cases[] = {
        {"solid on solid", solid(1, 0, 0), false, ColorPaletteColor(green), ColorInfo{green, std::nullopt}},
        {"solid on a gradient recolours the selected stop", ColorInfo{std::nullopt, kept}, true, ColorPaletteColor(green),
         ColorInfo{std::nullopt, recoloured}},
        {"gradient on a gradient keeps type and ends", ColorInfo{std::nullopt, kept}, true, ColorPaletteColor(swatchStops),
         ColorInfo{std::nullopt, replaced}},
        {"gradient on solid spans the content rectangle", solid(1, 0, 0), true, ColorPaletteColor(swatchStops),
         ColorInfo{std::nullopt, overContent}},
        {"gradient for a client without gradients: its first stop", solid(1, 0, 0), false,
         ColorPaletteColor(swatchStops), ColorInfo{green, std::nullopt}},
        {"a gradient without stops does nothing", solid(1, 0, 0), false, ColorPaletteColor(Gradient{}), solid(1, 0, 0)},
    };
    for (const Case& c : cases) {
        client->primary = c.start;
        client->gradients = c.gradients;
        // Set for each case, though the expected colours depend on it in just one: where a
        // gradient lands on a solid colour and needs ends.
        client->rect = Rect({10, 20}, {100, 50});
        auto p = make(false);
        p->editing()->colorPickerViewDidSelect(c.picked);
        EXPECT_EQ(client->primary, c.expected) << c.label;
        // A case that is meant to change nothing has no report to look at, and back() on an empty
        // vector would be undefined.
        if (client->primary != c.start) {
            ASSERT_FALSE(client->primarySent.empty()) << c.label;
            EXPECT_EQ(client->primarySent.back().state, ONCE) << c.label;
        }
        // Without this, back() in the next case could find the report of this one.
        client->primarySent.clear();
    }
}

// Presses the selector's buttons one after another on the same panel, so each step starts from the
// colour the step before it left: solid, linear, radial, solid.
TEST_F(ColorPickerPanelTest, TheTypeButtonsMakeNewGradientsFromTheSelectedColour) {
    client->gradients = true;
    client->primary = solid(1, 0, 0);
    auto p = make(false);
    const auto selector = p->layout().colorTypeSelectionView();
    ASSERT_FALSE(selector->isHidden());
    selector->solidPressed();
    EXPECT_TRUE(client->primarySent.empty()) << "solid on a solid colour changes nothing";

    // From solid red come two stops, the selected colour at 0 and black at 1. The client gives no
    // rectangle of its own, so the default one supplies the ends, corner to corner.
    selector->linearPressed();
    ASSERT_TRUE(client->primary.gradient);
    EXPECT_EQ(client->primary.gradient->type, GradientType::linear);
    EXPECT_EQ(client->primary.gradient->start, Float2(0, 0));
    EXPECT_EQ(client->primary.gradient->end, Float2(1000, 1000));
    EXPECT_EQ(client->primary.gradient->gradient.colors,
              (std::vector<GradientColor>{{RGBAColor(1, 0, 0, 1), 0}, {RGBAColor::black, 1}}));
    EXPECT_EQ(p->selectedColorType(), Panel::SelectedColorType::gradient);
    EXPECT_NE(ed().selectedTool(), ToolType::gradient) << "no editor: the gradient tool is not touched";
    // The colour alone could not show a needless resend of the same gradient, so the number of
    // reports is compared.
    const size_t sent = client->primarySent.size();
    selector->linearPressed();
    EXPECT_EQ(client->primarySent.size(), sent) << "linear on a linear gradient changes nothing";

    // A radial gradient starts at the middle of the content rectangle, (500, 500), and ends at its
    // corner, so the ends are set anew and not taken over from the linear one.
    selector->radialPressed();
    EXPECT_EQ(client->primary.gradient->type, GradientType::radial);
    EXPECT_EQ(client->primary.gradient->start, Float2(500, 500));
    EXPECT_EQ(client->primary.gradient->end, Float2(1000, 1000));
    EXPECT_EQ(client->primary.gradient->gradient.colors.front().color, RGBAColor(1, 0, 0, 1))
        << "the first stop takes the selected stop's colour";

    // Going back to solid takes the colour of the selected stop, here the first one, red since the
    // start of the test.
    selector->solidPressed();
    EXPECT_EQ(client->primary, solid(1, 0, 0));
    EXPECT_EQ(client->primarySent.back().state, ONCE);
}

// Here the panel has an editor, so the colour's type drives the tool: a gradient selects the
// gradient tool, a solid colour or closing the panel brings back the tool that was there before.
TEST_F(ColorPickerPanelTest, AGradientColourSelectsTheGradientToolAndClosingGivesTheToolBack) {
    client->gradients = true;
    client->primary = twoStops(GradientType::linear, RGBAColor::white, RGBAColor::black);
    // Chosen before the panel opens, so there is a known tool to come back to. The brush is
    // expected again after the solid colour and after closing.
    ed().setSelectedTool(ToolType::brush);
    auto p = make();
    EXPECT_EQ(ed().selectedTool(), ToolType::gradient);
    const auto tool = std::dynamic_pointer_cast<GradientTool>(ed().getTool(ToolType::gradient));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->colorPicker.lock().get(), static_cast<ColorPickerPanel*>(p.get()));
    // Picking the second stop on the canvas and recolouring it.
    p->setSelectedGradientColorIndex(1);
    // The working colour still belongs to the stop selected before. It is emptied and the refresh
    // builds it from stop 1, so the edit below starts from the new stop's colour.
    p->currentColorEditData().reset();
    p->refreshViews(true);
    p->editing()->colorPickerViewDidChange(HSVColor(0, 1, 1), ONCE);
    // HSV (0, 1, 1) is pure red. The check of stop 0 after it makes sure that the edit went to the
    // selected stop alone.
    EXPECT_EQ(client->primary.gradient->gradient.colors[1].color, RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(client->primary.gradient->gradient.colors[0].color, RGBAColor::white);
    // A solid colour takes the editor off the gradient tool.
    client->primary = solid(0, 1, 0);
    p->refreshViews(true);
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
    client->primary = twoStops(GradientType::linear, RGBAColor::white, RGBAColor::black);
    p->refreshViews(true);
    EXPECT_EQ(ed().selectedTool(), ToolType::gradient);
    // The tool to return to has to survive a second entry: the gradient tool was left for a solid
    // colour and selected again just above.
    p->viewWillDisappear(false);
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
}

// MARK: Undo steps

TEST_F(ColorPickerPanelTest, SwappingAPathLayersColoursIsOneUndoStepAndTheBrushColoursRecordNone) {
    auto layer = contentLayer<PathLayer>("shape");
    layer->strokeColor = Fill::color(RGBAColor(1, 0, 0, 1));
    layer->fill = Fill::color(RGBAColor(0, 0, 1, 1));
    // The proxy is the panel's client for this layer, its stroke in one slot and its fill in the
    // other. The local variable keeps it alive, as the panel holds it weakly.
    const auto proxy = PathTool::makeColorSelectionProxy(layer->id(), ed().weak_from_this());
    auto p = make(true, proxy);
    // Counted after the panel is built, so a step that opening might record would not be mistaken
    // for the swap's.
    const size_t before = steps();
    // A swap changes two properties of the layer. Recorded separately they would take two undos,
    // with a half-swapped layer in between.
    p->colorSlots()->swapColors();
    EXPECT_EQ(layer->strokeColor, Fill::color(RGBAColor(0, 0, 1, 1)));
    EXPECT_EQ(layer->fill, Fill::color(RGBAColor(1, 0, 0, 1)));
    EXPECT_EQ(steps(), before + 1) << "the two changes are one step";
    // A single undo has to restore both colours, which shows that the one step holds both changes
    // and not just the last.
    pemlark::undo(ed());
    EXPECT_EQ(layer->strokeColor, Fill::color(RGBAColor(1, 0, 0, 1)));
    EXPECT_EQ(layer->fill, Fill::color(RGBAColor(0, 0, 1, 1)));

    // The editor's brush colours: swapped, no step.
    ed().setColors({RGBColor(1, 0, 0), RGBColor(0, 1, 0)});
    auto brush = make(true, colorSelectionDelegate(ed()));
    // Counted again for the brush panel: neither the swap nor the pick that follows may add to the
    // stack, since the editor's colours are not part of the document.
    const size_t brushBefore = steps();
    brush->colorSlots()->swapColors();
    EXPECT_EQ(ed().colors().primary, RGBColor(0, 1, 0));
    EXPECT_EQ(ed().colors().secondary, RGBColor(1, 0, 0));
    brush->editing()->colorPickerViewDidChange(HSVColor(0.5f, 1, 1), ONCE);
    EXPECT_EQ(ed().colors().primary, HSVColor(0.5f, 1, 1).toRGB());
    EXPECT_EQ(steps(), brushBefore);
    EXPECT_TRUE(brush->layout().opacitySlider()->isHidden()) << "brush colours offer no transparency";
    EXPECT_TRUE(brush->layout().colorTypeSelectionView()->isHidden()) << "nor gradients";
}

// Sends real touches through the window, so the path from hit testing through the square's gesture
// to the layer's history is run as a whole.
TEST_F(ColorPickerPanelTest, ADragOnTheSquareIsOneUndoStepOfAPathLayer) {
    auto layer = contentLayer<PathLayer>("shape");
    layer->strokeColor = Fill::color(RGBAColor(1, 0, 0, 1));
    const auto proxy = PathTool::makeColorSelectionProxy(layer->id(), ed().weak_from_this());
    auto p = shownOnTab(Tab::classic, true, proxy);
    ASSERT_EQ(p->currentTab(), Tab::classic);
    const auto square = p->layout().classicColorPickerView()->squareView();
    // Converting to no view gives window coordinates, which is what sendTouch takes.
    const graphics::Rect r = square->convertToView(square->bounds(), nullptr);
    const size_t before = steps();
    // Times start a second ahead of the clock and grow by 0.02 with each touch, so they stay in
    // order however fast the loop runs. The eighth move ends 100 points in from the corner, where
    // the finger also lifts.
    double t = ui::mediaTime() + 1;
    ui::test::sendTouch(*panelWindow, 1, ui::TouchPhase::began, {r.minX() + 20, r.minY() + 20}, t);
    for (int i = 1; i <= 8; ++i)
        ui::test::sendTouch(*panelWindow, 1, ui::TouchPhase::moved, {r.minX() + 20 + 10 * i, r.minY() + 20 + 10 * i},
                            t += 0.02);
    ui::test::sendTouch(*panelWindow, 1, ui::TouchPhase::ended, {r.minX() + 100, r.minY() + 100}, t += 0.02);
    // Work the gesture put on the main queue has to run before the steps are counted.
    dispatch::drainMainQueue();
    EXPECT_EQ(steps(), before + 1) << "one drag, one step";
    const RGBAColor* stroke = layer->strokeColor.asColor();
    ASSERT_TRUE(stroke);
    // Makes sure that the drag did change the colour; a step recorded for nothing would otherwise
    // satisfy the count.
    EXPECT_NE(*stroke, RGBAColor(1, 0, 0, 1));
    pemlark::undo(ed());
    EXPECT_EQ(layer->strokeColor, Fill::color(RGBAColor(1, 0, 0, 1)));
}

// The wheel hidden behind the values tab has no drawable: its render timer sleeps rather than
// retrying at every refresh, and the size it gets with its tab wakes it to draw.
TEST_F(ColorPickerPanelTest, AHiddenWheelSleepsUntilItsTabGivesItASize) {
    // The values tab is shown first, so the wheel exists but has never been given a size. The
    // short wait leaves its timer time to fire, if it were going to.
    auto p = shownOnTab(Tab::values);
    wait(0.1);
    const auto wheel = p->layout().wheelColorPickerView();
    ASSERT_TRUE(wheel);
    const graphics::Size size = wheel->triangleView()->drawableSize();
    // A precondition of the test: with a drawable of at least 1 x 1 the wheel would have something
    // to draw and could not be expected to sleep.
    ASSERT_FALSE(size.width >= 1 && size.height >= 1) << "collapsed with its tab";
    EXPECT_FALSE(wheel->renderTimer()->canFire()) << "asleep while hidden";
    EXPECT_EQ(wheel->drawCount(), 0);
    p->tabs().buttons()[size_t(Tab::wheel)]->press();
    // The window has to be updated inside the wait: layout is what gives the wheel its size, and
    // the new size is what wakes its timer.
    ASSERT_TRUE(waitUntil([&] {
        panelWindow->update();
        return wheel->drawCount() > 0;
    })) << "the wheel draws once its tab shows";
    EXPECT_FALSE(wheel->renderTimer()->canFire()) << "idle once drawn";
}

// MARK: Palettes and closing

TEST_F(ColorPickerPanelTest, ClosingRecordsTheColourOnceAtTheFrontOfTheRecentColours) {
    // Three panels close on green, red and green again. The list must then read green, red, with
    // green once: a colour already there moves to the front and is not added a second time.
    client->primary = solid(0.1f, 0.8f, 0.3f);
    auto p = make(false);
    EXPECT_EQ(p->layout().recentPaletteView()->paletteId(), GUID(std::string(ColorPaletteManager::RECENT_COLORS_ID)));
    EXPECT_EQ(p->layout().currentPaletteView()->paletteId(), engine->colorPaletteManager()->colorPaletteLibrary().currentPalette.id());
    // The colour is recorded by viewWillDisappear, called directly here, so no window is needed.
    p->viewWillDisappear(false);
    client->primary = solid(0.9f, 0.1f, 0.1f);
    make(false)->viewWillDisappear(false);
    client->primary = solid(0.1f, 0.8f, 0.3f);
    make(false)->viewWillDisappear(false);
    const auto recent = recentColors();
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->colorAt(0), ColorPaletteColor(RGBAColor(0.1f, 0.8f, 0.3f, 1)));
    EXPECT_EQ(recent->colorAt(1), ColorPaletteColor(RGBAColor(0.9f, 0.1f, 0.1f, 1)));
    // Looking at the first two slots would miss an old green left further down, so the whole
    // palette is counted.
    int64_t greens = 0;
    for (const auto& slot : recent->colors()) greens += slot == ColorPaletteColor(RGBAColor(0.1f, 0.8f, 0.3f, 1));
    EXPECT_EQ(greens, 1);

    // An empty swatch stores a gradient's stops, never its type or ends.
    client->primary = twoStops(GradientType::radial, RGBAColor::white, RGBAColor::black);
    auto g = make(false);
    const auto stored = g->palettes()->getColorForInsertion(*g->layout().currentPaletteView());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isGradient());
    // A palette colour holds stops alone. The radial type and the ends have no place in it, which
    // is why a gradient picked from a palette later needs ends from elsewhere.
    EXPECT_EQ(stored->gradient, client->primary.gradient->gradient);
}

// Goes through the list's data source and tap callbacks directly, which leaves hit testing and
// scrolling out of it.
TEST_F(ColorPickerPanelTest, TheAddButtonAndTheLibraryMakePalettesCurrent) {
    auto p = shownOnTab(Tab::palettes);
    const auto manager = engine->colorPaletteManager();
    const size_t count = manager->colorPaletteLibrary().palettes.size();
    p->layout().addPaletteButton()->onPress();
    ASSERT_EQ(manager->colorPaletteLibrary().palettes.size(), count + 1);
    // A new palette is put at the front and made current in the same press, so front() finds it.
    const ColorPaletteHandle added = manager->colorPaletteLibrary().palettes.front();
    EXPECT_EQ(manager->colorPaletteLibrary().currentPalette, added);
    EXPECT_EQ(p->layout().currentPaletteView()->paletteId(), added.id()) << "the strip shows the new current palette";

    const auto library = p->layout().colorPaletteLibraryView();
    auto& list = *library->collectionView();
    EXPECT_EQ(library->collectionViewProNumberOfItemsInSection(list, 0), int64_t(count + 1));
    // The cell is 20 points narrower than the 400 of the panel's window.
    EXPECT_EQ(library->sizeForItem({0, 0}), graphics::Size(380, 148));
    // Index 0 holds the palette just added, which is already current; a cell further down is
    // needed for the tap to change anything.
    const auto cell = std::dynamic_pointer_cast<ColorPaletteCell>(library->collectionViewProCellForItemAt(list, {2, 0}));
    ASSERT_TRUE(cell && cell->paletteHandle);
    library->collectionViewProDidTap(list, *cell);
    EXPECT_EQ(manager->colorPaletteLibrary().currentPalette, *cell->paletteHandle);
    // The cell was asked for straight from the data source, so the test refreshes it itself before
    // looking at its border.
    cell->refresh();
    EXPECT_FALSE(cell->borderView()->isHidden()) << "the current palette wears the border";
    EXPECT_FALSE(cell->colorPaletteViewCanDelete(*cell->paletteView(), ColorPaletteHandle(GUID("pemlark.palette.autumn"))))
        << "a bundle palette is never deleted";
    EXPECT_TRUE(cell->colorPaletteViewCanDelete(*cell->paletteView(), added));
}

// A click on a listed palette's title, in the window: that palette becomes current, its cell
// takes the border from the one that wore it, and its strip no longer offers to become current.
TEST_F(ColorPickerPanelTest, AClickOnAListedPaletteMakesItCurrent) {
    auto p = shownOnTab(Tab::palettes);
    const auto manager = engine->colorPaletteManager();
    const ColorPaletteHandle before = manager->colorPaletteLibrary().currentPalette;
    const auto& palettes = manager->colorPaletteLibrary().palettes;
    const auto other = std::find_if(palettes.begin(), palettes.end(), [&](const auto& h) { return h != before; });
    ASSERT_NE(other, palettes.end());
    // Copied out of the library, since making a palette current may change the list that the
    // iterator and the reference point into.
    const ColorPaletteHandle chosen = *other;
    const auto library = p->layout().colorPaletteLibraryView();
    // Looks the cell up by palette id at each use. A click can reload the list, and a cell pointer
    // kept from before might then show another palette.
    const auto cellOf = [&](const ColorPaletteHandle& h) {
        return std::dynamic_pointer_cast<ColorPaletteCell>(library->collectionView()->cell(h.id()));
    };
    const auto cell = cellOf(chosen);
    // Both cells have to be built for the borders to be compared; a palette outside the list's
    // visible part might have no cell.
    ASSERT_TRUE(cell && cellOf(before)) << "both listed in the window";
    EXPECT_TRUE(cell->borderView()->isHidden());
    EXPECT_FALSE(cell->isCurrentPalette(*cell->paletteView()));

    // A point on the title label, 20 points from its left end and half way down, in window
    // coordinates. It keeps clear of the swatches, which take clicks of their own.
    const auto title = cell->paletteView()->titleLabel();
    const graphics::Point at = title->convertToView(graphics::Point{20, title->bounds().height() / 2}, nullptr);
    ui::test::sendClick(*panelWindow, 1, at, ui::mediaTime() + 1);
    for (int i = 0; i < 3; ++i) {
        dispatch::drainMainQueue();
        panelWindow->update();
    }
    EXPECT_EQ(manager->colorPaletteLibrary().currentPalette.id().text(), chosen.id().text());
    EXPECT_FALSE(cellOf(chosen)->borderView()->isHidden()) << "the chosen palette wears the border";
    EXPECT_TRUE(cellOf(before)->borderView()->isHidden()) << "the one before does not";
    EXPECT_TRUE(cellOf(chosen)->isCurrentPalette(*cellOf(chosen)->paletteView())) << "no Set as Current on its menu";
}

// A listed palette's menu left open while its row is handed another palette (the list reloaded
// under it): Set as Current and Rename act on neither palette, and the menu closes with the row.
TEST_F(ColorPickerPanelTest, APalettesMenuWhoseRowShowsAnotherPaletteActsOnNeither) {
    auto p = shownOnTab(Tab::palettes);
    const auto manager = engine->colorPaletteManager();
    const ColorPaletteHandle current = manager->colorPaletteLibrary().currentPalette;
    const auto& palettes = manager->colorPaletteLibrary().palettes;
    std::vector<ColorPaletteHandle> others;
    for (const auto& h : palettes)
        if (h != current) others.push_back(h);
    // Two palettes other than the current one are needed: one whose menu is opened and one that
    // its row is handed afterwards. With the current one among them, Set as Current could seem to
    // do nothing.
    ASSERT_GE(others.size(), 2u);
    const auto library = p->layout().colorPaletteLibraryView();
    const auto cell = std::dynamic_pointer_cast<ColorPaletteCell>(library->collectionView()->cell(others[0].id()));
    ASSERT_TRUE(cell);
    cell->paletteView()->moreButton()->onPress();
    // Searches the window anew at each call, so it turns to null once the menu has gone.
    const auto shown = [&] { return ui::test::findViewByAccessibilityIdentifier(*panelWindow, "colorPicker/palette/actions"); };
    ASSERT_TRUE(shown());
    // The view found is the menu's content. The Popover around it is its parent, and that holds
    // the controller with the actions.
    const auto menu = std::dynamic_pointer_cast<ActionsPopover>(
        std::dynamic_pointer_cast<Popover>(shown()->superview())->viewController);
    ASSERT_TRUE(menu);

    cell->paletteHandle = others[1];  // what a reload handing the row to the next palette does
    // The actions are called directly, as a press on the open menu would. They were made for the
    // first palette, so they have to notice that the row no longer shows it.
    for (const auto& group : menu->actions)
        for (const auto& action : group.actions)
            if (action.title == "editor.set_as_current" || action.title == "editor.rename") action.onPress();
    EXPECT_EQ(manager->colorPaletteLibrary().currentPalette, current) << "neither palette made current";
    EXPECT_FALSE(cell->paletteView()->titleLabel()->isFirstResponder()) << "no title edited";

    // Plays the list taking the row back. Closing takes time, so the loop below gives it 20 turns
    // of 0.05 s, about one second, with a window update in each.
    cell->cellWillBePooledForReuse();
    for (int i = 0; i < 20; ++i) {
        wait(0.05);
        panelWindow->update();
    }
    EXPECT_FALSE(shown()) << "the menu closed with its row";
}

// A finger held on a filled swatch of the current palette: its long press offers to delete it,
// the drag's lift due at the same moment notwithstanding; moved on, the drag begins and takes the
// offer away.
TEST_F(ColorPickerPanelTest, AHeldSwatchOffersToDeleteItAndAMoveAfterDragsIt) {
    // The classic tab shows the strip of the current palette; the palettes tab would hide it and
    // leave no swatch to hold.
    preferences().setColorPickerTab(Preferences::ColorPickerTab::classic);
    auto p = make(false);
    show(p, {400, 718}, graphics::Rect{{100, 50}, {400, 718}});
    const auto strip = p->layout().currentPaletteView();
    ASSERT_FALSE(strip->isHidden());
    ASSERT_TRUE(strip->palette() && strip->palette()->colorAt(0)) << "the first slot holds a colour";
    std::shared_ptr<CollectionViewProCell> swatch;
    // The cells are kept by id in no order worth relying on, so the first swatch is found by its
    // index path.
    for (const auto& [id, cell] : strip->collectionView()->cells())
        if (cell->indexPath.item == 0) swatch = cell;
    ASSERT_TRUE(swatch);
    // A std::function because the search calls itself, which a plain lambda has no name to do.
    std::function<bool(const ui::View&)> holdsOffer = [&](const ui::View& v) {
        if (v.accessibilityIdentifier() == "colorPicker/palette/colorActions") return true;
        return std::any_of(v.subviews().begin(), v.subviews().end(), [&](const auto& s) { return holdsOffer(*s); });
    };
    const auto offer = [&] { return holdsOffer(*panelWindow); };
    const auto step = [&](double seconds) {
        wait(seconds);
        panelWindow->update();
    };
    graphics::Point finger = swatch->convertToView(graphics::Point{10, 10}, nullptr);
    ui::test::sendTouch(*panelWindow, 1, ui::TouchPhase::began, finger, ui::mediaTime());
    // The two waits lie on either side of the long press: 0.45 s is too short, and 0.1 s more
    // brings the hold to 0.55 s, past the 0.5 s it needs. The finger does not move in between, as
    // a move could start the drag.
    step(0.45);
    EXPECT_FALSE(offer());
    step(0.1);
    EXPECT_TRUE(offer()) << "the long press at 0.5 s";
    EXPECT_TRUE(strip->collectionView()->dragSession()) << "and the lift";
    // Four moves of 15 points, 60 in all and about a frame apart, enough to turn the lifted swatch
    // into a drag.
    for (int i = 0; i < 4; ++i) {
        finger.x += 15;
        step(0.016);
        ui::test::sendTouch(*panelWindow, 1, ui::TouchPhase::moved, finger, ui::mediaTime());
    }
    step(0.3);
    EXPECT_TRUE(strip->collectionView()->hasDragSessionAndDragHasBegun());
    EXPECT_FALSE(offer()) << "the drag took the offer away";
    ui::test::sendTouch(*panelWindow, 1, ui::TouchPhase::ended, finger, ui::mediaTime());
    // The drop has to settle before its session is gone.
    step(1);
    EXPECT_FALSE(strip->collectionView()->dragSession());
}

// Runs a palette out through the share sheet and back in through the import, then tries files that
// cannot be taken as they are and a disk with no room.
TEST_F(ColorPickerPanelTest, APaletteSharedAsAFileImportsBackFirstAndCurrentUnderAFreshId) {
    auto p = make(false);
    show(p, {400, 718}, graphics::Rect{{100, 50}, {400, 718}});
    // Stands in for the file dialog of the whole process: it records each request and replies from
    // its answers. With none queued the first request counts as cancelled. It is taken out again
    // at the end of the test.
    auto chooser = std::make_shared<ui::ScriptedFileChooser>();
    ui::FileChooser::setCurrent(chooser);
    const auto manager = engine->colorPaletteManager();
    const ColorPaletteHandle autumn(GUID("pemlark.palette.autumn"));

    const Result<std::filesystem::path> shared = colorpalettes::sharePalette(*engine, autumn, *p);
    ASSERT_TRUE(shared.ok()) << shared.error().message;
    EXPECT_EQ(shared->extension(), ".palette");
    // Reads the file with a JSON parser other than the program's own: version 1, the name and the
    // id kept, and each slot either null or an object with exactly the keys rgba and gradient. The
    // test needs python3 on the path.
    const std::string check = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                              "assert d['v']==1 and d['name']=='Autumn' and d['id']=='pemlark.palette.autumn', d; "
                              "assert all(c is None or set(c)=={'rgba','gradient'} for c in d['colors'])\" '" +
                              shared->string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << "the shared file is a palette file";
    // The share sheet asks where to save a copy: cancelled here.
    ASSERT_TRUE(waitUntil([&] { return !chooser->requests.empty() && !p->presentedViewController(); }, 120));
    EXPECT_EQ(chooser->requests.front().mode, ui::FileChooserMode::save);

    // Imported back through the strip's menu: listed first, current, under a fresh id.
    chooser->answers.push_back(std::vector<std::filesystem::path>{*shared});
    const size_t listed = manager->colorPaletteLibrary().palettes.size();
    p->palettes()->colorPaletteViewImportNewPalette(*p->layout().currentPaletteView());
    // The import finishes after the call returns, so the test waits for the library to grow.
    ASSERT_TRUE(waitUntil([&] { return manager->colorPaletteLibrary().palettes.size() == listed + 1; }, 120));
    const ColorPaletteHandle imported = manager->colorPaletteLibrary().palettes.front();
    // The palette exported is still in the library under its own id. Keeping that id would leave
    // two palettes sharing one file and one resource.
    EXPECT_NE(imported.id(), autumn.id()) << "the id was taken";
    EXPECT_EQ(manager->colorPaletteLibrary().currentPalette, imported);
    EXPECT_EQ(p->layout().currentPaletteView()->paletteId(), imported.id()) << "the panel shows it";
    ASSERT_FALSE(chooser->requests.empty());
    EXPECT_EQ(chooser->requests.back().types, std::vector<std::string>{"com.vantorel.pemlark.palette"});
    // The folder may be missing altogether or be there and empty; asking is_empty about a missing
    // one would throw, hence the order.
    EXPECT_TRUE(!std::filesystem::exists(ui::pickedCopiesFolder()) || std::filesystem::is_empty(ui::pickedCopiesFolder()))
        << "the picker's copy is removed once read";
    EXPECT_TRUE(std::filesystem::exists(*shared)) << "the file picked stays";

    // A damaged file and one whose id would leave the palettes' folder.
    const std::filesystem::path damaged = shared->parent_path() / "damaged.palette";
    // Cut off inside the name, so the JSON never closes and has to fail as a whole, with no
    // half-read palette listed.
    std::ofstream(damaged) << R"({"v": 1, "id": "x", "name": "Half)";
    EXPECT_FALSE(colorpalettes::importPaletteFile(*engine, damaged).ok());
    EXPECT_EQ(manager->colorPaletteLibrary().palettes.size(), listed + 1) << "nothing added";
    const std::filesystem::path escaping = shared->parent_path() / "escaping.palette";
    // Joined to the palettes' folder, this id would name a file one level up. The import succeeds
    // but gives the palette another id, one without a slash.
    std::ofstream(escaping) << R"({"v": 1, "id": "../x", "name": "Out", "capacity": 30, "colors": [null]})";
    const auto safe = colorpalettes::importPaletteFile(*engine, escaping);
    ASSERT_TRUE(safe.ok());
    EXPECT_NE(safe->id().text(), "../x");
    EXPECT_EQ(safe->id().text().find('/'), std::string::npos);

    // No room for the file: the failed export says the disk is full, and nothing is offered.
    std::vector<std::shared_ptr<ui::AlertController>> alerts;
    // Declared after the vector that its callback writes to, so it is destroyed first and the
    // callback never outlives what it refers to.
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
        [&](std::shared_ptr<ui::AlertController> alert) { alerts.push_back(std::move(alert)); }));
    const size_t asked = chooser->requests.size();
    {
        // The fault lasts as long as this block: the export inside finds no room in the exports
        // folder, and the checks after it run on the normal file system.
        testkit::FaultyFileSystem full(testkit::FaultyFileSystem::fullUnder(exportsDirectory()));
        EXPECT_FALSE(colorpalettes::sharePalette(*engine, autumn, *p).ok());
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), localized("alert.error.failed_export.title"));
    EXPECT_EQ(alerts[0]->message(), "There is no room left on the disk: the palette could not be written.")
        << "the exports folder is the program's own";
    EXPECT_EQ(chooser->requests.size(), asked);
    ui::FileChooser::setCurrent(nullptr);
}

// A palette named past what a file name holds: shared under its name cut at a whole character,
// the extension kept, and the save chooser proposes that name.
TEST_F(ColorPickerPanelTest, APaletteOfALongNameIsSharedUnderItsNameCutToFit) {
    auto p = make(false);
    show(p, {400, 718});
    auto chooser = std::make_shared<ui::ScriptedFileChooser>();
    ui::FileChooser::setCurrent(chooser);
    const ColorPaletteHandle autumn(GUID("pemlark.palette.autumn"));
    // Renames the palette held in memory, the one the export is expected to write.
    const auto held = std::dynamic_pointer_cast<ColorPalette>(engine->resourceManager()->findCapturedResource(autumn.id()));
    ASSERT_TRUE(held);
    std::string name;
    // 90 characters of three bytes each make 270 bytes, so a cut at a plain byte count could fall
    // inside a character.
    for (int i = 0; i < 90; ++i) name += "\xE3\x81\x82";
    held->setName(name);
    const Result<std::filesystem::path> shared = colorpalettes::sharePalette(*engine, autumn, *p);
    ASSERT_TRUE(shared.ok()) << shared.error().message;
    // The extension takes 8 bytes and the rest is divided by three, rounding down. With a limit of
    // 255 that is 247 / 3 = 82 whole characters, 246 bytes, and a name of 254 in all.
    const size_t characters = (FileIO::fileNameLimit(exportsDirectory()) - std::string(".palette").size()) / 3;
    EXPECT_EQ(shared->filename().string(), name.substr(0, characters * 3) + ".palette");
    ASSERT_TRUE(waitUntil([&] { return !chooser->requests.empty() && !p->presentedViewController(); }, 120));
    EXPECT_EQ(chooser->requests.front().suggestedName, shared->filename().string());
    ui::FileChooser::setCurrent(nullptr);
}

// MARK: Palettes past the bounds

// A library whose palette files claim more than a palette has, the current one a capacity of 10^18,
// as a program before the bounds would have imported them.
class HostilePaletteLibraryTest : public ColorPickerPanelTest {
protected:
    // Used both as palette ids and as file names, and in step with the texts written below. The
    // first is the one the library file names as current.
    const std::vector<std::string> ids = {"hostile.capacity", "hostile.colours", "hostile.stops"};
    void beforePalettesLoad() override {
        const std::string texts[] = {paletteOfCapacity(1'000'000'000'000'000'000), paletteOfColours(1'000'000),
                                     paletteOfOneGradient(1'000'000)};
        for (size_t i = 0; i < ids.size(); ++i)
            writeText(ColorPaletteManager::palettesDir() / (ids[i] + ".palette"), texts[i]);
        std::string listed;
        for (const std::string& id : ids) listed += (listed.empty() ? "\"" : ", \"") + id + "\"";
        // Replaces the library file, so just these three are listed; the bundle's palette files
        // stay on disk beside them.
        writeText(ColorPaletteManager::libraryFile(),
                  R"({"v": 1, "palettes": [)" + listed + R"(], "currentPalette": "hostile.capacity"})");
    }
};

// Meets the same oversized files on two ways in. On loading, each is replaced by a placeholder and
// set aside, so the library still opens; on import they are refused with an error.
TEST_F(HostilePaletteLibraryTest, TheStripsShowPlaceholdersAndTheImportOfTheStripRefusesThemWithTheirReason) {
    auto p = shownOnTab(Tab::palettes);
    const auto manager = engine->colorPaletteManager();
    ASSERT_EQ(manager->colorPaletteLibrary().currentPalette.id().text(), "hostile.capacity");
    const auto strip = p->layout().currentPaletteView();
    EXPECT_EQ(strip->paletteId(), GUID(std::string("hostile.capacity")));
    EXPECT_EQ(strip->collectionViewProNumberOfItemsInSection(*strip->collectionView(), 0), ColorPaletteLoader::PLACEHOLDER_CAPACITY)
        << "the strip shows the placeholder's slots";
    // Checks the layout itself: one section with as many cells as the placeholder has slots. A
    // capacity of 10^18 reaching this point would ask for that many.
    const LayoutState& laidOut = strip->collectionView()->layoutState();
    EXPECT_EQ(laidOut.sectionLengths, std::vector<int64_t>{ColorPaletteLoader::PLACEHOLDER_CAPACITY});
    EXPECT_EQ(laidOut.attributes.size(), size_t(ColorPaletteLoader::PLACEHOLDER_CAPACITY));
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const auto held = std::dynamic_pointer_cast<ColorPalette>(engine->resourceManager()->getCapturedResource(GUID(id)));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->name(), ColorPaletteLoader::PLACEHOLDER_NAME);
        EXPECT_EQ(held->capacity(), ColorPaletteLoader::PLACEHOLDER_CAPACITY);
        std::filesystem::path aside = ColorPaletteManager::palettesDir() / (id + ".palette");
        // Appends to the whole name, giving hostile.capacity.palette.unreadable for the first; the
        // / operator would look for a file inside a folder instead.
        aside += ".unreadable";
        EXPECT_TRUE(std::filesystem::exists(aside)) << "the file is kept aside, unchanged";
    }

    // The same files through the import of the strip's menu: refused, the reason first, nothing added.
    const size_t listed = manager->colorPaletteLibrary().palettes.size();
    const struct {
        const char* label;
        std::string text;
        ErrorCode code;
    } cases[] = {
        {"a capacity of 10^18", paletteOfCapacity(1'000'000'000'000'000'000), ErrorCode::pastLimit},
        {"a million colours", paletteOfColours(1'000'000), ErrorCode::pastLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path file = temp.path() / "hostile.palette";
        writeText(file, c.text);
        const auto refused = colorpalettes::importPaletteFile(*engine, file);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code, c.code) << refused.error().message;
        // rfind with position 0 looks at the start alone, so this means that the message begins
        // with these words.
        EXPECT_EQ(refused.error().message.rfind("the palette ", 0), 0u) << refused.error().message;
    }
    EXPECT_EQ(manager->colorPaletteLibrary().palettes.size(), listed) << "nothing added";
}

// MARK: Without a client

TEST_F(ColorPickerPanelTest, AClientThatWentAwayReadsBlackAndRefusesEverything) {
    // Both are allowed while the panel is built, so the selector and the opacity slider found
    // hidden later are hidden because the client has gone.
    client->gradients = client->transparency = true;
    auto p = make(false);
    // Drops the fixture's strong reference, and the panel's weak one no longer leads to a client.
    // From here on each question to the client has to have an answer of the panel's own, such as
    // opaque black for the colour.
    client.reset();
    EXPECT_EQ(p->getCurrentColorInfo(), solid(0, 0, 0));
    p->refreshViews(true);
    EXPECT_TRUE(p->layout().colorTypeSelectionView()->isHidden());
    EXPECT_TRUE(p->layout().opacitySlider()->isHidden());
    p->editing()->colorPickerViewDidChange(HSVColor(0.5f, 1, 1), ONCE);  // dropped, nothing breaks
    p->colorSlots()->swapColors();
    // An empty rectangle and not the delegate's default one: with no client there is no delegate
    // to ask.
    EXPECT_EQ(p->contentRectForNewGradient(), Rect{});
    EXPECT_FALSE(p->colorSlots()->getSecondaryColor());
}

// MARK: Pictures

TEST_F(ColorPickerPanelTest, PicturesOfEveryTabInLightAndDarkDockedCompactAndFloating) {
    test::useProgramLook();
    client->transparency = client->gradients = true;
    client->primary = solid(0.85f, 0.35f, 0.2f);
    client->secondary = solid(0.2f, 0.4f, 0.9f);
    for (const Tab tab : {Tab::classic, Tab::wheel, Tab::values, Tab::palettes}) {
        // The tab is chosen through the preference because three panels are built for it in turn,
        // and each opens on the remembered tab. The lambda maps the panel's enum to that of the
        // preferences.
        preferences().setColorPickerTab(*[&] {
            switch (tab) {
                case Tab::wheel: return std::optional(Preferences::ColorPickerTab::wheel);
                case Tab::values: return std::optional(Preferences::ColorPickerTab::values);
                case Tab::palettes: return std::optional(Preferences::ColorPickerTab::palettes);
                default: return std::optional(Preferences::ColorPickerTab::classic);
            }
        }());
        // The picture is named after the raw value without its first 13 characters; a raw value
        // shorter than that would make substr throw.
        const std::string name(ColorPickerTabs::rawValue(tab).substr(13));
        auto docked = make(false);
        show(docked, {400, 718}, graphics::Rect{{100, 50}, {400, 718}});
        EXPECT_EQ(docked->layout().currentPaletteView()->isHidden(), tab == Tab::palettes) << name;
        EXPECT_EQ(docked->layout().recentPaletteView()->isHidden(), tab != Tab::classic && tab != Tab::wheel) << name;
        picture("color-panel-" + name + "-light", Theme::light);
        picture("color-panel-" + name + "-dark", Theme::dark);

        auto compact = make(false);
        // At a height of 500 the panel takes its compact form: both palette strips go, whichever
        // tab is shown, and the preferred height comes to 498.
        show(compact, {400, 500});
        EXPECT_EQ(compact->preferredContentSize(), graphics::Size(400, 498)) << name;
        EXPECT_TRUE(compact->layout().currentPaletteView()->isHidden() && compact->layout().recentPaletteView()->isHidden()) << name;
        picture("color-panel-" + name + "-compact-dark", Theme::dark);

        auto floating = make(false);
        // Switched before show(), so the panel is already in its floating form at its first layout
        // in the small window.
        floating->switchToFloatingPanel();
        show(floating, {300, 400});
        EXPECT_EQ(floating->preferredContentSize(), graphics::Size(300, 400)) << name;
        // The floating panel has 300 points for the same tabs, so the buttons lose their labels
        // and keep a fixed height of 50.
        for (const auto& button : floating->tabs().buttons()) {
            EXPECT_TRUE(button->label()->isHidden());
            EXPECT_EQ(button->buttonHeightConstraint()->constant(), 50);
        }
        picture("color-panel-" + name + "-floating-light", Theme::light);
    }
}

}  // namespace
}  // namespace pemlark::test
