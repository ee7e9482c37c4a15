// The inspector over a real project's Editor: each edit a user makes in a row is one undo step of
// the project (a slider drag with every change it reports, a typed value, a switch, a choice, a
// colour drag, a transform field), and undo brings back the value before; without an editor a
// drag opens no group. Also with the Editor and engine: the colour picker opened from a row (its
// reuse guard; opened by the swatch and dragged, pictured), and the library pushed on the stack or
// shown as a sheet (pictured).
#include "EditorInspectorTestSupport.hpp"
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/TransformEdits.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/color/ClassicColorPickerView.hpp"
#include "engine/ui/color/ColorPickerLayout.hpp"
#include "engine/ui/color/ColorPickerMetalView.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/inspector/ColorControlCell.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/LibraryControlCell.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "engine/ui/inspector/ToggleControlCells.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::shownPicker;

using inspectortest::InspectorHost;

// Shows inspector rows in a host window, while the edited path layer, the editor and the undo
// history come from the base fixtures. The controls write through edit(), so steps() read before
// and after a gesture tells how many undo steps it cost. The tests compare with a count they read
// themselves, not with a fixed number, so steps left over from the setup do not matter.
class InspectorEditor : public inspectortest::EditorInspectorFixture {
protected:
    // The base setup has to run first, since the path is dereferenced below. The two fields are
    // written straight to the layer to give known starting values, 0.5 and butt, which the tests
    // expect again after an undo.
    void SetUp() override {
        EditorEditsFixture::SetUp();
        test::useProgramLook();
        makeHost({360, 640});
        path->opacity = 0.5f;
        path->capStyle = LineCapStyle::butt;
    }
    // Shows the control as the only row and returns its cell. The caller names the cell class that
    // goes with the control kind, such as SliderControlCell for a SliderControl.
    template <class Cell>
    std::shared_ptr<Cell> showOne(AnyInspectorControl control) {
        // Copied before the control is moved into the group, because a moved-from control can no
        // longer be relied on for its id.
        const GUID id = control.id();
        host->show({InspectorControlGroup(std::vector<AnyInspectorControl>{std::move(control)})});
        return host->cell<Cell>(id);
    }
    // The slider of the path's opacity; every change it reports is an edit of the layer.
    SliderControl opacitySlider() {
        // current reads the layer at each call instead of keeping a copy, so it also gives the
        // right value after an undo. Both callbacks hold this and must not be called once the
        // fixture is gone.
        return SliderControl{.id = GUID("opacity_" + path->id().text()), .label = "Opacity",
                             .current = [this] { return path->opacity; },
                             .onChange = [this](const ContinuousValue<float>& v) {
                                 // Nothing here opens a group in the history, unlike the colour
                                 // callbacks further down. When a drag of this slider ends up as
                                 // one step, the grouping comes from the row and not from this
                                 // callback.
                                 ++changes;
                                 edit(ed(), "action.layer_opacity", *path, pathLayerProperties().opacity, v.currentValue);
                             }};
    }
    // A drag of the slider's thumb from its place to 80 points right of it.
    void dragThumb(SliderControlCell& row) {
        // The thumb's bounds are converted with a null target view, and the drag starts at the
        // centre of the result: a thumb spanning x 100 to 120 is taken at 110 and released at 190,
        // with y unchanged.
        const auto& slider = *row.slider()->slider();
        const graphics::Rect thumb = slider.thumb()->convertToView(slider.thumb()->bounds(), nullptr);
        const graphics::Point from{thumb.minX() + thumb.width() / 2, thumb.minY() + thumb.height() / 2};
        host->drag(from, {from.x + 80, from.y});
    }

    // Counts the calls of the opacity slider's onChange. It is not reset anywhere, which works
    // because GoogleTest builds a new fixture for each test.
    int changes = 0;
    pemlark::testing::TempDirectory temp;
};

TEST_F(InspectorEditor, ASliderDragIsOneUndoStep) {
    const auto row = showOne<SliderControlCell>(opacitySlider());
    ASSERT_TRUE(row);
    // Read after the row is shown, so only what the drag adds is counted.
    const size_t before = steps();
    dragThumb(*row);
    // Needed for the step count below to mean anything: a drag that reported a single change would
    // give one step even without a group.
    EXPECT_GT(changes, 2) << "the drag reported its changes";
    EXPECT_GT(path->opacity, 0.5f);
    EXPECT_EQ(steps(), before + 1) << "one step for the whole drag";
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_opacity");
    // Exact float equality is intended: the value reported last, the layer's field and the
    // slider's own value must be the same number.
    EXPECT_EQ(row->slider()->slider()->value(), path->opacity) << "the slider shows the model";
    undo();
    EXPECT_EQ(path->opacity, 0.5f) << "the value before the drag";
}

TEST_F(InspectorEditor, WithoutAnEditorADragOpensNoGroup) {
    // Cleared before the row is shown. The callback still edits through ed() from the fixture, so
    // the layer and the history work as before and only the screen's link to the editor is
    // missing.
    host->screen->editor.reset();
    const auto row = showOne<SliderControlCell>(opacitySlider());
    ASSERT_TRUE(row);
    const size_t before = steps();
    dragThumb(*row);
    ASSERT_GT(changes, 2);
    // With five reported changes the history grows by five, where the same drag with an editor
    // grows it by one.
    EXPECT_EQ(steps(), before + size_t(changes)) << "each change its own step: no group around the drag";
}

TEST_F(InspectorEditor, ATypedValueIsOneStep) {
    const auto row = showOne<SliderControlCell>(opacitySlider());
    const size_t before = steps();
    const auto& field = row->slider()->input();
    // The text is set between gaining and giving up first responder, and the checks follow the
    // resign, which is what ends the typed edit.
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setText("0.8");
    field->resignFirstResponder();
    // The control sets no format, so the field takes the plain number, and "0.8" has to arrive as
    // the same float as 0.8f.
    EXPECT_EQ(path->opacity, 0.8f);
    EXPECT_EQ(steps(), before + 1);
    undo();
    EXPECT_EQ(path->opacity, 0.5f);
}

// Runs four kinds of control on one page through a table of cases. They share the path and the
// page, so each case is undone before the next one begins.
TEST_F(InspectorEditor, ASwitchAChoiceAColourDragAndATransformFieldAreOneStepEach) {
    const auto pick = [this](const DropdownControl::Item& item, const DropdownControl::DropdownContext& c) {
        // any_cast throws std::bad_any_cast unless the item holds exactly a LineCapStyle, so the
        // options below have to store that type as their data.
        edit(ed(), "action.layer_cap_style", *path, pathLayerProperties().capStyle, std::any_cast<LineCapStyle>(item.data));
        // The list has to be closed by the callback: the choice case also expects the navigation
        // depth to be 1 again.
        c.dismiss();
    };
    // The order matters, because the choice case taps the cell "cap__0_1": group 0, item 1, which
    // is Round.
    DropdownControl::Group caps{std::nullopt, {{.title = "Butt", .data = LineCapStyle::butt},
                                               {.title = "Round", .data = LineCapStyle::round}}};
    host->show({InspectorControlGroup(std::vector<AnyInspectorControl>{
        ToggleControl{.id = GUID("visible"), .label = "Visible", .current = [this] { return path->visible; },
                      .onChange = [this](bool on) { edit(ed(), "action.layer_toggle_visible", *path, baseLayerProperties().visible, on); }},
        DropdownControl{.id = GUID("cap"), .label = "Cap", .current = [this] { return std::string(path->capStyle == LineCapStyle::round ? "Round" : "Butt"); },
                        .onChange = pick, .options = std::vector{caps}},
        ColorControl{.id = GUID("fill"), .label = "Fill", .current = [this] { return path->fill; },
                     .onChange = [this](const ContinuousValue<Fill>& v) {
                         // The owner's rule: one group from the gesture's beginning to its end.
                         if (v.state.isBegan()) history().beginEdits();
                         edit(ed(), "action.layer_fill", *path, pathLayerProperties().fill, v.currentValue);
                         // Closed after the edit, so the last value still falls inside the group.
                         // A state with both flags set opens the group, edits and closes it within
                         // one call.
                         if (v.state.isEnded()) history().endEdits();
                     }},
        TransformControl{.id = GUID("transform"), .currentX = [this] { return path->transform.position.x; },
                         .currentY = [this] { return path->transform.position.y; },
                         .currentRotation = [this] { return path->transform.rotation; },
                         .currentScaleX = [this] { return path->transform.scale.x; },
                         .currentScaleY = [this] { return path->transform.scale.y; },
                         .onChange = [this](const TransformChange& c) { applyTransformEdits(c, *path, ed(), 0); }},
    })});
    // A copy taken before any case runs; the colour case compares the layer with it after its
    // undo.
    const Fill fillBefore = path->fill;

    // act performs the gesture, changed is asked right after it, and restored after one undo. The
    // closures refer to locals of the test and are used only inside it.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> changed;
        std::function<bool()> restored;
    };
    const std::vector<Case> cases = {
        {"switch", [&] { host->tap(*host->cell<ToggleControlCell>(GUID("visible"))->toggle()); },
         [&] { return !path->visible; }, [&] { return path->visible; }},
        {"choice",
         [&] {
             // The tap opens the list, and the list is fetched from the row only after settling.
             // The second settle gives the dismissal time to finish before the depth is checked.
             host->tap(*host->cell<DropDownControlCell>(GUID("cap")));
             host->settle();
             const auto list = host->cell<DropDownControlCell>(GUID("cap"))->presentedDropdown();
             host->tap(*list->collectionView()->cell(GUID("cap__0_1")));
             host->settle();
         },
         [&] { return path->capStyle == LineCapStyle::round && host->depth() == 1; },
         [&] { return path->capStyle == LineCapStyle::butt; }},
        {"colour drag",
         [&] {
             const auto row = host->cell<ColorControlCell>(GUID("fill"));
             // The popover is made but not presented; the row is then handed colours as a picker
             // would send them. A failed ASSERT here leaves only this lambda, so the checks in the
             // loop below still run.
             ASSERT_TRUE(row->makeColorPickerPopover());
             // Four events make one gesture. Red passes through 0.1, 0.4 and 0.6 and ends at 0.9,
             // the only value that changed accepts, and a single undo must skip all of them.
             for (const auto& [state, red] : {std::pair{ContinuousInputState::began, 0.1f}, {ContinuousInputState::changed, 0.4f},
                                             {ContinuousInputState::changed, 0.6f}, {ContinuousInputState::ended, 0.9f}})
                 row->colorPickerDidSelectPrimaryColor({ColorInfo{RGBAColor(red, 0, 0, 1), std::nullopt}, state});
         },
         [&] { return path->fill == Fill::color(RGBAColor(0.9f, 0, 0, 1)); }, [&] { return path->fill == fillBefore; }},
        {"transform field",
         [&] {
             const auto& x = host->cell<TransformControlCell>(GUID("transform"))->transformControlView()->xInput()->input();
             ASSERT_TRUE(x->becomeFirstResponder());
             x->setText("12");
             x->resignFirstResponder();
         },
         [&] { return path->transform.position.x == 12; }, [&] { return path->transform.position.x == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = steps();
        c.act();
        EXPECT_TRUE(c.changed());
        EXPECT_EQ(steps(), before + 1);
        undo();
        // The undo changed the layer behind the controls, so the page is refreshed before the next
        // gesture. The check after it reads the layer itself, not the rows.
        host->inspector->refresh();
        EXPECT_TRUE(c.restored());
    }
}

// The picker keeps its link to the cell while the cell is given another control, so being the same
// cell is not enough for a colour to be passed on.
TEST_F(InspectorEditor, APickerOpenedFromARowStopsReachingItOnceTheCellShowsAnotherControl) {
    std::vector<std::string> heard;
    const auto colour = [&](const std::string& id) {
        return ColorControl{.id = GUID(id), .label = id, .current = [] { return Fill::color(RGBAColor::white); },
                            .onChange = [&heard, id](const ContinuousValue<Fill>& v) {
                                // Records who was called and with which raw state, but not the
                                // colour, so the expected lists below speak only about the
                                // receiver and the state.
                                heard.push_back(id + " " + std::to_string(int(v.state.rawValue)));
                            }};
    };
    const auto row = showOne<ColorControlCell>(colour("first"));
    const auto content = row->makeColorPickerPopover();
    ASSERT_TRUE(content);
    const auto picker = std::dynamic_pointer_cast<ColorPickerViewController>(content->popover);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->delegate());
    // With only the weak link set, an open picker does not keep the row alive.
    EXPECT_EQ(picker->delegate()->weakDelegate.lock(), row) << "the picker reaches the row weakly";
    EXPECT_FALSE(picker->delegate()->strongDelegate);
    EXPECT_EQ(picker->editor.lock(), editor().editor());
    EXPECT_EQ(content->presenting.get(), &host->root());
    ASSERT_TRUE(content->options);
    EXPECT_FALSE(content->options->consumesTapForDismiss);
    EXPECT_EQ(content->options->cornerRadius, 14);
    EXPECT_EQ(content->options->popoverLayoutMargins, editor().editor()->viewController()->colorPickerPopoverMargins());

    // Both fields set: the colour. Neither: the current value, the state passed on.
    picker->delegate()->colorPickerDidSelectPrimaryColor(
        {ColorInfo{RGBAColor::black, GradientFill{}}, ContinuousInputState::began | ContinuousInputState::ended});
    picker->delegate()->colorPickerDidSelectPrimaryColor({ColorInfo{}, ContinuousInputState::cancelled});
    // One event can carry several flags: began and ended together have the raw value 5, and
    // cancelled has 12.
    EXPECT_EQ(heard, (std::vector<std::string>{"first 5", "first 12"}));

    // Same cell object, new control. The picker's delegate still points at this cell, yet the list
    // of calls must stay at two entries.
    row->configure(colour("second"));  // the cell reused for another row
    picker->delegate()->colorPickerDidSelectPrimaryColor({ColorInfo{RGBAColor::black, std::nullopt}, ContinuousInputState::began});
    EXPECT_EQ(heard.size(), 2u) << "neither control hears it";
}

TEST_F(InspectorEditor, TheSwatchOpensThePickerAndADragOnItsSquareIsOneUndoStep) {
    for (const Theme t : THEME_ALL_CASES) {
        SCOPED_TRACE(t == Theme::dark ? "dark" : "light");
        // The theme is set before the host is built and before theme::colors() is read, so the
        // window background belongs to the theme under test.
        setCurrentTheme(t);
        makeHost({1000, 760});
        host->window->setOverrideUserInterfaceStyle(uiStyle(t));
        host->window->setBackgroundColor(theme::colors().background_2);
        std::vector<ContinuousInputState> states;
        host->show({InspectorControlGroup(std::vector<AnyInspectorControl>{ColorControl{
            .id = GUID("fill"), .label = "Fill", .current = [this] { return path->fill; },
            .onChange = [this, &states](const ContinuousValue<Fill>& v) {
                // Recorded ahead of the edit, so the list holds the states in the order the picker
                // sent them.
                states.push_back(v.state);
                if (v.state.isBegan()) history().beginEdits();
                edit(ed(), "action.layer_fill", *path, pathLayerProperties().fill, v.currentValue);
                if (v.state.isEnded()) history().endEdits();
            }}})});
        const Fill before = path->fill;
        const auto row = host->cell<ColorControlCell>(GUID("fill"));
        ASSERT_TRUE(row);
        // The swatch is the button of the first item in the first group of the row's toolbar. An
        // item need not have a button, hence the check before the dereference.
        const auto& item = row->toolbar()->groups().front()->items.front();
        ASSERT_TRUE(item->type.button);
        host->tap(*item->type.button);
        host->settle();
        const auto picker = shownPicker(*host->screen);
        ASSERT_TRUE(picker) << "the swatch opened the picker";
        ASSERT_TRUE(picker->isViewLoaded());
        EXPECT_TRUE(picker->view()->window()) << "its popover is on screen";
        EXPECT_EQ(picker->delegate()->weakDelegate.lock(), row);
        test::writeWindowPicture(*host->window, test::pictureFolder(temp.path()),
                                 std::string("inspector-color-picker") + (t == Theme::dark ? "-dark" : "-light"));

        const auto classic = picker->layout().classicColorPickerView();
        ASSERT_TRUE(classic);
        const auto& square = *classic->squareView();
        const graphics::Rect b = square.bounds();
        // Taken after the picker is open, so only the drag on the square counts.
        const size_t steps0 = steps();
        // Points are fractions of the square's size, so they stay inside whatever the layout
        // gives: a square of 200 by 100 is dragged from (40, 20) to (160, 70).
        host->drag(square.convertToView(graphics::Point{b.width() * 0.2, b.height() * 0.2}, nullptr),
                   square.convertToView(graphics::Point{b.width() * 0.8, b.height() * 0.7}, nullptr));
        ASSERT_GE(states.size(), 2u);
        EXPECT_TRUE(states.front().isBegan());
        EXPECT_TRUE(states.back().isEnded());
        // Makes the undo check below meaningful; if the drag had left the fill as it was, that
        // check would pass without an undo.
        EXPECT_NE(path->fill, before);
        EXPECT_EQ(steps(), steps0 + 1) << "the whole drag one step";
        undo();
        EXPECT_EQ(path->fill, before);
        // Released inside the loop body while states still exists, because the control's callback
        // refers to it.
        host.reset();
    }
}

TEST_F(InspectorEditor, TheLibraryIsPushedOrShownAsASheetAndReportsThePick) {
    for (const Theme t : THEME_ALL_CASES) {
        SCOPED_TRACE(t == Theme::dark ? "dark" : "light");
        setCurrentTheme(t);
        makeHost({1000, 760});
        host->window->setOverrideUserInterfaceStyle(uiStyle(t));
        std::vector<std::string> heard;
        // Makes the two rows from one recipe; they differ in id and in presentAsSheet. Picks and
        // the closing of the library go into the same list, so their order can be checked.
        const auto library = [&](bool sheet) {
            return LibraryControl{.id = GUID(sheet ? "sheet" : "pushed"), .label = "Clip", .libraryTitle = "Clips",
                                  .presentAsSheet = sheet, .current = [] { return std::string("Walk"); },
                                  .onChange = [&heard](const LibraryResourceHandle& h) { heard.push_back(h.id.text()); },
                                  .onDisappeared = [&heard] { heard.push_back("gone"); }};
        };
        host->show({InspectorControlGroup(std::vector<AnyInspectorControl>{library(false), library(true)})});
        const std::string suffix = t == Theme::dark ? "-dark" : "-light";

        const auto pushed = host->cell<LibraryControlCell>(GUID("pushed"));
        host->tap(*pushed);
        host->settle();
        // The inspector's own page counts as one, the pushed library as the second.
        ASSERT_EQ(host->depth(), 2u);
        const auto shown = std::dynamic_pointer_cast<LibraryViewController>(host->inspector->navigationController()->viewControllers().back());
        ASSERT_TRUE(shown);
        // The cell answers the library's questions about title and editor, so it is asked directly
        // with the library that is on the stack.
        EXPECT_EQ(pushed->getTitle(*shown), "Clips");
        EXPECT_EQ(pushed->getEditor(*shown), editor().shared_from_this());
        test::writeWindowPicture(*host->window, test::pictureFolder(temp.path()), "inspector-library-pushed" + suffix);
        // The pick is sent to the cell directly instead of tapping an entry. The list then holds
        // "clip" alone, so "gone" has not been reported while the library is still on the stack.
        pushed->didSelect(*shown, LibraryResourceHandle::animation(GUID("clip")));
        EXPECT_EQ(heard, std::vector<std::string>{"clip"});
        host->tap(*host->inspector->navigationController()->backButton());
        host->settle();
        EXPECT_EQ(host->depth(), 1u) << "back to the row";
        EXPECT_EQ(heard.back(), "gone");

        const auto asSheet = host->cell<LibraryControlCell>(GUID("sheet"));
        asSheet->openLibrary();
        host->settle();
        const auto presented = host->root().presentedViewController();
        ASSERT_TRUE(presented);
        // The sheet is presented by the host's root controller and leaves the navigation stack
        // alone, which is why the depth below stays 1. Its preferred 800 by 700 fits the 1000 by
        // 760 window.
        EXPECT_EQ(presented->modalPresentationStyle, ui::ModalPresentationStyle::formSheet);
        EXPECT_EQ(presented->preferredContentSize(), (graphics::Size{800, 700}));
        ASSERT_TRUE(presented->sheetPresentationController());
        EXPECT_EQ(presented->sheetPresentationController()->preferredCornerRadius, 10);
        EXPECT_EQ(host->depth(), 1u);
        test::writeWindowPicture(*host->window, test::pictureFolder(temp.path()), "inspector-library-sheet" + suffix);
        // Dismissed without animation and settled before the host is released, so the next theme
        // starts with no sheet open.
        presented->dismiss(false);
        host->settle();
        host.reset();
    }
}

}  // namespace
}  // namespace pemlark
